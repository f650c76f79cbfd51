/*
 * Combines the version, revision and date set by the build with the compiler's own version macros,
 * and lays them out for --version. BuildVersion returns the version as set, even when empty;
 * GetBuildInfo replaces an empty one with the default.
 */
#include "program/build_info.h"

#include <fmt/format.h>

#include "program/build_stamp.h"

namespace morvane::program {
namespace {

// clang defines __GNUC__ too, so it has to be tested first.
std::string Compiler() {
#if defined(__clang__)
  return fmt::format("clang {}.{}.{}", __clang_major__, __clang_minor__, __clang_patchlevel__);
#elif defined(__GNUC__)
  return fmt::format("gcc {}.{}.{}", __GNUC__, __GNUC_MINOR__, __GNUC_PATCHLEVEL__);
#else
  return "unknown";
#endif
}

}  // namespace

std::string BuildVersion() {
  return MORVANE_VERSION;
}

BuildInfo GetBuildInfo() {
  std::string version = BuildVersion();
  if (version.empty()) version = std::string(kDefaultVersion);
  return {std::move(version), MORVANE_REVISION, MORVANE_BUILD_DATE, Compiler()};
}

std::string VersionText(std::string_view program, const BuildInfo& info) {
  return fmt::format(
      "{}, version {} (revision: {})\n"
      "  build date:       {}\n"
      "  compiler:         {}\n",
      program, info.version, info.revision, info.date, info.compiler);
}

}  // namespace morvane::program
