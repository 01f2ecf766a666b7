#include "base/reply_text.h"

namespace tolm {
namespace {

constexpr auto kReplace = nlohmann::json::error_handler_t::replace;

}  // namespace

nlohmann::json ReplyValue::readable() const {
  if (const Written* held = std::get_if<Written>(&form_)) return nlohmann::json::parse(held->text);
  return std::get<nlohmann::json>(form_);
}

void ReplyValue::append_text(std::string& out) const {
  if (const Written* held = std::get_if<Written>(&form_)) {
    // Room for the bracket an envelope closes with, so a large text is copied once.
    out.reserve(out.size() + held->text.size() + 1);
    out += held->text;
  } else {
    out += std::get<nlohmann::json>(form_).dump(-1, ' ', false, kReplace);
  }
}

std::string reply_text(const Result<ReplyValue>& result) {
  if (!result.ok()) return nlohmann::json{{"error", result.error()}}.dump(-1, ' ', false, kReplace);
  std::string text = "{\"ok\":";
  result->append_text(text);
  text += '}';
  return text;
}

}  // namespace tolm
