#include "platform/prom/family.h"

#include <algorithm>
#include <cstring>

namespace prom {
namespace {

// Blocks start small, for the many families of a few series, and double up to this size; a
// record larger than that has a block of its own.
constexpr size_t kFirstBlock = 256;
constexpr size_t kLargestBlock = size_t{64} * 1024;

}  // namespace

LabelStore::Position LabelStore::Add(std::string_view record) {
  Position position;
  std::memcpy(Extend(record.size(), position), record.data(), record.size());
  return position;
}

char* LabelStore::Extend(size_t size, Position& position) {
  if (blocks_.empty() || blocks_.back().capacity() - blocks_.back().size() < size) {
    const size_t next =
        blocks_.empty() ? kFirstBlock : std::min(2 * blocks_.back().capacity(), kLargestBlock);
    blocks_.emplace_back().reserve(std::max(next, size));
  }
  std::string& block = blocks_.back();
  position = {static_cast<uint32_t>(blocks_.size() - 1), static_cast<uint32_t>(block.size())};
  block.resize(block.size() + size);
  return block.data() + position.offset;
}

}  // namespace prom
