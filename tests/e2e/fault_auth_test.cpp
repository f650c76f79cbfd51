// Basic authentication under a flood of wrong passwords from one address: another address's
// first login waits for about one check, not for the flood, and a remembered login for none.
#include <algorithm>
#include <atomic>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e/exporter_process.h"
#include "e2e/fault_support.h"

namespace e2e::fault {
namespace {

// Every user's password is "s3cret", hashed at cost 10, as `htpasswd -B` makes them.
constexpr const char* kWebConfig =
    "basic_auth_users:\n"
    "  prometheus: $2b$10$sOVZd9qpzlOKxcf1S8thbOa2wvNoS4nZePo8TkhZdViQyq79eXaiW\n"
    "  fair0: $2b$10$sOVZd9qpzlOKxcf1S8thbOa2wvNoS4nZePo8TkhZdViQyq79eXaiW\n"
    "  fair1: $2b$10$sOVZd9qpzlOKxcf1S8thbOa2wvNoS4nZePo8TkhZdViQyq79eXaiW\n"
    "  fair2: $2b$10$sOVZd9qpzlOKxcf1S8thbOa2wvNoS4nZePo8TkhZdViQyq79eXaiW\n";
// "prometheus:wrong", then "fairN:s3cret", as clients send them.
constexpr const char* kWrong = "Authorization: Basic cHJvbWV0aGV1czp3cm9uZw==";
constexpr const char* kFairLogins[] = {
    "Authorization: Basic ZmFpcjA6czNjcmV0",
    "Authorization: Basic ZmFpcjE6czNjcmV0",
    "Authorization: Basic ZmFpcjI6czNjcmV0",
};

TEST(FaultAuth, AFloodOfWrongPasswordsFromOneAddressDoesNotHoldBackAnother) {
  ExporterProcess::Options options;
  options.prelude = std::string("printf '") + kWebConfig + "' >/etc/tavix-exporter/web.yml";
  options.args = {"--web.config.file=/etc/tavix-exporter/web.yml"};
  ExporterProcess exporter(options);
  ASSERT_TRUE(exporter.WaitListening()) << exporter.Stderr();

  // The attacker: many connections from 127.0.0.2, each a wrong password, over and over.
  constexpr int kAttackers = 64;
  std::atomic<bool> stop = false;
  std::atomic<int> refused = 0;
  std::vector<std::thread> attackers;
  const std::string request = std::string("GET /healthz HTTP/1.1\r\nHost: x\r\n") +
                              "Connection: close\r\n" + kWrong + "\r\n\r\n";
  for (int i = 0; i < kAttackers; ++i) {
    attackers.emplace_back([&] {
      while (!stop) {
        Client client(exporter.port(), "127.0.0.2");
        if (client.connected() && client.Send(request) &&
            client.ReadToEnd().starts_with("HTTP/1.1 401")) {
          ++refused;
        }
      }
    });
  }
  // The flood is under way once its checks come back.
  EXPECT_TRUE(Eventually([&] { return refused >= 8; }));

  // While a login from 127.0.0.1 waits, the attacker gets at most the checks running when it
  // came, one more turn, and what the other slots do during its own check; without turns it
  // would wait behind every queued wrong password.
  const int slots = static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
  int mostMeanwhile = 0;
  for (const char* login : kFairLogins) {
    SCOPED_TRACE(login);
    const int before = refused;
    EXPECT_EQ(exporter.Get("/healthz", {login}).status, 200);
    const int meanwhile = refused - before;
    mostMeanwhile = std::max(mostMeanwhile, meanwhile);
    std::cout << "wrong passwords answered while a first login waited: " << meanwhile << "\n";
    // Remembered: answered without a check.
    EXPECT_EQ(exporter.Get("/healthz", {login}).status, 200);
  }
  stop = true;
  for (std::thread& attacker : attackers) attacker.join();
  EXPECT_LE(mostMeanwhile, 4 * slots) << "the login waited behind the flood";
}

}  // namespace
}  // namespace e2e::fault
