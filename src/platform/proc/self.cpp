/*
 * Takes one reading of the running process from /proc. The parsers work on text alone and report
 * what they cannot read as errors; ReadSelf fetches the text, converts ticks and pages to seconds
 * and bytes, and drops those errors, so that an unreadable source leaves only the fields that
 * depend on it empty. The start time depends on two sources, the process's own stat and the boot
 * time.
 */
#include "platform/proc/self.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files/read.h"
#include "platform/text/number.h"

namespace proc {
namespace {

// Splits at runs of blanks, tabs and newlines, so no word is empty. The words are views into
// `text`, which must outlive them.
std::vector<std::string_view> Words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t at = 0;
  while (at < text.size()) {
    const size_t start = text.find_first_not_of(" \t\n", at);
    if (start == std::string_view::npos) break;
    size_t end = text.find_first_of(" \t\n", start);
    if (end == std::string_view::npos) end = text.size();
    words.push_back(text.substr(start, end - start));
    at = end;
  }
  return words;
}

}  // namespace

errors::Result<Stat> ParseStat(std::string_view text) {
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos) return errors::Error("stat: no command name");
  // After the name: state (field 3) is the first word, so field N is word N-3.
  const std::vector<std::string_view> words = Words(text.substr(close + 1));
  // Words count from zero: field 14 is word 11, and field 24, the last one needed, is word 21, so
  // at least 22 words must follow the name.
  constexpr size_t kUser = 14 - 3, kSystem = 15 - 3, kStart = 22 - 3, kVirtual = 23 - 3,
                   kResident = 24 - 3;
  if (words.size() <= kResident) return errors::Error("stat: too few fields");
  const auto field = [&](size_t i) { return text::ParseUnsigned<uint64_t>(words[i]); };
  const auto user = field(kUser), system = field(kSystem), start = field(kStart),
             virt = field(kVirtual), resident = field(kResident);
  if (!user || !system || !start || !virt || !resident) {
    return errors::Error("stat: a field is not a number");
  }
  return Stat{*user, *system, *start, *virt, *resident};
}

errors::Result<uint64_t> ParseBootTime(std::string_view text) {
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    const auto words = Words(line);
    if (words.size() == 2 && words[0] == "btime") {
      if (const auto seconds = text::ParseUnsigned<uint64_t>(words[1])) return *seconds;
    }
  }
  return errors::Error("no btime line");
}

errors::Result<std::optional<uint64_t>> ParseMaxOpenFiles(std::string_view text) {
  constexpr std::string_view kName = "Max open files";
  std::istringstream lines{std::string(text)};
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with(kName)) continue;
    // The name itself holds blanks, so it is cut off by length first. In "Max open files 1024 4096
    // files" the first word left is 1024, the soft limit.
    const auto words = Words(std::string_view(line).substr(kName.size()));
    if (words.empty()) break;
    // Success with an empty value, which callers can tell from the error for a missing or
    // unreadable line.
    if (words[0] == "unlimited") return std::optional<uint64_t>();
    if (const auto limit = text::ParseUnsigned<uint64_t>(words[0]))
      return std::optional<uint64_t>(*limit);
    break;
  }
  return errors::Error("no readable \"Max open files\" line");
}

namespace {

// The boot time does not change while the process runs: /proc/stat, which grows with the number
// of CPUs, is read for it once, not on every scrape.
std::optional<uint64_t> BootTime() {
  // Initialised once even when threads call together; a failure is kept as well, as an empty
  // value.
  static const std::optional<uint64_t> kBootTime = []() -> std::optional<uint64_t> {
    const auto text = files::ReadFile("/proc/stat");
    if (!text) return std::nullopt;
    const auto parsed = ParseBootTime(*text);
    if (!parsed) return std::nullopt;
    return *parsed;
  }();
  return kBootTime;
}

}  // namespace

Self ReadSelf() {
  Self self;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
  if (const auto text = files::ReadFile("/proc/self/stat")) {
    if (const auto stat = ParseStat(*text)) {
      // At 100 ticks a second, 250 user and 50 system ticks make 3 seconds.
      self.cpuSeconds = static_cast<double>(stat->userTicks + stat->systemTicks) / ticks;
      self.residentBytes = static_cast<double>(stat->residentPages) * page;
      self.virtualBytes = static_cast<double>(stat->virtualBytes);
      if (const std::optional<uint64_t> btime = BootTime()) {
        self.startTimeSeconds =
            static_cast<double>(*btime) + static_cast<double>(stat->startTicks) / ticks;
      }
    }
  }
  // The directory's own descriptor is counted, as the Go client counts it.
  std::error_code failed;
  double count = 0;
  // The error_code forms do not throw on a failed read of the directory; a failure part way ends
  // the loop, and the partial count is then discarded.
  for (std::filesystem::directory_iterator it("/proc/self/fd", failed);
       !failed && it != std::filesystem::directory_iterator(); it.increment(failed)) {
    ++count;
  }
  if (!failed) self.openFds = count;
  if (const auto text = files::ReadFile("/proc/self/limits")) {
    // The second test asks whether there is a limit, not whether it is nonzero: "unlimited" leaves
    // maxFds empty.
    if (const auto limit = ParseMaxOpenFiles(*text); limit && *limit) {
      self.maxFds = static_cast<double>(**limit);
    }
  }
  return self;
}

}  // namespace proc
