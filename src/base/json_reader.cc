#include "base/json_reader.h"

#include <string>

namespace tolm {
namespace {

using nlohmann::json;
using DomBuilder = nlohmann::detail::json_sax_dom_parser<json>;

// The parser's own tree builder, stopped when an array or object opens one level too deep.
class NestingLimit {
 public:
  explicit NestingLimit(json& root) : builder_(root, /*allow_exceptions=*/false) {}

  bool null() { return builder_.null(); }
  bool boolean(bool value) { return builder_.boolean(value); }
  bool number_integer(json::number_integer_t value) { return builder_.number_integer(value); }
  bool number_unsigned(json::number_unsigned_t value) { return builder_.number_unsigned(value); }
  bool number_float(json::number_float_t value, const std::string& written) {
    return builder_.number_float(value, written);
  }
  bool string(json::string_t& value) { return builder_.string(value); }
  bool binary(json::binary_t& value) { return builder_.binary(value); }
  bool key(json::string_t& value) { return builder_.key(value); }
  bool start_object(std::size_t size) { return open() && builder_.start_object(size); }
  bool end_object() {
    --depth_;
    return builder_.end_object();
  }
  bool start_array(std::size_t size) { return open() && builder_.start_array(size); }
  bool end_array() {
    --depth_;
    return builder_.end_array();
  }
  bool parse_error(std::size_t position, const std::string& token, const nlohmann::detail::exception& error) {
    return builder_.parse_error(position, token, error);
  }

  bool too_deep() const { return too_deep_; }
  bool failed() const { return builder_.is_errored(); }

 private:
  bool open() {
    if (depth_ == kMaxJsonNesting) {
      too_deep_ = true;
      return false;
    }
    ++depth_;
    return true;
  }

  DomBuilder builder_;
  std::size_t depth_ = 0;
  bool too_deep_ = false;
};

}  // namespace

ParsedJson parse_json_document(std::string_view text) {
  json value;
  NestingLimit reader(value);
  const bool parsed = json::sax_parse(text, &reader, json::input_format_t::json, /*strict=*/true,
                                      /*ignore_comments=*/false);
  if (reader.too_deep()) return ParsedJson{.value = std::nullopt, .too_deep = true};
  if (!parsed || reader.failed()) return ParsedJson{};
  return ParsedJson{.value = std::move(value)};
}

std::optional<json> parse_json(std::string_view text) { return parse_json_document(text).value; }

}  // namespace tolm
