#include <algorithm>

#include "platform/http/types.h"
#include "platform/text/ascii.h"

namespace httpd {
namespace {

// Field names are ASCII tokens; comparing them byte-wise after ASCII folding is what HTTP asks.
bool SameName(std::string_view a, std::string_view b) {
  return text::EqualFoldAscii(a, b);
}

}  // namespace

void Headers::Set(std::string_view name, std::string value) {
  // The first field of that name keeps its place and takes the value; later ones go.
  auto first =
      std::ranges::find_if(fields_, [&](const auto& f) { return SameName(f.first, name); });
  if (first == fields_.end()) {
    fields_.emplace_back(std::string(name), std::move(value));
    return;
  }
  first->second = std::move(value);
  const auto rest = std::remove_if(first + 1, fields_.end(),
                                   [&](const auto& f) { return SameName(f.first, name); });
  fields_.erase(rest, fields_.end());
}

void Headers::Add(std::string_view name, std::string value) {
  fields_.emplace_back(std::string(name), std::move(value));
}

void Headers::Del(std::string_view name) {
  std::erase_if(fields_, [&](const auto& f) { return SameName(f.first, name); });
}

std::optional<std::string_view> Headers::Get(std::string_view name) const {
  const auto it =
      std::ranges::find_if(fields_, [&](const auto& f) { return SameName(f.first, name); });
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string_view> Headers::Values(std::string_view name) const {
  std::vector<std::string_view> values;
  for (const auto& [fieldName, value] : fields_) {
    if (SameName(fieldName, name)) values.push_back(value);
  }
  return values;
}

}  // namespace httpd
