#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/http/bcrypt.h"
#include "platform/http/fair_slots.h"
#include "platform/http/middleware.h"

namespace httpd {

// HTTP basic authentication, a step in front of a handler: a request goes on only with the name
// of a known user and the password that matches that user's bcrypt hash. Others get 401 with
// "WWW-Authenticate: Basic", are reported to `refused` (never with the password) and stop the
// chain.
//
// A bcrypt check costs tens of milliseconds by design, so successful checks are remembered,
// keyed by a keyed hash of user and password: only the exact pair that passed finds its key, a
// wrong password always pays the full check. At most `maxChecks` checks run at once, and when
// requests wait for one, the client addresses take turns: a flood of wrong passwords from one
// address delays another address's login by about one check, not by the whole flood.
class BasicAuth final {
 public:
  using Refused = std::function<void(const Request&, std::string_view user)>;
  using Check = std::function<bool(std::string_view password, const std::string& hash)>;

  // The step of a chain; every copy of it shares one BasicAuth. `users` maps names to bcrypt
  // hashes and must not be empty.
  [[nodiscard]] static Middleware New(std::map<std::string, std::string> users, Refused refused,
                                      std::size_t maxChecks, Check check = &BcryptMatches);

  BasicAuth(std::map<std::string, std::string> users, Refused refused, std::size_t maxChecks,
            Check check);

  void Pass(Exchange& exchange);

 private:
  [[nodiscard]] bool Authenticated(std::string_view user, std::string_view password,
                                   std::string_view source);

  const std::map<std::string, std::string, std::less<>> users_;
  const Refused refused_;
  const Check check_;
  FairSlots checks_;
  PassedChecks passed_;
};

}  // namespace httpd
