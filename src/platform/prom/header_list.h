#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Comma-separated header lists with parameters and quality values, as Accept and
// Accept-Encoding carry them.
namespace prom {

struct ListEntry {
  std::string value;  // lower-cased: a media range such as "text/plain", or a coding
  std::vector<std::pair<std::string, std::string>> params;  // names lower-cased, values unquoted
  double q = 1;  // the "q" parameter, which is not kept among params

  // The value of the last parameter of that (lower-case) name.
  [[nodiscard]] std::optional<std::string_view> Param(std::string_view name) const;
};

// Parses `element *( OWS "," OWS element )` where element is `value *( OWS ";" OWS name "="
// (token / quoted-string) )`. Empty elements are skipped; so is every malformed element (a
// missing value or parameter value, a stray character, an open quote, a quality value that is not
// 0 to 1 with at most three decimals), the rest of the list still counts.
[[nodiscard]] std::vector<ListEntry> ParseHeaderList(std::string_view header);

}  // namespace prom
