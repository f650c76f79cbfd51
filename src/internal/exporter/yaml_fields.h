#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <yaml-cpp/yaml.h>

#include "platform/errors/result.h"

// Decodes YAML values into typed fields one key at a time, so that a value of the wrong type
// leaves its field as it was while the other keys still apply. Type errors are collected and
// reported together.
namespace morvane::exporter {

class FieldDecoder {
 public:
  // A null (or absent-valued) key sets the field to its empty value.
  void Text(const YAML::Node& node, std::string& field);
  void Integer(const YAML::Node& node, int64_t& field);
  void Boolean(const YAML::Node& node, bool& field);
  // A text in the duration syntax, or a whole number of nanoseconds.
  void Duration(const YAML::Node& node, std::chrono::nanoseconds& field);
  // True when node is a mapping; otherwise records a type error for `into` (a null node is
  // neither: it leaves the whole record as it is and is not an error).
  bool Mapping(const YAML::Node& node, std::string_view into);

  // Success, or "yaml: unmarshal errors:" followed by one indented line per error.
  [[nodiscard]] errors::Result<void> Result() const;

 private:
  void TypeError(const YAML::Node& node, std::string_view into);
  std::vector<std::string> errors_;
};

// Parses the first document of `text`. An empty text (or only comments) is the error "EOF".
// Syntax errors read "yaml: line N: <reason>".
[[nodiscard]] errors::Result<YAML::Node> ParseFirstDocument(std::string_view text);

}  // namespace morvane::exporter
