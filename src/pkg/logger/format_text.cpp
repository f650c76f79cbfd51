// The key=value text format of standard error, plain or in terminal colours.
#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "pkg/logger/format.h"
#include "pkg/logger/printable.h"
#include "platform/text/text.h"
#include "platform/text/utf8.h"

namespace morvane::logger {
namespace {

// A minimum width in runes for the coloured message; longer messages are not cut.
constexpr size_t kMessageWidth = 44;
constexpr char kHexDigits[] = "0123456789abcdef";

constexpr std::string_view kColourReset = "\x1b[0m";

// Works on single bytes, so any part of a non-ASCII character fails the test, as do spaces and
// '=', and the whole value is then quoted.
bool IsBare(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("-._/@^+").find(c) != std::string_view::npos;
}

void AppendHexEscape(char prefix, uint32_t code, int digits, std::string& line) {
  line += '\\';
  line += prefix;
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    line += kHexDigits[(code >> shift) & 0xF];
}

void AppendQuoted(std::string_view value, std::string& line) {
  line += '"';
  while (!value.empty()) {
    // The loop ends only if every decoded rune has a size of at least 1.
    const text::Rune rune = text::DecodeRune(value);
    const std::string_view bytes = value.substr(0, rune.size);
    value.remove_prefix(rune.size);
    const char32_t c = rune.code;
    // Tested before the code is looked at: an undecodable byte is shown by its own value, 0xFF as
    // "\xff".
    if (!rune.valid) {
      AppendHexEscape('x', static_cast<unsigned char>(bytes[0]), 2, line);
    } else if (c == '"' || c == '\\') {
      line += '\\';
      line += static_cast<char>(c);
    } else if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else if (c == '\t') {
      line += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      // Must come after the line break and tab cases, which have shorter forms. Escape characters
      // end up here as "\x1b", so a quoted value cannot switch terminal colours.
      AppendHexEscape('x', c, 2, line);
    } else if (IsPrintable(c)) {
      line += bytes;
    } else if (c < 0x10000) {
      AppendHexEscape('u', c, 4, line);
    } else {
      AppendHexEscape('U', c, 8, line);
    }
  }
  line += '"';
}

// Joins several lambdas into one callable, so that std::visit selects the branch by overload
// resolution. An exact type match wins over a conversion, which keeps a bool from being printed as
// an integer.
template <typename... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <typename... F>
Overloaded(F...) -> Overloaded<F...>;

// Every value kind in its ordinary text form; numbers and booleans are written without an
// intermediate string.
void AppendFieldValue(const Value& value, std::string& line) {
  std::visit(
      Overloaded{
          [&](const std::string& s) { AppendTextValue(s, line); },
          [&](bool b) { line += b ? "true" : "false"; },
          [&](int64_t i) { AppendInteger(i, line); },
          [&](uint64_t u) { AppendInteger(u, line); },
          [&](double d) { AppendTextValue(text::FormatFloat(d), line); },
          [&](const errors::Error& e) { AppendTextValue(e.Text(), line); },
          [&](std::chrono::system_clock::time_point t) {
            // The colons of such a time are not bare characters, so it appears in quotes.
            AppendTextValue(text::FormatRFC3339Nano(t), line);
          },
          [&](std::chrono::nanoseconds d) { AppendTextValue(text::FormatDuration(d), line); },
          [&](const OtherValue& o) { AppendTextValue(o.text, line); },
      },
      value);
}

// Counts decoded runes rather than bytes, so "é" in its two-byte form counts once and padding is
// not short by one.
size_t CountRunes(std::string_view s) {
  size_t count = 0;
  for (; !s.empty(); ++count) s.remove_prefix(text::DecodeRune(s).size);
  return count;
}

void AppendPlain(const Entry& entry, const TextStyle& style, TimeCache& times,
                 std::span<const Field* const> fields, std::string& line) {
  if (style.withTime) {
    line += "time=";
    AppendTextValue(times.Seconds(entry.time), line);
    line += ' ';
  }
  line += "level=";
  line += NamesOf(entry.level).word;
  // An empty message leaves out the msg key altogether, while a field with an empty string still
  // shows its key.
  if (!entry.message.empty()) {
    line += " msg=";
    AppendTextValue(entry.message, line);
  }
  for (const Field* field : fields) {
    line += ' ';
    line += field->key;
    line += '=';
    AppendFieldValue(field->value, line);
  }
}

void AppendColoured(const Entry& entry, const TextStyle& style,
                    std::span<const Field* const> fields, std::string& line) {
  const LevelNames& names = NamesOf(entry.level);
  line += names.colour;
  line += names.badge;
  line += kColourReset;
  if (style.withTime) {
    // Whole seconds, cut off rather than rounded: 75.9 seconds after the start shows as "[0075]".
    // From 10000 seconds on the number simply grows wider.
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(entry.time - style.start);
    fmt::format_to(std::back_inserter(line), "[{:04d}]", elapsed.count());
  }
  line += ' ';
  std::string_view message = entry.message;
  // One final line break is dropped so that the fields stay on the same line as the message.
  if (message.ends_with('\n')) message.remove_suffix(1);
  line += message;
  const size_t runes = CountRunes(message);
  // A message of 10 runes gets 34 spaces. The comparison also keeps the unsigned subtraction from
  // wrapping round for long messages.
  if (runes < kMessageWidth) line.append(kMessageWidth - runes, ' ');
  line += ' ';
  for (const Field* field : fields) {
    line += ' ';
    line += names.colour;
    line += field->key;
    line += kColourReset;
    line += '=';
    AppendFieldValue(field->value, line);
  }
}

}  // namespace

void AppendTextValue(std::string_view value, std::string& line) {
  // An empty value passes the test too, and is written as nothing, without quotes.
  if (std::all_of(value.begin(), value.end(), IsBare)) {
    line += value;
  } else {
    AppendQuoted(value, line);
  }
}

void AppendTextLine(const Entry& entry, const TextStyle& style, TimeCache& times,
                    std::vector<const Field*>& sorted, std::string& line) {
  // Insertion sort: an entry has a handful of fields, and it keeps equal keys in call order
  // without the buffer that std::stable_sort allocates.
  sorted.clear();
  for (const Field& field : entry.fields) {
    auto at = sorted.end();
    while (at != sorted.begin() && field.key < (*std::prev(at))->key) --at;
    // The pointers refer to the entry's own fields, so what remains in `sorted` after the call
    // must not be used once the entry is gone; the next call clears it first.
    sorted.insert(at, &field);
  }
  if (style.colour) {
    AppendColoured(entry, style, sorted, line);
  } else {
    AppendPlain(entry, style, times, sorted, line);
  }
  line += '\n';
}

}  // namespace morvane::logger
