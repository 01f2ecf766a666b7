#include "platform/reply_text.h"

namespace tolm::platform {

std::string reply_text(const Result<nlohmann::json>& result) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  if (!result.ok()) return nlohmann::json{{"error", result.error()}}.dump(-1, ' ', false, kReplace);
  return "{\"ok\":" + result.value().dump(-1, ' ', false, kReplace) + "}";
}

}  // namespace tolm::platform
