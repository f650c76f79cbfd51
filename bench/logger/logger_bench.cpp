// Entries per second through the log file's line format into the rotated file, on one thread
// and on eight, with the heap allocations each entry costs. Two references frame the figures:
// the same entries formatted but thrown away, and a bare write(2) of a line.

// GCC takes the counting operator new below, paired with free, for a mismatch wherever the two
// are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <stdlib.h>
#include <string>
#include <string_view>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "pkg/logger/filerotator.h"
#include "pkg/logger/logger.h"
#include "pkg/logger/output.h"

namespace {

std::atomic<uint64_t> allocations{0};

}  // namespace

// Every allocation of the process is counted, so the benchmark can tell what an entry costs.
void* operator new(std::size_t size) {
  allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace std::chrono_literals;

// Takes the lines and throws them away: what formatting and locking cost without the write.
class Discard final : public morvane::logger::Output {
 public:
  errors::Result<size_t> Write(std::string_view bytes) override {
    benchmark::DoNotOptimize(bytes.data());
    return bytes.size();
  }
};

// A temporary directory, removed with the log files when the benchmark ends.
class BenchDir {
 public:
  BenchDir() : path_((std::filesystem::temp_directory_path() / "logger-bench-XXXXXX").string()) {
    if (mkdtemp(path_.data()) == nullptr) std::abort();
  }
  ~BenchDir() { std::filesystem::remove_all(path_); }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// One logger for all runs, writing in the file format to a rotated file (the default 10 MB
// limit, so rotations are part of the cost) in a temporary directory; no fsync.
morvane::logger::Logger& FileLogger() {
  static const BenchDir dir;  // made first, so removed after the logger has closed its file
  static morvane::logger::Logger& log = []() -> morvane::logger::Logger& {
    static morvane::logger::Logger instance;
    morvane::logger::Init(
        instance, morvane::logger::NewFileRotator(dir.Path() + "/exporter.log", 10'000'000, 168h),
        "info");
    return instance;
  }();
  return log;
}

morvane::logger::Logger& DiscardingLogger() {
  static morvane::logger::Logger& log = []() -> morvane::logger::Logger& {
    static morvane::logger::Logger instance;
    morvane::logger::Init(instance, std::make_unique<Discard>(), "info");
    return instance;
  }();
  return log;
}

template <typename LogOne>
void Run(benchmark::State& state, morvane::logger::Logger& log, LogOne logOne) {
  const uint64_t before = allocations.load();
  for (auto _ : state) logOne(log);
  if (state.thread_index() == 0) {
    const auto entries = static_cast<double>(state.iterations()) * state.threads();
    state.counters["allocs_per_entry"] = static_cast<double>(allocations.load() - before) / entries;
  }
  state.SetItemsProcessed(state.iterations());
}

void LogWithField(morvane::logger::Logger& log) {
  log.Warn("collector failed", {{"subsystem", "pacemaker"}});
}
void LogFormatted(morvane::logger::Logger& log) {
  log.Infof("Scrape of {} took {} ms", "pacemaker", 12);
}

void BM_EntryWithField(benchmark::State& state) {
  Run(state, FileLogger(), LogWithField);
}
void BM_FormattedEntry(benchmark::State& state) {
  Run(state, FileLogger(), LogFormatted);
}
void BM_EntryWithFieldNoWrite(benchmark::State& state) {
  Run(state, DiscardingLogger(), LogWithField);
}

// A debug entry at level info: the cost of a call that writes nothing.
void BM_DroppedEntry(benchmark::State& state) {
  Run(state, FileLogger(),
      [](morvane::logger::Logger& log) { log.Debugf("Scrape took {} ms", 12); });
}

// The floor under every written entry: one bare write(2) of a 100-byte line to a file.
void BM_BareWrite(benchmark::State& state) {
  char name[] = "/tmp/logger-bench-write-XXXXXX";
  const int fd = mkstemp(name);
  unlink(name);
  const std::string line(100, 'x');
  for (auto _ : state) {
    if (write(fd, line.data(), line.size()) < 0) state.SkipWithError("write failed");
  }
  close(fd);
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_EntryWithField)->UseRealTime();
BENCHMARK(BM_EntryWithField)->Threads(8)->UseRealTime();
BENCHMARK(BM_FormattedEntry)->UseRealTime();
BENCHMARK(BM_FormattedEntry)->Threads(8)->UseRealTime();
BENCHMARK(BM_EntryWithFieldNoWrite)->UseRealTime();
BENCHMARK(BM_EntryWithFieldNoWrite)->Threads(8)->UseRealTime();
BENCHMARK(BM_DroppedEntry)->UseRealTime();
BENCHMARK(BM_BareWrite)->UseRealTime();

}  // namespace
