/*
 * Turns a comma-separated header list into entries, dropping a malformed element without losing
 * its neighbours. ParseHeaderList drives one Scanner over the header; ParseElement and the
 * scanner's methods share its position, so each step starts where the last one stopped. When
 * ParseElement gives up midway, SkipElement carries on from that point to the next unquoted comma.
 * The scanner only views the header, while finished entries own their text.
 */
#include "platform/prom/header_list.h"

#include <algorithm>

#include "platform/text/ascii.h"

namespace prom {
namespace {

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// qvalue = ( "0" [ "." 0*3DIGIT ] ) / ( "1" [ "." 0*3("0") ] )
std::optional<double> ParseQuality(std::string_view s) {
  // Empty input can come from a quoted q="", since ParseElement refuses only empty bare tokens.
  if (s.empty() || (s[0] != '0' && s[0] != '1')) return std::nullopt;
  const bool one = s[0] == '1';
  if (s.size() == 1) return one ? 1.0 : 0.0;
  // Five characters is the longest form, such as "0.125"; a bare "0." passes as 0.
  if (s[1] != '.' || s.size() > 5) return std::nullopt;
  double value = 0;
  double scale = 0.1;
  for (const char c : s.substr(2)) {
    // After a leading 1 only zeros may follow. "0.25" adds 2 * 0.1, then 5 * 0.01.
    if (c < '0' || c > '9' || (one && c != '0')) return std::nullopt;
    value += (c - '0') * scale;
    scale /= 10;
  }
  return one ? 1.0 : value;
}

class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  [[nodiscard]] bool Done() const { return pos_ >= s_.size(); }
  [[nodiscard]] bool Peek(char c) const { return pos_ < s_.size() && s_[pos_] == c; }
  bool Take(char c) {
    if (!Peek(c)) return false;
    ++pos_;
    return true;
  }
  void SkipSpace() {
    while (Peek(' ') || Peek('\t')) ++pos_;
  }
  // A run of token characters, and "/" too when `slash` is set (media ranges).
  std::string_view Token(bool slash) {
    // When the next character does not fit, the result is empty and the position stays put;
    // callers read that as a missing token.
    const size_t start = pos_;
    while (pos_ < s_.size() && (IsTokenChar(s_[pos_]) || (slash && s_[pos_] == '/'))) ++pos_;
    return s_.substr(start, pos_ - start);
  }
  // A quoted string without its quotes, backslash escapes resolved; nullopt when unterminated.
  std::optional<std::string> Quoted() {
    std::string out;
    ++pos_;  // the opening quote
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return out;
      if (c == '\\') {
        // A backslash at the very end escapes nothing, so the string counts as unterminated.
        if (pos_ >= s_.size()) break;
        out.push_back(s_[pos_++]);
      } else {
        out.push_back(c);
      }
    }
    return std::nullopt;
  }
  // Moves past the next comma that is outside a quoted string, or to the end.
  void SkipElement() {
    bool quoted = false;
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (quoted && c == '\\') {
        // An escaped quote must not close the string. After a final backslash this leaves pos_ one
        // past the size, which Done and Peek tolerate.
        ++pos_;
      } else if (c == '"') {
        quoted = !quoted;
      } else if (c == ',' && !quoted) {
        return;
      }
    }
  }

 private:
  std::string_view s_;
  size_t pos_ = 0;
};

// Reads one element up to, not including, the comma that ends it.
std::optional<ListEntry> ParseElement(Scanner& in) {
  ListEntry entry;
  const std::string_view value = in.Token(true);
  if (value.empty()) return std::nullopt;
  entry.value = text::AsciiLower(value);
  for (;;) {
    in.SkipSpace();
    // The comma is left in place for ParseHeaderList to take.
    if (in.Done() || in.Peek(',')) return entry;
    if (!in.Take(';')) return std::nullopt;
    in.SkipSpace();
    const std::string name = text::AsciiLower(in.Token(false));
    in.SkipSpace();
    if (name.empty() || !in.Take('=')) return std::nullopt;
    in.SkipSpace();
    std::string paramValue;
    if (in.Peek('"')) {
      auto quoted = in.Quoted();
      if (!quoted) return std::nullopt;
      paramValue = std::move(*quoted);
    } else {
      paramValue = in.Token(false);
      if (paramValue.empty()) return std::nullopt;
    }
    if (name == "q") {
      const auto q = ParseQuality(paramValue);
      if (!q) return std::nullopt;
      // With q repeated, the last one wins, as Param does for other names.
      entry.q = *q;
    } else {
      entry.params.emplace_back(name, std::move(paramValue));
    }
  }
}

}  // namespace

std::optional<std::string_view> ListEntry::Param(std::string_view name) const {
  // Searches from the back, so the last duplicate is found first. The returned view points into
  // params and lasts only while the entry is unchanged.
  const auto it = std::ranges::find(params.rbegin(), params.rend(), name,
                                    &std::pair<std::string, std::string>::first);
  if (it == params.rend()) return std::nullopt;
  return it->second;
}

std::vector<ListEntry> ParseHeaderList(std::string_view header) {
  std::vector<ListEntry> entries;
  Scanner in(header);
  while (!in.Done()) {
    in.SkipSpace();
    if (in.Take(',')) continue;
    if (in.Done()) break;
    if (auto entry = ParseElement(in); entry && (in.Done() || in.Take(','))) {
      entries.push_back(std::move(*entry));
    } else {
      // For "a;q=2, b" parsing stops before the comma; skipping takes it, and b is read next.
      in.SkipElement();
    }
  }
  return entries;
}

}  // namespace prom
