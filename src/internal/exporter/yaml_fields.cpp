/*
 * Turns YAML nodes into typed fields and gathers type mismatches as text. ParseFirstDocument
 * supplies the root node, Mapping tells whether a node's keys can be walked, and the typed methods
 * write one field or add a line to errors_. Result joins those lines, so it belongs after the last
 * field has been decoded.
 */
#include "internal/exporter/yaml_fields.h"

#include <charconv>

#include <fmt/format.h>

#include "platform/text/text.h"

namespace morvane::exporter {
namespace {

// A scalar written without quotes; only those can be numbers or booleans.
bool IsPlain(const YAML::Node& node) {
  // yaml-cpp tags a quoted scalar "!", so a quoted "8080" is refused as an integer.
  return node.IsScalar() && node.Tag() != "!";
}

std::string Describe(const YAML::Node& node) {
  if (node.IsMap()) return "!!map";
  if (node.IsSequence()) return "!!seq";
  if (IsPlain(node)) return fmt::format("`{}`", node.Scalar());
  return fmt::format("!!str `{}`", node.Scalar());
}

// Not text::ParseInteger: the '+' is dropped before a sign is read, so "+-5" reads as -5 here.
bool ParseInt64(std::string_view s, int64_t& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // For "10s" from_chars stores 10 and stops at the s; the end check then refuses it, and callers
  // pass a local so that their field stays untouched.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

}  // namespace

void FieldDecoder::TypeError(const YAML::Node& node, std::string_view into) {
  errors_.push_back(fmt::format("line {}: cannot unmarshal {} into {}", node.Mark().line + 1,
                                Describe(node), into));
}

void FieldDecoder::Text(const YAML::Node& node, std::string& field) {
  if (node.IsNull()) {
    field.clear();
  } else if (node.IsScalar()) {
    field = node.Scalar();
  } else {
    TypeError(node, "string");
  }
}

void FieldDecoder::Integer(const YAML::Node& node, int64_t& field) {
  int64_t value = 0;
  if (node.IsNull()) {
    field = 0;
  } else if (IsPlain(node) && ParseInt64(node.Scalar(), value)) {
    field = value;
  } else {
    TypeError(node, "int64");
  }
}

void FieldDecoder::Boolean(const YAML::Node& node, bool& field) {
  bool value = false;
  if (node.IsNull()) {
    field = false;
  } else if (IsPlain(node) && YAML::convert<bool>::decode(node, value)) {
    field = value;
  } else {
    TypeError(node, "bool");
  }
}

void FieldDecoder::Duration(const YAML::Node& node, std::chrono::nanoseconds& field) {
  int64_t nanoseconds = 0;
  if (node.IsNull()) {
    field = std::chrono::nanoseconds(0);
  } else if (IsPlain(node) && ParseInt64(node.Scalar(), nanoseconds)) {
    // A bare 5 means 5 nanoseconds, while 5s or a quoted "5" goes on to ParseDuration.
    field = std::chrono::nanoseconds(nanoseconds);
  } else if (node.IsScalar()) {
    auto parsed = text::ParseDuration(node.Scalar());
    if (parsed) {
      field = *parsed;
    } else {
      TypeError(node, "time.Duration");
    }
  } else {
    TypeError(node, "time.Duration");
  }
}

bool FieldDecoder::Mapping(const YAML::Node& node, std::string_view into) {
  if (node.IsMap()) return true;
  if (!node.IsNull()) TypeError(node, into);
  return false;
}

errors::Result<void> FieldDecoder::Result() const {
  if (errors_.empty()) return {};
  std::string text = "yaml: unmarshal errors:";
  for (const auto& e : errors_) text += "\n  " + e;
  return errors::Error(std::move(text));
}

errors::Result<YAML::Node> ParseFirstDocument(std::string_view text) {
  try {
    // The loader throws on bad syntax; the catch below turns that into an error result for the
    // caller.
    YAML::Node node = YAML::Load(std::string(text));
    // Without any document the loader gives a null node that points nowhere.
    if (node.IsNull() && node.Mark().is_null()) return errors::Error("EOF");
    return node;
  } catch (const YAML::Exception& e) {
    return errors::Error(fmt::format("yaml: line {}: {}", e.mark.line + 1, e.msg));
  }
}

}  // namespace morvane::exporter
