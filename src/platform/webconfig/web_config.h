// platform/webconfig/: reads the Prometheus exporters' web configuration file.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/result.h"
#include "platform/http/tls_settings.h"

// The web configuration file of Prometheus exporters: TLS, basic authentication and extra
// response headers, with the key names, value names and defaults admins know from other
// exporters.
namespace webconfig {

struct WebConfig {
  // Absent: plain HTTP.
  std::optional<httpd::TlsSettings> tls;
  // User name to bcrypt hash. Empty: no authentication.
  std::map<std::string, std::string> users;
  // Added to every response, in file order.
  std::vector<std::pair<std::string, std::string>> headers;
};

// The highest bcrypt cost a password hash may have. Each step doubles the time of a check; at 12
// one takes about a quarter of a second on a current core, and every wrong password pays it.
// Above this a few wrong passwords would hold the checking cores for many seconds (at 31, days).
inline constexpr int kMaxBcryptCost = 12;

// Decodes the text of a web configuration file (the caller reads it). Relative certificate, key and
// CA paths are taken relative to `directory`. Every mistake is reported, each with its line: an
// unknown key, a value of the wrong type, an unknown value name, a hash that is not bcrypt or costs
// more than kMaxBcryptCost, a header that may not be set. An empty text is an empty configuration.
[[nodiscard]] errors::Result<WebConfig> Parse(std::string_view text, std::string_view directory);

}  // namespace webconfig
