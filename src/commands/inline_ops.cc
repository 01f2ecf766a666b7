#include "commands/handlers.h"
#include "commands/inline_groups.h"

namespace tolm::commands {

const HandlerTable& inline_handlers() {
  static const HandlerTable table = [] {
    HandlerTable all;
    for (HandlerTable group : {library_handlers(), shell_handlers(), report_handlers()}) all.merge(group);
    return all;
  }();
  return table;
}

}  // namespace tolm::commands
