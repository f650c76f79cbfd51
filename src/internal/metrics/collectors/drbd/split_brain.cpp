#include "internal/metrics/collectors/drbd/split_brain.h"

#include <algorithm>
#include <glob.h>
#include <span>

namespace morvane::drbd {
namespace {

// The result of one glob(3) call, released on every path.
class GlobMatches {
 public:
  explicit GlobMatches(const std::string& pattern) {
    // Errors on the way (an unreadable directory) are skipped: they only mean fewer matches.
    status_ = ::glob(pattern.c_str(), GLOB_NOSORT, nullptr, &matches_);
  }
  ~GlobMatches() { ::globfree(&matches_); }
  GlobMatches(const GlobMatches&) = delete;
  GlobMatches& operator=(const GlobMatches&) = delete;

  [[nodiscard]] std::span<char* const> Paths() const {
    if (status_ != 0) return {};
    return {matches_.gl_pathv, matches_.gl_pathc};
  }

 private:
  glob_t matches_{};
  int status_ = GLOB_NOMATCH;
};

}  // namespace

std::vector<std::string> ListSplitBrainMarkers(const std::string& directory) {
  const GlobMatches matches(directory + "/drbd-split-brain-detected-*");
  std::vector<std::string> paths(matches.Paths().begin(), matches.Paths().end());
  // glob(3) would sort by the locale's collation; the order wanted is plain bytes.
  std::sort(paths.begin(), paths.end());
  return paths;
}

}  // namespace morvane::drbd
