#include "platform/exec/exec.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <pthread.h>
#include <set>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// A temporary directory of small /bin/sh scripts, removed after each test.
class ExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "exec_test.XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    const fs::path path = dir_ / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path.string();
  }

  static std::string StatusText(const exec::Completion& c) {
    return c.status ? "ok" : c.status.error().Text();
  }

  fs::path dir_;
};

std::set<std::string> OpenDescriptors() {
  std::set<std::string> fds;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    fds.insert(entry.path().filename().string());
  }
  return fds;
}

// True once `pid` has ended (gone, or a zombie waiting for init); false if it still runs after
// a generous bound.
bool Ends(pid_t pid) {
  for (int i = 0; i < 1000; ++i) {
    std::string stat;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), stat);
    const auto close = stat.rfind(')');
    if (stat.empty() || (close != std::string::npos && stat.substr(close + 2, 1) == "Z")) {
      return true;
    }
    usleep(10'000);
  }
  return false;
}

TEST_F(ExecTest, CapturesOutputExactlyAndPassesArguments) {
  struct Case {
    std::string body;
    std::vector<std::string> args;
    std::string want;  // "$0" stands for the script's path
  };
  const Case cases[] = {
      {R"(printf 'a\000b\377c')", {}, std::string("a\0b\377c", 5)},
      {R"(printf '[%s]' "$0" "$@")", {"one two", "", "*"}, "[$0][one two][][*]"},
      {"true", {}, ""},
  };
  for (const Case& c : cases) {
    const std::string path = Script("out", c.body);
    std::string want = c.want;
    if (const auto at = want.find("$0"); at != std::string::npos) want.replace(at, 2, path);
    const exec::Completion got = exec::Run(path, c.args);
    EXPECT_EQ(got.output, want) << c.body;
    EXPECT_EQ(StatusText(got), "ok") << c.body;
  }
}

TEST_F(ExecTest, NonZeroExitKeepsOutput) {
  const exec::Completion got = exec::Run(Script("fail", "printf partial; exit 3"), {});
  EXPECT_EQ(got.output, "partial");
  EXPECT_EQ(StatusText(got), "exit status 3");
}

// Each case may change how this process treats a signal before the run; the child must still
// get every signal at its default action and unblocked.
TEST_F(ExecTest, SignalsEndTheChildByTheirDefaultAction) {
  struct Case {
    std::string body;
    int parentSignal;  // 0: leave this process as it is
    bool block;        // block parentSignal in the calling thread instead of ignoring it
    std::string want;
  };
  const Case cases[] = {
      {"kill -KILL $$", 0, false, "signal: killed"},
      {"kill -INT $$", 0, false, "signal: interrupt"},
      {"ulimit -c 0; kill -ABRT $$", 0, false, "signal: aborted"},
      {"kill -TERM $$; echo survived", SIGTERM, false, "signal: terminated"},
      {"kill -PIPE $$; echo survived", SIGPIPE, false, "signal: broken pipe"},
      {"kill -USR1 $$; echo survived", SIGUSR1, true, "signal: user defined signal 1"},
      {"kill -40 $$", 0, false, "signal: signal 40"},
  };
  for (const Case& c : cases) {
    struct sigaction saved {};
    sigset_t savedMask;
    if (c.parentSignal != 0 && !c.block) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      ASSERT_EQ(sigaction(c.parentSignal, &ignore, &saved), 0);
    }
    if (c.block) {
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, c.parentSignal);
      ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &set, &savedMask), 0);
    }
    const exec::Completion got = exec::Run(Script("sig", c.body), {});
    if (c.parentSignal != 0 && !c.block) sigaction(c.parentSignal, &saved, nullptr);
    if (c.block) pthread_sigmask(SIG_SETMASK, &savedMask, nullptr);
    EXPECT_EQ(StatusText(got), c.want) << c.body;
    EXPECT_EQ(got.output, "") << c.body;
  }
}

TEST_F(ExecTest, CoreDumpIsNamed) {
  std::string pattern;
  std::getline(std::ifstream("/proc/sys/kernel/core_pattern"), pattern);
  if (pattern.empty() || pattern[0] == '|') GTEST_SKIP() << "cores go to a helper: " << pattern;
  // The shell dumps in its working directory, the temporary one.
  const std::string body =
      "ulimit -c unlimited 2>/dev/null || exit 99\ncd '" + dir_.string() + "' && kill -SEGV $$";
  const exec::Completion got = exec::Run(Script("core", body), {});
  if (StatusText(got) == "exit status 99") GTEST_SKIP() << "core size limit cannot be raised";
  EXPECT_EQ(StatusText(got), "signal: segmentation fault (core dumped)");
}

TEST_F(ExecTest, StartFailuresNameThePath) {
  const std::string notExecutable = Script("plain", "echo hi", 0644);
  const std::string noInterpreter = (dir_ / "garbage").string();
  std::ofstream(noInterpreter) << "not a program\n";
  ASSERT_EQ(chmod(noInterpreter.c_str(), 0755), 0);
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {dir_ / "missing",
       "fork/exec " + (dir_ / "missing").string() + ": no such file or directory"},
      {dir_.string(), "fork/exec " + dir_.string() + ": permission denied"},
      {notExecutable, "fork/exec " + notExecutable + ": permission denied"},
      {noInterpreter, "fork/exec " + noInterpreter + ": exec format error"},
  };
  for (const Case& c : cases) {
    const exec::Completion got = exec::Run(c.path, {});
    EXPECT_EQ(StatusText(got), c.want);
    EXPECT_EQ(got.output, "");
  }
}

TEST_F(ExecTest, StandardInputIsTheNullDeviceAndStandardErrorIsCapturedApart) {
  // Give this process a standard input with data and a standard error on a file, so a child that
  // inherited either would show it.
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(write(input[1], "inherited", 9), 9);
  close(input[1]);
  const int errorFile = open((dir_ / "stderr").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(errorFile, 0);
  const int savedInput = dup(STDIN_FILENO);
  const int savedError = dup(STDERR_FILENO);
  dup2(input[0], STDIN_FILENO);
  dup2(errorFile, STDERR_FILENO);

  const exec::Completion got = exec::Run(
      Script("streams", "cat\necho out\necho err >&2\necho out2\nreadlink /proc/$$/fd/0\nexit 1"),
      {});

  dup2(savedInput, STDIN_FILENO);
  dup2(savedError, STDERR_FILENO);
  for (const int fd : {savedInput, savedError, input[0], errorFile}) close(fd);
  EXPECT_EQ(got.output, "out\nout2\n/dev/null\n");
  EXPECT_EQ(got.errorOutput, "err\n");
  EXPECT_EQ(StatusText(got), "exit status 1");
  EXPECT_EQ(fs::file_size(dir_ / "stderr"), 0u);
}

// A program that writes far more on standard error than a pipe holds, before and after its
// standard output, must neither block nor cost more than the bound.
TEST_F(ExecTest, StandardErrorIsBoundedAndNeverBlocksTheProgram) {
  const exec::Completion got =
      exec::Run(Script("noisy",
                       "yes e | head -c 1048576 >&2\nprintf first\nyes f | head -c 200000 >&2\n"
                       "printf ' last'"),
                {});
  EXPECT_EQ(StatusText(got), "ok");
  EXPECT_EQ(got.output, "first last");
  EXPECT_EQ(got.errorOutput.size(), exec::kErrorOutputLimit);
  EXPECT_EQ(got.errorOutput.find_first_not_of("e\n"), std::string::npos);
}

TEST_F(ExecTest, LeavesNoDescriptorOrChildBehind) {
  // Descriptors this process opened without close-on-exec must not reach the program either.
  const int inheritable = open("/dev/null", O_RDONLY);
  int inheritablePipe[2];
  ASSERT_GE(inheritable, 0);
  ASSERT_EQ(pipe(inheritablePipe), 0);
  const std::set<std::string> before = OpenDescriptors();

  const exec::Completion listing = exec::Run(Script("fds", "ls /proc/self/fd"), {});
  // ls itself holds the directory open as 3 while it lists it.
  EXPECT_EQ(listing.output, "0\n1\n2\n3\n");
  EXPECT_EQ(StatusText(exec::Run(Script("exit", "exit 1"), {})), "exit status 1");
  EXPECT_EQ(StatusText(exec::Run(Script("kill", "kill -KILL $$"), {})), "signal: killed");
  EXPECT_FALSE(exec::Run((dir_ / "missing").string(), {}).status);

  EXPECT_EQ(OpenDescriptors(), before);
  errno = 0;
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a child is left to reap";
  EXPECT_EQ(errno, ECHILD);
  close(inheritable);
  close(inheritablePipe[0]);
  close(inheritablePipe[1]);
}

TEST_F(ExecTest, WorksWhenTheCallerHasNoStandardDescriptors) {
  // With 0, 1 and 2 closed the pipes get the lowest numbers, so the output's write end is
  // already descriptor 1 and the error output's read end is 2; both must still reach the program.
  const std::string path = Script("hello", "printf hello; printf oops >&2");
  EXPECT_EXIT(
      {
        close(STDIN_FILENO);
        close(STDOUT_FILENO);
        close(STDERR_FILENO);
        const exec::Completion got = exec::Run(path, {});
        _exit(got.status && got.output == "hello" && got.errorOutput == "oops" ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(ExecTest, ManyThreadsAtOnce) {
  const std::string path = Script("echo", R"(printf '%s' "$1")");
  constexpr int kThreads = 8;
  constexpr int kRuns = 20;
  std::vector<std::vector<std::string>> mismatches(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int r = 0; r < kRuns; ++r) {
        const std::string token = std::to_string(t) + "-" + std::to_string(r);
        const std::vector<std::string> args = {token};
        const exec::Completion got = exec::Run(path, args);
        if (got.output != token || !got.status) mismatches[t].push_back(token + ": " + got.output);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& list : mismatches) EXPECT_TRUE(list.empty()) << list.front();
}

TEST_F(ExecTest, LargeOutput) {
  constexpr size_t kSize = 8 * 1024 * 1024;
  const exec::Completion got =
      exec::Run(Script("big", "yes 0123456789abcdef | head -c " + std::to_string(kSize)), {});
  EXPECT_EQ(StatusText(got), "ok");
  ASSERT_EQ(got.output.size(), kSize);
  std::string want;
  while (want.size() < kSize) want += "0123456789abcdef\n";
  want.resize(kSize);
  EXPECT_TRUE(got.output == want);
}

TEST_F(ExecTest, WhatAProgramLeavesRunningEndsWithIt) {
  const exec::Completion got =
      exec::Run(Script("daemon", "sleep 1000 >/dev/null 2>&1 &\necho $!"), {});
  ASSERT_EQ(StatusText(got), "ok");
  const pid_t helper = std::stoi(got.output);
  EXPECT_TRUE(Ends(helper)) << "the program's background helper still runs";
}

// Closing both output streams is not the end of a program: one that closes them and runs on is
// still killed at the time limit, with what it forked, whatever it printed before.
TEST_F(ExecTest, AProgramThatClosesItsOutputAndRunsOnIsKilledAtTheLimit) {
  const std::string pids = (dir_ / "pids").string();
  for (const std::string printed : {"", "printf '<crm_mon/>'\n"}) {
    SCOPED_TRACE(printed.empty() ? "silent" : "after its output");
    fs::remove(pids);
    const std::string path = Script(
        "silent", printed + "sleep 100000 >/dev/null 2>&1 &\necho $$ $! >" + pids + ".new\nmv " +
                      pids + ".new " + pids + "\nexec >&- 2>&-\nexec sleep 100000");
    std::atomic<bool> returned = false;
    exec::Completion got;
    std::thread run([&] {
      got = exec::Run(path, {}, {.limit = std::chrono::seconds(1), .grace = {}, .outputLimit = 0});
      returned = true;
    });
    pid_t program = 0;
    pid_t helper = 0;
    for (int i = 0; i < 3000 && !returned; ++i) usleep(10'000);
    std::ifstream(pids) >> program >> helper;
    if (!returned) {
      // Unblock the run so the test can end; the fault is that it had to be done by hand.
      kill(-program, SIGKILL);
      run.join();
      FAIL() << "the program was not killed at its limit";
    }
    run.join();
    EXPECT_EQ(StatusText(got), "killed after the time limit of 1s");
    ASSERT_GT(helper, 0);
    EXPECT_TRUE(Ends(program));
    EXPECT_TRUE(Ends(helper)) << "what the program forked still runs";
  }
}

// Runs in a child process of the test, since the end is final for the whole process.
TEST_F(ExecTest, EndingRunningProgramsStopsThemAndEverythingTheyForked) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    std::string trap;
    std::string want;
  };
  const Case cases[] = {
      {"", "signal: terminated"},
      {"trap '' TERM", "signal: killed"},  // the helper inherits the ignored SIGTERM too
  };
  for (const Case& c : cases) {
    const std::string pidFile = (dir_ / "helper.pid").string();
    fs::remove(pidFile);
    const std::string hung =
        Script("hung", c.trap + "\nsleep 1000 &\necho $! > " + pidFile + ".new\nmv " + pidFile +
                           ".new " + pidFile + "\nwait");
    const std::string other = Script("other", "echo hi");
    EXPECT_EXIT(
        {
          exec::Completion hungRun;
          std::atomic<bool> returned = false;
          std::thread scrape([&] {
            hungRun = exec::Run(hung, {});
            returned = true;
          });
          std::string helper;
          while (helper.empty()) {
            usleep(10'000);
            std::getline(std::ifstream(pidFile), helper);
          }
          exec::EndRunningPrograms(std::chrono::milliseconds(200));
          for (int i = 0; i < 2000 && !returned; ++i) usleep(10'000);
          if (!returned) {
            std::fprintf(stderr, "the hung program still runs\n");
            _exit(2);
          }
          scrape.join();
          const exec::Completion refused = exec::Run(other, {});
          const bool helperEnded = Ends(std::stoi(helper));
          std::fprintf(stderr, "[%s] [%s] helper ended: %d\n", StatusText(hungRun).c_str(),
                       StatusText(refused).c_str(), helperEnded);
          _exit(StatusText(hungRun) == c.want && helperEnded &&
                        StatusText(refused) == "fork/exec " + other + ": operation canceled"
                    ? 0
                    : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << c.want;
  }
}

}  // namespace
