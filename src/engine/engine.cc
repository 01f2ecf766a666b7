#include "engine/engine.h"

#include "platform/not_built.h"

namespace tolm::engine {

Status launch_game(const Engine&, model::Core&, std::string_view, const std::optional<JoinServer>&) {
  return not_built();
}

}  // namespace tolm::engine
