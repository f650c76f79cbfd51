/*
 * Lets a request through only with valid HTTP Basic credentials. New wraps one BasicAuth in a
 * middleware that calls Pass, which reads the header and asks Authenticated. That looks among the
 * pairs that passed before, and only otherwise runs the check function, holding a slot acquired
 * for the client's host. A refused request is answered with 401 and leaves an error in the
 * exchange.
 */
#include "platform/http/basic_auth.h"

#include <algorithm>
#include <optional>

#include "platform/http/reply.h"
#include "platform/http/socket.h"
#include "platform/text/ascii.h"

namespace httpd {
namespace {

constexpr std::size_t kRememberedPairs = 1024;

// Standard base64 with padding, as clients send credentials; nullopt when malformed.
std::optional<std::string> DecodeBase64(std::string_view text) {
  constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::size_t digits = std::min(text.find('='), text.size());
  const std::size_t padding = text.size() - digits;
  // "QQ==" has 2 digits and needs (4 - 2) % 4 = 2 padding characters. One digit over a multiple of
  // four carries just 6 bits, less than a byte; "Q===" would meet the padding rule, so it is
  // refused separately.
  if (text.size() % 4 != 0 || digits % 4 == 1 || padding != (4 - digits % 4) % 4 ||
      text.find_first_not_of('=', digits) != std::string_view::npos) {
    return std::nullopt;
  }
  std::string out;
  unsigned held = 0;  // bits not yet written, in the low `count` bits
  unsigned count = 0;
  for (const char c : text.substr(0, digits)) {
    const std::size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    // For "TWE=": T and W (19, 22) make 1238 in 12 bits; 1238 >> 4 is 77, "M", and 6 stays held. E
    // (4) makes 388 in 10 bits; 388 >> 2 is 97, "a".
    held = (held << 6) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>((held >> count) & 0xFFU));
      held &= (1U << count) - 1;
    }
  }
  return out;
}

struct Credentials {
  std::string user;
  std::string password;
};

// The user and password of an "Authorization: Basic ..." header.
std::optional<Credentials> CredentialsOf(const Request& r) {
  const auto header = r.header.Get("Authorization");
  if (!header) return std::nullopt;
  const std::string_view value = *header;
  constexpr std::string_view kScheme = "basic ";
  if (!text::EqualFoldAscii(value.substr(0, kScheme.size()), kScheme)) {
    return std::nullopt;
  }
  auto decoded = DecodeBase64(value.substr(kScheme.size()));
  if (!decoded) return std::nullopt;
  // Split at the first colon, so a password may contain colons but a user name may not: "user:a:b"
  // gives the password "a:b".
  const std::size_t colon = decoded->find(':');
  if (colon == std::string::npos) return std::nullopt;
  return Credentials{decoded->substr(0, colon), decoded->substr(colon + 1)};
}

}  // namespace

Middleware BasicAuth::New(std::map<std::string, std::string> users, Refused refused,
                          std::size_t maxChecks, Check check) {
  auto auth = std::make_shared<BasicAuth>(std::move(users), std::move(refused), maxChecks,
                                          std::move(check));
  // The lambda shares ownership, so copies of it use the same slots and remembered pairs.
  return [auth = std::move(auth)](Exchange& exchange) { auth->Pass(exchange); };
}

BasicAuth::BasicAuth(std::map<std::string, std::string> users, Refused refused,
                     std::size_t maxChecks, Check check)
    : users_(users.begin(), users.end()),
      refused_(std::move(refused)),
      check_(std::move(check)),
      checks_(maxChecks),
      passed_(kRememberedPairs) {}

bool BasicAuth::Authenticated(std::string_view user, std::string_view password,
                              std::string_view source) {
  // Also needed for the code below, which takes users_.begin() when the user is unknown.
  if (users_.empty()) return false;
  const auto known = users_.find(user);
  if (known != users_.end() && passed_.Contains(user, password)) return true;
  // An unknown user costs a check as well (against some user's hash, and never passes), so
  // that the answer's timing does not tell which users exist.
  const std::string& hash = known != users_.end() ? known->second : users_.begin()->second;
  bool matches = false;
  {
    // The inner block ends the slot's lifetime right after the check.
    const FairSlots::Held slot = checks_.Acquire(source);
    matches = check_(password, hash);
  }
  // An unknown user is refused even if the password matches the borrowed hash.
  if (!matches || known == users_.end()) return false;
  passed_.Add(user, password);
  return true;
}

void BasicAuth::Pass(Exchange& exchange) {
  const Request& r = exchange.Request;
  const auto credentials = CredentialsOf(r);
  if (credentials &&
      Authenticated(credentials->user, credentials->password, HostOf(r.remoteAddress))) {
    return;
  }
  // The user is empty when the header is missing or cannot be decoded.
  if (refused_) refused_(r, credentials ? std::string_view(credentials->user) : "");
  constexpr std::string_view kUnauthorized = "Unauthorized";
  exchange.ResponseWriter.Header().Set("WWW-Authenticate", "Basic");
  Error(exchange.ResponseWriter, kUnauthorized, 401);
  exchange.Error = errors::Error(std::string(kUnauthorized));
}

}  // namespace httpd
