#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/text/ascii.h"
#include "platform/text/civil.h"
#include "platform/text/quote.h"
#include "platform/text/text.h"

namespace text {
namespace {

constexpr std::string_view kLayout = "Mon Jan _2 15:04:05 2006";

constexpr std::array<std::string_view, 7> kWeekdays = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Reads the asctime form element by element, the way a layout-driven time parser does, so that a
// failure names the element ("Jan", "15", ...) and the text left at that point.
class AsctimeParser {
 public:
  explicit AsctimeParser(const std::string_view input) : input_(input), rest_(input) {}

  errors::Result<int64_t> Parse() {
    if (!Name(kWeekdays)) return CannotParse("Mon");
    if (!Blank()) return CannotParse(" ");
    const std::optional<int> month = Name(kMonths);
    if (!month) return CannotParse("Jan");
    if (!Blank()) return CannotParse(" ");
    const std::optional<int> day = Number(false);
    if (!day) return CannotParse("_2");
    if (!Blank()) return CannotParse(" ");
    const std::optional<int> hour = Number(false);
    if (!hour) return CannotParse("15");
    if (*hour >= 24) return OutOfRange("hour");
    if (!Literal(':')) return CannotParse(":");
    const std::optional<int> minute = Number(true);
    if (!minute) return CannotParse("04");
    if (*minute >= 60) return OutOfRange("minute");
    if (!Literal(':')) return CannotParse(":");
    const std::optional<int> second = Number(true);
    if (!second) return CannotParse("05");
    if (*second >= 60) return OutOfRange("second");
    SkipFraction();
    if (!Blank()) return CannotParse(" ");
    const std::optional<int> year = Year();
    if (!year) return CannotParse("2006");
    if (!rest_.empty()) {
      return errors::Error("parsing time " + Quote(input_) + ": extra text: " + Quote(rest_));
    }
    if (*day < 1 || *day > civil::DaysIn(*month, *year)) return OutOfRange("day");
    return civil::DaysFromCivil(*year, *month, *day) * 86400 + int64_t{*hour} * 3600 +
           int64_t{*minute} * 60 + *second;
  }

 private:
  errors::Error CannotParse(const std::string_view element) const {
    return errors::Error("parsing time " + Quote(input_) + " as " + Quote(kLayout) +
                         ": cannot parse " + Quote(rest_) + " as " + Quote(element));
  }

  errors::Error OutOfRange(const std::string_view what) const {
    return errors::Error("parsing time " + Quote(input_) + ": " + std::string(what) +
                         " out of range");
  }

  // A three-letter name in any letter case; returns its position in `names`, counted from 1.
  template <size_t N>
  std::optional<int> Name(const std::array<std::string_view, N>& names) {
    if (rest_.size() < 3) return std::nullopt;
    for (size_t i = 0; i < N; ++i) {
      if (AsciiLower(rest_[0]) == AsciiLower(names[i][0]) &&
          AsciiLower(rest_[1]) == AsciiLower(names[i][1]) &&
          AsciiLower(rest_[2]) == AsciiLower(names[i][2])) {
        rest_.remove_prefix(3);
        return static_cast<int>(i) + 1;
      }
    }
    return std::nullopt;
  }

  // One or more blanks. At the very end of the text nothing is needed here: the element that
  // follows then fails on the empty rest and names itself.
  bool Blank() {
    if (!rest_.empty() && rest_.front() != ' ') return false;
    while (!rest_.empty() && rest_.front() == ' ') rest_.remove_prefix(1);
    return true;
  }

  bool Literal(const char c) {
    if (rest_.empty() || rest_.front() != c) return false;
    rest_.remove_prefix(1);
    return true;
  }

  // Two digits, or with `fixed` false one digit when no second follows.
  std::optional<int> Number(const bool fixed) {
    if (rest_.empty() || !IsAsciiDigit(rest_[0])) return std::nullopt;
    if (rest_.size() < 2 || !IsAsciiDigit(rest_[1])) {
      if (fixed) return std::nullopt;
      const int value = rest_[0] - '0';
      rest_.remove_prefix(1);
      return value;
    }
    const int value = (rest_[0] - '0') * 10 + (rest_[1] - '0');
    rest_.remove_prefix(2);
    return value;
  }

  // A fraction of a second, ".5" or ",123", is read and dropped; a point without digits is not
  // one and stays for the blank to fail on.
  void SkipFraction() {
    if (rest_.size() < 2 || (rest_[0] != '.' && rest_[0] != ',') || !IsAsciiDigit(rest_[1])) return;
    size_t n = 2;
    while (n < rest_.size() && IsAsciiDigit(rest_[n])) ++n;
    rest_.remove_prefix(n);
  }

  std::optional<int> Year() {
    if (rest_.size() < 4) return std::nullopt;
    int value = 0;
    for (size_t i = 0; i < 4; ++i) {
      if (!IsAsciiDigit(rest_[i])) return std::nullopt;
      value = value * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(4);
    return value;
  }

  std::string_view input_;
  std::string_view rest_;  // what is left to read
};

}  // namespace

errors::Result<int64_t> ParseAsctime(const std::string_view text) {
  return AsctimeParser(text).Parse();
}

}  // namespace text
