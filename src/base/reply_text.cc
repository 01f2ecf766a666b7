#include "base/reply_text.h"

#include "base/json_text.h"

namespace tolm {

std::string reply_text(const Result<nlohmann::json>& result) {
  constexpr auto kReplace = nlohmann::json::error_handler_t::replace;
  if (!result.ok()) return nlohmann::json{{"error", result.error()}}.dump(-1, ' ', false, kReplace);
  const nlohmann::json& value = result.value();
  std::string text = "{\"ok\":";
  if (is_written_json(value)) {
    const std::string_view written = written_text(value);
    text.reserve(text.size() + written.size() + 1);
    text += written;
  } else {
    text += value.dump(-1, ' ', false, kReplace);
  }
  text += '}';
  return text;
}

}  // namespace tolm
