#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"

namespace morvane::sbd {

// One allocated slot of an SBD device, as `sbd -d DEV list` prints it.
struct Slot {
  std::string Number;
  std::string Node;
  std::string Message;  // clear, test, reset, off, crashdump, exit

  bool operator==(const Slot&) const = default;
};

// Reads the lines "<slot>\t<node>\t<message>\t<sender>" (the sender empty for clear), one slot
// each, in output order; no line gives no slot. A line of another shape fails the whole list:
// `line 2: want "<slot>\t<node>\t<message>\t<sender>", got "..."`.
[[nodiscard]] errors::Result<std::vector<Slot>> ParseSlotList(std::string_view list);

}  // namespace morvane::sbd
