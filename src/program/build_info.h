#pragma once

#include <string>
#include <string_view>

namespace morvane::program {

// The version when the build sets none.
inline constexpr std::string_view kDefaultVersion = "1.0.0";

// What the build put into the program.
struct BuildInfo {
  std::string version;   // the version text the build sets; "1.0.0" when it is empty
  std::string revision;  // the git commit built, or "unknown" outside a checkout
  std::string date;      // the build date, YYYY-MM-DD (UTC)
  std::string compiler;  // the compiler and its version, e.g. "gcc 12.2.0"
};

[[nodiscard]] BuildInfo GetBuildInfo();

// The version text the build sets (may be empty).
[[nodiscard]] std::string BuildVersion();

// What --version prints: "NAME, version V (revision: R)" and the build date and compiler on
// lines of their own.
[[nodiscard]] std::string VersionText(std::string_view program, const BuildInfo& info);

}  // namespace morvane::program
