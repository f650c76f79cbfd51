#include "platform/prom/family.h"

#include <algorithm>

namespace prom {
namespace {

// Blocks start small, for the many families of a few series, and double up to this size; a
// record larger than that has a block of its own.
constexpr size_t kFirstBlock = 256;
constexpr size_t kLargestBlock = size_t{64} * 1024;

}  // namespace

LabelStore::Position LabelStore::Add(std::string_view record) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < record.size()) {
    const size_t next =
        blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().capacity(), kLargestBlock);
    blocks_.emplace_back().reserve(std::max(next, record.size()));
  }
  std::string& block = blocks_.back();
  const Position position{static_cast<uint32_t>(blocks_.size() - 1),
                          static_cast<uint32_t>(block.size())};
  block.append(record);
  return position;
}

}  // namespace prom
