#include "commands/op_table.h"

#include <algorithm>
#include <vector>

#include "commands/ops/op_groups.h"

namespace tolm::commands {

std::span<const OpRow> operation_rows() {
  static const std::vector<OpRow> kRows = [] {
    std::vector<OpRow> all;
    for (const std::span<const OpRow> group : {state_ops(), shell_ops(), game_ops(), account_ops(), content_ops(),
                                               import_ops(), diagnostics_ops(), community_ops()}) {
      all.insert(all.end(), group.begin(), group.end());
    }
    return all;
  }();
  return kRows;
}

const OpRow* find_operation(std::string_view name) {
  const std::span<const OpRow> rows = operation_rows();
  const auto found = std::find_if(rows.begin(), rows.end(), [&](const OpRow& row) { return row.name == name; });
  return found == rows.end() ? nullptr : &*found;
}

}  // namespace tolm::commands
