/*
 * Checks how Parse turns YAML text and a directory into a web configuration, or into an error. The
 * accepted cases look at the decoded TLS settings, users and headers, at the defaults, and at
 * files that ask for nothing. The refused cases run a table of broken texts and look for a
 * fragment of the message in each, and a last test pins the full message when several mistakes
 * stand in one file. Certificate paths are only compared as strings.
 */
#include "platform/webconfig/web_config.h"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace webconfig {
namespace {

using httpd::ClientAuth;
using httpd::TlsVersion;
using ::testing::ElementsAre;
using ::testing::Pair;

// The two hashes differ only in their prefix, 2y with cost 10 against 2b with cost 12, so both
// variants have to be accepted.
constexpr std::string_view kHash = "$2y$10$QOauhQNbBCuQDKes6eFzPeMqBSjb7Mr5DUmpZ/VcEd00UAV/LDeSi";
// The highest cost allowed.
constexpr std::string_view kCostlyHash =
    "$2b$12$QOauhQNbBCuQDKes6eFzPeMqBSjb7Mr5DUmpZ/VcEd00UAV/LDeSi";

TEST(WebConfig, DecodesEveryKey) {
  // The two pairs of braces are fmt placeholders for the hashes, so a literal brace added to this
  // YAML would have to be doubled.
  const std::string text = fmt::format(R"(
tls_server_config:
  cert_file: tls.crt
  key_file: /etc/keys/tls.key
  client_auth_type: RequireAndVerifyClientCert
  client_ca_file: ca.crt
  client_allowed_sans: [prometheus-1.example, 10.0.0.7]
  min_version: TLS13
  max_version: TLS13
  cipher_suites: [TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256]
  curve_preferences: [X25519, CurveP256]
  prefer_server_cipher_suites: false
basic_auth_users:
  prometheus: {}
  "user:two": '{}'
http_server_config:
  http2: true
  headers:
    Strict-Transport-Security: max-age=31536000
    X-Frame-Options: deny
)",
                                       kHash, kCostlyHash);
  const auto config = Parse(text, "/etc/tavix-exporter");
  ASSERT_TRUE(config) << config.error().Text();
  // tls is optional and is dereferenced in the next line, so its absence has to stop the test.
  ASSERT_TRUE(config->tls);
  const httpd::TlsSettings& tls = *config->tls;
  // Relative names are joined to the directory given to Parse, so tls.crt becomes
  // /etc/tavix-exporter/tls.crt, while the absolute key path stays as written.
  EXPECT_EQ(tls.certFile, "/etc/tavix-exporter/tls.crt");
  EXPECT_EQ(tls.keyFile, "/etc/keys/tls.key");
  EXPECT_EQ(tls.clientCaFile, "/etc/tavix-exporter/ca.crt");
  EXPECT_EQ(tls.clientAuth, ClientAuth::kRequireAndVerify);
  EXPECT_THAT(tls.clientAllowedSans, ElementsAre("prometheus-1.example", "10.0.0.7"));
  EXPECT_EQ(tls.minVersion, TlsVersion::kTls13);
  EXPECT_EQ(tls.maxVersion, TlsVersion::kTls13);
  EXPECT_THAT(tls.cipherSuites, ElementsAre("TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"));
  EXPECT_THAT(tls.curvePreferences, ElementsAre("X25519", "CurveP256"));
  EXPECT_FALSE(tls.preferServerCipherSuites);
  // ElementsAre checks number and order as well; the key user:two shows that a quoted name keeps
  // its colon.
  EXPECT_THAT(config->users, ElementsAre(Pair("prometheus", kHash), Pair("user:two", kCostlyHash)));
  EXPECT_THAT(config->headers, ElementsAre(Pair("Strict-Transport-Security", "max-age=31536000"),
                                           Pair("X-Frame-Options", "deny")));
}

TEST(WebConfig, DefaultsOfTheEcosystem) {
  // Only the certificate and key are given, so the other TLS values seen below come from Parse.
  const auto config = Parse("tls_server_config: {cert_file: a.crt, key_file: a.key}\n", "/d");
  ASSERT_TRUE(config) << config.error().Text();
  ASSERT_TRUE(config->tls);
  EXPECT_EQ(config->tls->clientAuth, ClientAuth::kNone);
  EXPECT_EQ(config->tls->minVersion, TlsVersion::kTls12);
  // No upper bound is stored as an empty optional, not as the newest version.
  EXPECT_FALSE(config->tls->maxVersion);
  EXPECT_TRUE(config->tls->preferServerCipherSuites);
  EXPECT_TRUE(config->users.empty());
}

// Files that ask for nothing keep plain HTTP without authentication.
TEST(WebConfig, NothingAskedIsPlainHttp) {
  // An empty tls_server_config turns TLS off without complaint, but one with a key in it has to be
  // complete: the mistakes below include one with only client_auth_type, refused for its missing
  // cert_file.
  for (const std::string_view text :
       {"", "# only a comment\n", "tls_server_config:\nbasic_auth_users:\n", "{}\n",
        "http_server_config: {headers: {}}\n", "tls_server_config: {}\n"}) {
    const auto config = Parse(text, "/d");
    ASSERT_TRUE(config) << text << ": " << config.error().Text();
    EXPECT_FALSE(config->tls) << text;
    EXPECT_TRUE(config->users.empty()) << text;
    EXPECT_TRUE(config->headers.empty()) << text;
  }
}

// One broken configuration and a fragment its error message must contain. Both are views of string
// literals, which live as long as the program.
struct Mistake {
  std::string_view text;
  std::string_view error;
};

// The bound on the bcrypt cost is inclusive: DecodesEveryKey accepts 12, and 13 is refused here.
TEST(WebConfig, MistakesAreNamedWithTheirLine) {
  const Mistake kMistakes[] = {
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  cert_fle: c\n",
       "line 4: unknown key \"cert_fle\" in tls_server_config"},
      {"basic_auth_user:\n  a: b\n", "line 1: unknown key \"basic_auth_user\""},
      {"http_server_config:\n  header: {}\n",
       "line 2: unknown key \"header\" in http_server_config"},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  min_version: TLS14\n",
       "line 4: unknown min_version \"TLS14\""},
      {"tls_server_config:\n  cert_file: a\n  key_file: b\n  client_auth_type: RequireCert\n",
       "line 4: unknown client_auth_type \"RequireCert\""},
      {"tls_server_config:\n  cert_file: a\n", "line 2: tls_server_config: missing key_file"},
      {"tls_server_config:\n  client_auth_type: RequireAndVerifyClientCert\n", "missing cert_file"},
      {"tls_server_config: {cert_file: a, key_file: b, client_ca_file: c}\n",
       "line 1: tls_server_config: client_ca_file is set but client_auth_type is NoClientCert"},
      {"tls_server_config: {cert_file: a, key_file: b, client_auth_type: RequireAnyClientCert, "
       "client_allowed_sans: [x]}\n",
       "client_allowed_sans needs client_auth_type"},
      {"tls_server_config: {cert_file: a, key_file: b, min_version: TLS13, max_version: TLS12}\n",
       "max_version is below min_version"},
      {"tls_server_config: {cert_file: a, key_file: b, cipher_suites: TLS_AES}\n",
       "line 1: cipher_suites must be a list"},
      {"tls_server_config: {cert_file: [a], key_file: b}\n", "line 1: cert_file must be a string"},
      {"tls_server_config: {cert_file: a, key_file: b, prefer_server_cipher_suites: maybe}\n",
       "prefer_server_cipher_suites must be true or false"},
      {"basic_auth_users:\n  alice: secret\n",
       "line 2: the password hash of user \"alice\" is not a bcrypt hash"},
      {"basic_auth_users:\n  alice:\n", "the password hash of user \"alice\" is not a bcrypt hash"},
      // A cost above the bound would let each wrong password hold a core for seconds, or days.
      {"basic_auth_users:\n  alice: $2y$31$QOauhQNbBCuQDKes6eFzPeMqBSjb7Mr5DUmpZ/VcEd00UAV/LDeSi\n",
       "line 2: the password hash of user \"alice\" has bcrypt cost 31, above the most allowed "
       "(12)"},
      {"basic_auth_users:\n  bob: $2b$13$QOauhQNbBCuQDKes6eFzPeMqBSjb7Mr5DUmpZ/VcEd00UAV/LDeSi\n",
       "the password hash of user \"bob\" has bcrypt cost 13"},
      {"basic_auth_users:\n  alice: $2y$1x$QOauhQNbBCuQDKes6eFzPeMqBSjb7Mr5DUmpZ/VcEd00UAV/LDeSi\n",
       "the password hash of user \"alice\" is not a bcrypt hash"},
      {"basic_auth_users: [alice]\n", "line 1: basic_auth_users must be a mapping"},
      {"http_server_config:\n  headers:\n    Server: mine\n",
       "line 3: HTTP header \"Server\" can not be configured"},
      {"http_server_config:\n  headers:\n    X-Frame-Options: allow\n",
       "line 3: invalid value \"allow\" for X-Frame-Options; expected one of: deny, sameorigin"},
      {"tls_server_config: {cert_file: a, cert_file: b}\n",
       "key \"cert_file\" repeated in tls_server_config"},
      {"tls_server_config: [a]\n", "line 1: tls_server_config must be a mapping"},
      {"- a\n", "line 1: the web configuration must be a mapping"},
      {"tls_server_config: {cert_file: a\n", "web configuration: yaml: line"},
  };
  for (const auto& [text, error] : kMistakes) {
    const auto config = Parse(text, "/d");
    ASSERT_FALSE(config) << text;
    // Only a fragment is required, so rows may leave out the line prefix or the tail; the last row
    // stops before the position in the YAML error.
    EXPECT_THAT(config.error().Text(), ::testing::HasSubstr(error)) << text;
  }
}

TEST(WebConfig, EveryMistakeIsReported) {
  const auto config = Parse("a: 1\nbasic_auth_users: {u: x}\nb: 2\n", "/d");
  ASSERT_FALSE(config);
  // The full text is compared: one heading, then one line per mistake, indented by two spaces.
  EXPECT_EQ(config.error().Text(),
            "web configuration:\n"
            "  line 1: unknown key \"a\" in the web configuration\n"
            "  line 2: the password hash of user \"u\" is not a bcrypt hash\n"
            "  line 3: unknown key \"b\" in the web configuration");
}

}  // namespace
}  // namespace webconfig
