/*
 * Turns a slot listing into slots, all or nothing. ParseSlotList walks the lines, SplitFields cuts
 * each into views of the same text, and the checked fields are copied into a Slot. The first bad
 * line ends the parse, and the slots read so far are dropped.
 */
#include "internal/metrics/collectors/sbd/slots.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii.h"
#include "platform/text/quote.h"

namespace morvane::sbd {
namespace {

// The four tab-separated fields of a line; false when there are not exactly four.
bool SplitFields(std::string_view line, std::array<std::string_view, 4>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    const size_t tab = line.find('\t');
    // A tab must follow fields 0 to 2 and none may follow field 3: "0\tnode1\tclear\t" passes with
    // an empty last field, "0\tnode1\tclear" fails at i = 2.
    if ((tab == std::string_view::npos) != (i + 1 == fields.size())) return false;
    fields[i] = line.substr(0, tab);
    if (tab != std::string_view::npos) line.remove_prefix(tab + 1);
  }
  return true;
}

bool IsNumber(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return text::IsAsciiDigit(c); });
}

}  // namespace

errors::Result<std::vector<Slot>> ParseSlotList(std::string_view list) {
  std::vector<Slot> slots;
  size_t number = 0;
  while (!list.empty()) {
    const size_t newline = std::min(list.find('\n'), list.size());
    const std::string_view line = list.substr(0, newline);
    // The clamp covers a last line without a newline, where newline + 1 would pass the end.
    list.remove_prefix(std::min(newline + 1, list.size()));
    ++number;
    std::array<std::string_view, 4> fields;
    if (!SplitFields(line, fields) || !IsNumber(fields[0]) || fields[1].empty() ||
        fields[2].empty()) {
      return errors::Error("line " + std::to_string(number) +
                           ": want \"<slot>\\t<node>\\t<message>\\t<sender>\", got " +
                           text::Quote(line));
    }
    slots.push_back({.Number = std::string(fields[0]),
                     .Node = std::string(fields[1]),
                     .Message = std::string(fields[2])});
  }
  return slots;
}

}  // namespace morvane::sbd
