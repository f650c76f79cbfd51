#include "platform/http/basic_auth.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/mux.h"
#include "platform/http/recorder.h"

namespace httpd {
namespace {

using ::testing::Optional;

// Made with `htpasswd -nbBC 5 prometheus 's3cret pass:word'` and Python's crypt module ($2b$).
const std::string kPrometheusHash = "$2y$05$LOz5rZChrHHYAv8V8oW1JuSCc5/wDdAsrGZNtAXX7etT/dbMxngMC";
const std::string kSecondFormHash = "$2b$05$R60dPZph93UhhZKCzULhdeZeEGOuU4e6v4WXaCf89bUNc4He3L9fy";

TEST(Bcrypt, MatchesOnlyTheRightPassword) {
  for (const std::string& hash : {kPrometheusHash, kSecondFormHash}) {
    EXPECT_TRUE(BcryptMatches("s3cret pass:word", hash)) << hash;
    EXPECT_FALSE(BcryptMatches("s3cret pass:wore", hash)) << hash;
    EXPECT_FALSE(BcryptMatches("", hash)) << hash;
  }
  // Not bcrypt, or broken: never a match, whatever the password.
  for (const std::string hash :
       {"s3cret pass:word", "", "$2y$05$short", "$6$salt$abc", "$1$x$y", "*0"}) {
    EXPECT_FALSE(BcryptMatches("s3cret pass:word", hash)) << hash;
  }
}

// Counts the checks that really run, and how many run at once.
struct CountedCheck {
  std::atomic<int> calls = 0;
  std::atomic<int> running = 0;
  std::atomic<int> mostAtOnce = 0;
  std::shared_future<void> gate;  // when valid, each check waits for it

  BasicAuth::Check Function() {
    return [this](std::string_view password, const std::string& hash) {
      ++calls;
      const int now = ++running;
      int seen = mostAtOnce;
      while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
      }
      if (gate.valid()) gate.wait();
      --running;
      return BcryptMatches(password, hash);
    };
  }
};

struct Refusal {
  std::string user;
  std::string address;
};

class BasicAuthTest : public ::testing::Test {
 protected:
  BasicAuthTest()
      : auth_({BasicAuth::New(
                  {{"prometheus", kPrometheusHash}, {"other", kSecondFormHash}},
                  [this](const Request& r, std::string_view user) {
                    const std::lock_guard lock(mutex_);
                    refusals_.push_back({std::string(user), r.remoteAddress});
                  },
                  2, counted_.Function())},
              std::make_shared<FunctionHandler>([this](ResponseWriter& w, const Request&) {
                ++served_;
                (void)w.Write("metrics");
              })) {}

  ResponseRecorder Get(std::optional<std::string> authorization) {
    Request request{.method = "GET",
                    .target = "/metrics",
                    .path = "/metrics",
                    .header = {},
                    .remoteAddress = "192.0.2.7:40000"};
    if (authorization) request.header.Set("Authorization", *authorization);
    ResponseRecorder w;
    auth_.ServeHTTP(w, request);
    return w;
  }

  CountedCheck counted_;
  std::atomic<int> served_ = 0;
  std::mutex mutex_;
  std::vector<Refusal> refusals_;
  Chain auth_;
};

// "prometheus:s3cret pass:word" and others, base64-encoded as clients send them.
constexpr std::string_view kGood = "Basic cHJvbWV0aGV1czpzM2NyZXQgcGFzczp3b3Jk";

TEST_F(BasicAuthTest, AnswersEachKindOfCredentials) {
  struct Case {
    std::optional<std::string> authorization;
    int status;
    std::string refusedUser;
  };
  const Case cases[] = {
      {std::string(kGood), 200, ""},
      {"basic cHJvbWV0aGV1czpzM2NyZXQgcGFzczp3b3Jk", 200, ""},            // scheme in any case
      {"Basic cHJvbWV0aGV1czpzM2NyZXQgcGFzczp3b3Jl", 401, "prometheus"},  // ...wore
      {"Basic bm9ib2R5OnMzY3JldCBwYXNzOndvcmQ=", 401, "nobody"},          // unknown user
      {"Basic cHJvbWV0aGV1czo=", 401, "prometheus"},                      // empty password
      {std::nullopt, 401, ""},
      {"Bearer cHJvbWV0aGV1czpzM2NyZXQgcGFzczp3b3Jk", 401, ""},
      {"Basic cHJvbWV0aGV1cw==", 401, ""},                       // no colon
      {"Basic cHJvbWV0aGV1czpzM2NyZXQgcGFzczp3b3Jk=", 401, ""},  // broken padding
      {"Basic cHJvbWV0aGV1c*pzM2NyZXQgcGFzczp3b3Jk", 401, ""},   // not base64
      {"Basic", 401, ""},
  };
  for (const Case& c : cases) {
    refusals_.clear();
    const int servedBefore = served_;
    const ResponseRecorder w = Get(c.authorization);
    const std::string label = c.authorization.value_or("(none)");
    EXPECT_EQ(w.Status(), c.status) << label;
    if (c.status == 200) {
      EXPECT_EQ(w.Body(), "metrics") << label;
      EXPECT_EQ(served_, servedBefore + 1) << label;
      EXPECT_TRUE(refusals_.empty()) << label;
      continue;
    }
    EXPECT_EQ(served_, servedBefore) << label;
    EXPECT_THAT(w.SentHeader().Get("WWW-Authenticate"), Optional(std::string_view("Basic")))
        << label;
    EXPECT_EQ(w.Body(), "Unauthorized\n") << label;
    ASSERT_EQ(refusals_.size(), 1U) << label;
    EXPECT_EQ(refusals_[0].user, c.refusedUser) << label;
    EXPECT_EQ(refusals_[0].address, "192.0.2.7:40000") << label;
  }
}

// A pair that passed is not checked again; a wrong password for the same user always is.
TEST_F(BasicAuthTest, RemembersOnlyThePairThatPassed) {
  ASSERT_EQ(Get(std::string(kGood)).Status(), 200);
  EXPECT_EQ(counted_.calls, 1);
  ASSERT_EQ(Get(std::string(kGood)).Status(), 200);
  EXPECT_EQ(counted_.calls, 1);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get("Basic cHJvbWV0aGV1czpzM2NyZXQgcGFzczp3b3Jl").Status(), 401);
  }
  EXPECT_EQ(counted_.calls, 4);
  // The same password under another user name is that user's matter.
  EXPECT_EQ(Get("Basic b3RoZXI6czNjcmV0IHBhc3M6d29yZA==").Status(), 200);
  EXPECT_EQ(counted_.calls, 5);
}

// Six wrong passwords at once with checks held open: only two get in; the others wait for a
// slot and are all refused in the end.
TEST_F(BasicAuthTest, ChecksRunAtMostTwoAtATime) {
  std::promise<void> open;
  counted_.gate = open.get_future().share();
  std::vector<std::thread> clients;
  std::atomic<int> refused = 0;
  for (int i = 0; i < 6; ++i) {
    clients.emplace_back([&] {
      if (Get("Basic cHJvbWV0aGV1czp3cm9uZw==").Status() == 401) ++refused;
    });
  }
  while (counted_.running < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  // Room for a third check to slip in if the bound did not hold.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  open.set_value();
  for (auto& c : clients) c.join();
  EXPECT_EQ(refused, 6);
  EXPECT_EQ(counted_.calls, 6);
  EXPECT_EQ(counted_.mostAtOnce, 2);
}

}  // namespace
}  // namespace httpd
