#include "platform/webconfig/web_config.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <span>

#include <fmt/format.h>
#include <yaml-cpp/yaml.h>

namespace webconfig {
namespace {

using httpd::ClientAuth;
using httpd::TlsVersion;

// The spellings client_auth_type accepts. Named compares them exactly, letter case included.
constexpr std::array<std::pair<std::string_view, ClientAuth>, 5> kClientAuthNames{{
    {"NoClientCert", ClientAuth::kNone},
    {"RequestClientCert", ClientAuth::kRequest},
    {"RequireAnyClientCert", ClientAuth::kRequireAny},
    {"VerifyClientCertIfGiven", ClientAuth::kVerifyIfGiven},
    {"RequireAndVerifyClientCert", ClientAuth::kRequireAndVerify},
}};

constexpr std::array<std::pair<std::string_view, TlsVersion>, 4> kVersionNames{{
    {"TLS10", TlsVersion::kTls10},
    {"TLS11", TlsVersion::kTls11},
    {"TLS12", TlsVersion::kTls12},
    {"TLS13", TlsVersion::kTls13},
}};

// The headers an admin may add, with the values allowed (none listed: any value).
struct AllowedHeader {
  std::string_view name;
  std::span<const std::string_view> values;
};
// Built at compile time, so that nothing is allocated (or can fail) before main.
constexpr std::array<std::string_view, 1> kContentTypeOptions{"nosniff"};
constexpr std::array<std::string_view, 2> kFrameOptions{"deny", "sameorigin"};
// The spans point into the arrays above, which therefore need static storage. Names and values are
// compared exactly, so "DENY" is refused for X-Frame-Options while "deny" passes.
constexpr std::array<AllowedHeader, 5> kAllowedHeaders{{
    {"Strict-Transport-Security", {}},
    {"X-Content-Type-Options", kContentTypeOptions},
    {"X-Frame-Options", kFrameOptions},
    {"X-XSS-Protection", {}},
    {"Content-Security-Policy", {}},
}};

int LineOf(const YAML::Node& node) {
  // yaml-cpp counts lines from 0, people from 1.
  return node.Mark().line + 1;
}

// Decodes one value at a time and collects every mistake with its line.
class Decoder {
 public:
  using Fields = std::map<std::string_view, std::function<void(const YAML::Node&)>>;

  // Hands the value of each key of a mapping to its field; a key no field takes is a mistake.
  // A null node is an empty mapping.
  void Mapping(const YAML::Node& node, std::string_view section, const Fields& fields) {
    if (node.IsNull()) return;
    if (!node.IsMap()) return Fail(node, fmt::format("{} must be a mapping", section));
    // yaml-cpp keeps repeated keys as separate entries, so they have to be caught here. The first
    // one is decoded; a later one is reported and its value ignored.
    std::set<std::string> seen;
    for (const auto& entry : node) {
      // A key that is itself a list or a mapping has an empty scalar, so it is reported as unknown
      // key "".
      const std::string key = entry.first.Scalar();
      if (!seen.insert(key).second) {
        Fail(entry.first, fmt::format("key \"{}\" repeated in {}", key, section));
        continue;
      }
      const auto field = fields.find(key);
      if (field == fields.end()) {
        Fail(entry.first, fmt::format("unknown key \"{}\" in {}", key, section));
      } else if (!entry.second.IsNull()) {
        // A key without a value leaves the default in place and its function does not run. In
        // DecodeTls a lone `cert_file:` therefore does not count as set.
        field->second(entry.second);
      }
    }
  }

  // Numbers and booleans pass as the text written in the file; null, a list or a mapping is a
  // mistake. The empty string returned then is a placeholder, because Parse fails once a mistake
  // is recorded.
  std::string Text(const YAML::Node& node, std::string_view key) {
    if (node.IsScalar()) return node.Scalar();
    Fail(node, fmt::format("{} must be a string", key));
    return "";
  }

  bool Boolean(const YAML::Node& node, std::string_view key, bool fallback) {
    bool value = fallback;
    // yaml-cpp gives quoted scalars the tag "!", so `true` is accepted but `"true"` is a string
    // and refused. Its bool conversion also takes yes/no and on/off. When it fails, `value` still
    // holds the fallback.
    if (!node.IsScalar() || node.Tag() == "!" || !YAML::convert<bool>::decode(node, value)) {
      Fail(node, fmt::format("{} must be true or false", key));
    }
    return value;
  }

  std::vector<std::string> List(const YAML::Node& node, std::string_view key) {
    std::vector<std::string> values;
    if (!node.IsSequence()) {
      Fail(node, fmt::format("{} must be a list", key));
      return values;
    }
    // A wrong item adds an empty string and a mistake, and the loop goes on, so each wrong item is
    // reported with its own line.
    for (const auto& item : node) values.push_back(Text(item, key));
    return values;
  }

  // Looks the text up in a name table: "TLS12" in kVersionNames gives TlsVersion::kTls12. The
  // fallback returned for an unknown name only lets decoding continue, as the mistake already
  // makes Parse fail.
  template <typename T, std::size_t N>
  T Named(const YAML::Node& node, std::string_view key,
          const std::array<std::pair<std::string_view, T>, N>& names, T fallback) {
    const std::string text = Text(node, key);
    for (const auto& [name, value] : names) {
      if (name == text) return value;
    }
    Fail(node, fmt::format("unknown {} \"{}\"", key, text));
    return fallback;
  }

  void Fail(const YAML::Node& at, std::string text) {
    mistakes_.push_back(fmt::format("line {}: {}", LineOf(at), text));
  }

  // Joins the mistakes in the order they were found, one to a line. It has to be called after all
  // decoding, or later mistakes would be lost.
  [[nodiscard]] errors::Result<void> Result() const {
    if (mistakes_.empty()) return {};
    std::string text = "web configuration:";
    for (const auto& mistake : mistakes_) text += "\n  " + mistake;
    return errors::Error(std::move(text));
  }

 private:
  std::vector<std::string> mistakes_;
};

constexpr int kMinBcryptCost = 4;

// The cost of a bcrypt hash ("$2y$10$" and 53 characters of salt and digest), or 0 when `hash` is
// not one.
int BcryptCost(std::string_view hash) {
  const bool prefixed =
      hash.starts_with("$2a$") || hash.starts_with("$2b$") || hash.starts_with("$2y$");
  // "$2y$10$" is 7 characters and 53 follow, 60 in all. The size is tested first, which keeps the
  // fixed index 6 here and 4 and 5 below within the text.
  if (hash.size() != 60 || !prefixed || hash[6] != '$') return 0;
  // A character that is no digit counts as -100, enough to push the sum below the minimum wherever
  // it stands: "1x" gives 10 - 100 = -90 and "x9" gives -1000 + 9 = -991.
  const auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : -100; };
  const int cost = digit(hash[4]) * 10 + digit(hash[5]);
  // bcrypt defines costs 4 to 31. A cost above kMaxBcryptCost is still returned, so that
  // DecodeUsers can tell a hash that is too costly from text that is no hash.
  return cost >= kMinBcryptCost && cost <= 31 ? cost : 0;
}

// An empty path means "not set" and must stay empty; joined, it would turn into the directory and
// look set. "tls/a.crt" in "/etc/x" becomes "/etc/x/tls/a.crt".
std::string Within(std::string_view directory, std::string path) {
  if (path.empty() || path.front() == '/') return path;
  return (std::filesystem::path(directory) / path).string();
}

// Decodes tls_server_config. No certificate and no key: the section asks for nothing and the
// listener stays plain; anything else set without them is a mistake rather than plain HTTP.
std::optional<httpd::TlsSettings> DecodeTls(Decoder& d, const YAML::Node& node,
                                            std::string_view directory) {
  httpd::TlsSettings tls;
  bool anySet = false;
  // Wraps a field's function so that running it also records that the section sets something.
  // `action` is captured by copy, because the parameter is gone by the time Mapping calls the
  // wrapper; `anySet` outlives that call and can be a reference.
  const auto set = [&anySet](auto action) {
    return [&anySet, action](const YAML::Node& value) {
      anySet = true;
      action(value);
    };
  };
  d.Mapping(
      node, "tls_server_config",
      {
          {"cert_file", set([&](const YAML::Node& v) { tls.certFile = d.Text(v, "cert_file"); })},
          {"key_file", set([&](const YAML::Node& v) { tls.keyFile = d.Text(v, "key_file"); })},
          {"client_auth_type", set([&](const YAML::Node& v) {
             tls.clientAuth = d.Named(v, "client_auth_type", kClientAuthNames, ClientAuth::kNone);
           })},
          {"client_ca_file",
           set([&](const YAML::Node& v) { tls.clientCaFile = d.Text(v, "client_ca_file"); })},
          {"client_allowed_sans", set([&](const YAML::Node& v) {
             tls.clientAllowedSans = d.List(v, "client_allowed_sans");
           })},
          {"min_version", set([&](const YAML::Node& v) {
             tls.minVersion = d.Named(v, "min_version", kVersionNames, TlsVersion::kTls12);
           })},
          {"max_version", set([&](const YAML::Node& v) {
             tls.maxVersion = d.Named(v, "max_version", kVersionNames, TlsVersion::kTls13);
           })},
          {"cipher_suites",
           set([&](const YAML::Node& v) { tls.cipherSuites = d.List(v, "cipher_suites"); })},
          {"curve_preferences", set([&](const YAML::Node& v) {
             tls.curvePreferences = d.List(v, "curve_preferences");
           })},
          {"prefer_server_cipher_suites", set([&](const YAML::Node& v) {
             tls.preferServerCipherSuites = d.Boolean(v, "prefer_server_cipher_suites", true);
           })},
      });
  // A section that is not a mapping also ends here, with its mistake already recorded by Mapping.
  // One that sets just min_version goes on and is told that both files are missing.
  if (!anySet) return std::nullopt;
  if (tls.certFile.empty()) d.Fail(node, "tls_server_config: missing cert_file");
  if (tls.keyFile.empty()) d.Fail(node, "tls_server_config: missing key_file");
  // The two modes that check a client certificate. The others may accept one without checking it,
  // so a list of allowed names would prove nothing there.
  const bool verifies = tls.clientAuth == ClientAuth::kVerifyIfGiven ||
                        tls.clientAuth == ClientAuth::kRequireAndVerify;
  if (!tls.clientCaFile.empty() && tls.clientAuth == ClientAuth::kNone) {
    d.Fail(node, "tls_server_config: client_ca_file is set but client_auth_type is NoClientCert");
  }
  if (!tls.clientAllowedSans.empty() && !verifies) {
    d.Fail(node,
           "tls_server_config: client_allowed_sans needs client_auth_type "
           "VerifyClientCertIfGiven or RequireAndVerifyClientCert");
  }
  // An unset maximum is not compared. The comparison needs the TlsVersion enumerators to stand in
  // ascending order; min_version TLS13 with max_version TLS12 is refused.
  if (tls.maxVersion && *tls.maxVersion < tls.minVersion) {
    d.Fail(node, "tls_server_config: max_version is below min_version");
  }
  tls.certFile = Within(directory, std::move(tls.certFile));
  tls.keyFile = Within(directory, std::move(tls.keyFile));
  tls.clientCaFile = Within(directory, std::move(tls.clientCaFile));
  return tls;
}

void DecodeUsers(Decoder& d, const YAML::Node& node, std::map<std::string, std::string>& users) {
  if (node.IsNull()) return;
  if (!node.IsMap()) return d.Fail(node, "basic_auth_users must be a mapping");
  for (const auto& entry : node) {
    const std::string user = d.Text(entry.first, "a user name");
    // A user without a value gets the empty hash, for which BcryptCost returns 0, so the entry is
    // reported as not being a bcrypt hash.
    const std::string hash = entry.second.IsNull() ? "" : d.Text(entry.second, "a password hash");
    const int cost = BcryptCost(hash);
    if (cost == 0) {
      // A missing value has no text to point at, so the line of the user name is given instead.
      d.Fail(entry.second.IsNull() ? entry.first : entry.second,
             fmt::format("the password hash of user \"{}\" is not a bcrypt hash", user));
    } else if (cost > kMaxBcryptCost) {
      d.Fail(entry.second, fmt::format("the password hash of user \"{}\" has bcrypt cost {}, "
                                       "above the most allowed ({}): hash the password again "
                                       "with a lower cost",
                                       user, cost, kMaxBcryptCost));
    }
    // emplace keeps the first hash of a repeated name and returns false, which is how the
    // repetition is noticed.
    if (!users.emplace(user, hash).second) {
      d.Fail(entry.first, fmt::format("user \"{}\" repeated in basic_auth_users", user));
    }
  }
}

void DecodeHeaders(Decoder& d, const YAML::Node& node,
                   std::vector<std::pair<std::string, std::string>>& headers) {
  if (node.IsNull()) return;
  if (!node.IsMap()) return d.Fail(node, "headers must be a mapping");
  for (const auto& entry : node) {
    const std::string name = d.Text(entry.first, "a header name");
    // A header without a value is taken as empty. That passes where no values are listed and is
    // refused for X-Frame-Options and X-Content-Type-Options.
    const std::string value = entry.second.IsNull() ? "" : d.Text(entry.second, name);
    const auto* allowed = std::find_if(kAllowedHeaders.begin(), kAllowedHeaders.end(),
                                       [&](const AllowedHeader& h) { return h.name == name; });
    if (allowed == kAllowedHeaders.end()) {
      d.Fail(entry.first, fmt::format("HTTP header \"{}\" can not be configured", name));
    } else if (!allowed->values.empty() && std::find(allowed->values.begin(), allowed->values.end(),
                                                     value) == allowed->values.end()) {
      d.Fail(entry.second, fmt::format("invalid value \"{}\" for {}; expected one of: {}", value,
                                       name, fmt::join(allowed->values, ", ")));
    } else {
      // Appending keeps the file order, which a map would lose.
      headers.emplace_back(name, value);
    }
  }
}

}  // namespace

errors::Result<WebConfig> Parse(std::string_view text, std::string_view directory) {
  YAML::Node doc;
  try {
    // Load reports bad syntax by throwing, which is turned into an error here. Empty text loads as
    // a null node, and Mapping treats that as an empty mapping.
    doc = YAML::Load(std::string(text));
  } catch (const YAML::Exception& e) {
    return errors::Error(
        fmt::format("web configuration: yaml: line {}: {}", e.mark.line + 1, e.msg));
  }
  WebConfig config;
  Decoder d;
  // The functions hold references to `config`, `d` and `directory`; that works because Mapping
  // calls them before it returns.
  d.Mapping(
      doc, "the web configuration",
      {
          {"tls_server_config",
           [&](const YAML::Node& v) { config.tls = DecodeTls(d, v, directory); }},
          {"basic_auth_users", [&](const YAML::Node& v) { DecodeUsers(d, v, config.users); }},
          {"http_server_config",
           [&](const YAML::Node& v) {
             d.Mapping(
                 v, "http_server_config",
                 {
                     {"headers", [&](const YAML::Node& h) { DecodeHeaders(d, h, config.headers); }},
                     // HTTP/2 is not served; files written for servers that do
                     // still load.
                     {"http2", [&](const YAML::Node& h) { (void)d.Boolean(h, "http2", true); }},
                 });
           }},
      });
  if (auto decoded = d.Result(); !decoded) return std::move(decoded).error();
  return config;
}

}  // namespace webconfig
