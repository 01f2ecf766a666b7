// The strict reader of the program's own JSON files (the library, the install receipt). The text
// must be exactly one JSON value with only space, tab, line feed or carriage return around it: a
// byte-order mark, comments or trailing text fail. A typed record then reads its known keys in
// their exact case, each at most once, drops unknown keys (whose values must still be
// well-formed), and checks its required keys at the closing brace. Numbers of integer fields must
// be written without fraction, exponent or minus sign and fit the field's type.
//
// A text that is not well-formed JSON fails with its first syntax fault before any record rule
// is applied. Every failure is one text that ends with " at line L column C": the place just past
// the last character read when the fault was found (lines from 1, columns counting bytes from 1;
// column 0 means the fault was found right after a line break). Two forms are fixed: "missing
// field `k`" at the record's closing brace and "duplicate field `k`" just past the repeated key.
// A record read with read_record may also be written as an array of its values in field order.
//
// The low-level parsing is nlohmann's SAX parser; this file adds the positions, the tree and the
// record rules. Plain functions without state; any thread may call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"

namespace tolm::model {

// One parsed value and where in the text it ends.
struct JsonNode {
  enum class Kind : uint8_t { kNull, kBoolean, kUnsigned, kNegative, kFloat, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  uint64_t number = 0;            // kUnsigned
  std::string text;               // kString: the value; kNegative, kFloat: the number as written
  std::vector<JsonNode> items;    // kArray: the elements; kObject: the member values
  std::vector<std::string> keys;  // kObject: the member keys in document order, parallel to items
  std::vector<size_t> key_ends;   // kObject: the offset just past each key
  size_t end = 0;                 // the offset just past the value
};

// Values nested deeper than this fail the parse with "recursion limit exceeded".
inline constexpr size_t kMaxJsonDepth = 128;

class JsonDocument {
 public:
  // Parses the whole text. Fails with the parser's description of the first syntax fault, or
  // "byte-order mark is not allowed" / "recursion limit exceeded", with its place.
  static Result<JsonDocument> parse(std::string_view text);

  const JsonNode& root() const { return root_; }

  // `what` followed by " at line L column C" for the place just past `offset`.
  Failure fail_at(size_t offset, std::string_view what) const;
  Failure fail_at(const JsonNode& node, std::string_view what) const { return fail_at(node.end, what); }

 private:
  JsonNode root_;
  std::vector<size_t> line_starts_;
};

// How a value is named in a failure: "null", "boolean `true`", "integer `7`", "integer `-1`",
// "floating point `1.5`", "string \"x\"", "array", "object".
std::string describe_json(const JsonNode& node);

// "invalid type: <describe_json(node)>, expected <expected>" at the node's end.
Failure wrong_type(const JsonDocument& doc, const JsonNode& node, std::string_view expected);

// Readers of one field's value into its place; each fails with wrong_type or, for a number of
// the right form outside the range, "invalid value: integer `N`, expected ...".
Status read_value(const JsonDocument& doc, const JsonNode& node, std::string& out);
Status read_value(const JsonDocument& doc, const JsonNode& node, uint32_t& out);
Status read_value(const JsonDocument& doc, const JsonNode& node, uint64_t& out);
Status read_value(const JsonDocument& doc, const JsonNode& node, bool& out);

// Any value, kept whole: integers as unsigned or signed 64-bit numbers, every other number (a
// fraction, an exponent, an integer beyond 64 bits) as a double. Inside such a value the record
// rules do not apply: a key given twice keeps its last value. Never fails on a parsed node.
Status read_value(const JsonDocument& doc, const JsonNode& node, nlohmann::json& out);

// null reads as none; anything else as the inner type.
template <class T>
Status read_value(const JsonDocument& doc, const JsonNode& node, std::optional<T>& out);

// An array whose elements each read as T.
template <class T>
Status read_value(const JsonDocument& doc, const JsonNode& node, std::vector<T>& out);

enum class Presence : uint8_t { kRequired, kOptional };

// One known key of a record and how to store its value.
struct JsonField {
  std::string_view key;
  Presence presence;
  std::function<Status(const JsonDocument&, const JsonNode&)> read;
};

// A field stored through read_value into `target`, which must outlive the read. A record type
// becomes readable as a field (and in lists) by declaring read_value for it in its own namespace.
// An optional field keeps its target's value when the key is absent.
template <class T>
JsonField field(std::string_view key, T& target, Presence presence = Presence::kOptional);

// Reads an object as a record with the given fields, in the rules of the file comment. A value
// that is not an object fails with wrong_type(`expected`).
Status read_object(const JsonDocument& doc, const JsonNode& node, std::string_view expected,
                   std::initializer_list<JsonField> fields);

// As read_object, and also accepts an array of exactly one value for each field, in field order
// (every field is then given, optional ones included). Another number of elements fails with
// "invalid length N, expected <expected> with F elements"; a value that is neither fails with
// wrong_type(`expected`).
Status read_record(const JsonDocument& doc, const JsonNode& node, std::string_view expected,
                   std::initializer_list<JsonField> fields);

// ---- templates ----

template <class T>
Status read_value(const JsonDocument& doc, const JsonNode& node, std::optional<T>& out) {
  if (node.kind == JsonNode::Kind::kNull) {
    out.reset();
    return ok_status();
  }
  T value{};
  TOLM_TRY(read_value(doc, node, value));
  out = std::move(value);
  return ok_status();
}

template <class T>
Status read_value(const JsonDocument& doc, const JsonNode& node, std::vector<T>& out) {
  if (node.kind != JsonNode::Kind::kArray) return wrong_type(doc, node, "an array");
  std::vector<T> values;
  values.reserve(node.items.size());
  for (const JsonNode& item : node.items) {
    T value{};
    TOLM_TRY(read_value(doc, item, value));
    values.push_back(std::move(value));
  }
  out = std::move(values);
  return ok_status();
}

template <class T>
JsonField field(std::string_view key, T& target, Presence presence) {
  return JsonField{key, presence,
                   [&target](const JsonDocument& doc, const JsonNode& node) { return read_value(doc, node, target); }};
}

}  // namespace tolm::model
