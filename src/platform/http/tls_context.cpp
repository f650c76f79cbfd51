#include "platform/http/tls_context.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/errors/errno_text.h"

namespace httpd {
namespace {

// OpenSSL's queued errors, most recent first down to the root cause ("system lib: No such file
// or directory"); the queue is then empty.
std::string LastSslError() {
  std::vector<std::string> reasons;
  while (const unsigned long code = ERR_get_error()) {
    const char* reason = ERR_reason_error_string(code);
    std::string text = ERR_SYSTEM_ERROR(code) ? errors::ErrnoText(ERR_GET_REASON(code))
                       : reason != nullptr    ? reason
                                              : fmt::format("error {:#x}", code);
    if (std::find(reasons.begin(), reasons.end(), text) == reasons.end()) {
      reasons.push_back(std::move(text));
    }
  }
  if (reasons.empty()) return "unknown error";
  std::reverse(reasons.begin(), reasons.end());
  return fmt::format("{}", fmt::join(reasons, ": "));
}

errors::Error Failure(std::string_view what) {
  return errors::Error(fmt::format("{}: {}", what, LastSslError()));
}

int ProtocolOf(TlsVersion version) {
  switch (version) {
    case TlsVersion::kTls10:
      return TLS1_VERSION;
    case TlsVersion::kTls11:
      return TLS1_1_VERSION;
    case TlsVersion::kTls12:
      return TLS1_2_VERSION;
    case TlsVersion::kTls13:
      return TLS1_3_VERSION;
  }
  return TLS1_2_VERSION;
}

// OpenSSL's names for the IANA names of TLS 1.2-and-older suites, looked up in every suite the
// library knows.
errors::Result<std::string> CipherList(const std::vector<std::string>& iana) {
  const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> all(SSL_CTX_new(TLS_server_method()),
                                                              &SSL_CTX_free);
  if (!all || SSL_CTX_set_cipher_list(all.get(), "ALL:COMPLEMENTOFALL:@SECLEVEL=0") != 1) {
    return Failure("list cipher suites");
  }
  const STACK_OF(SSL_CIPHER)* known = SSL_CTX_get_ciphers(all.get());
  std::string list;
  for (const std::string& name : iana) {
    const SSL_CIPHER* found = nullptr;
    for (int i = 0; i < sk_SSL_CIPHER_num(known); ++i) {
      const SSL_CIPHER* cipher = sk_SSL_CIPHER_value(known, i);
      if (name == SSL_CIPHER_standard_name(cipher)) found = cipher;
    }
    if (found == nullptr) return errors::Error("unknown cipher suite " + name);
    if (std::string_view(SSL_CIPHER_get_version(found)) == "TLSv1.3") {
      return errors::Error("cipher suite " + name +
                           " is a TLS 1.3 suite; only TLS 1.2 suites can be chosen");
    }
    if (!list.empty()) list += ':';
    list += SSL_CIPHER_get_name(found);
  }
  return list;
}

errors::Result<std::string> GroupList(const std::vector<std::string>& curves) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kGroups{{
      {"CurveP256", "P-256"},
      {"CurveP384", "P-384"},
      {"CurveP521", "P-521"},
      {"X25519", "X25519"},
  }};
  std::string list;
  for (const std::string& curve : curves) {
    const auto* group = std::find_if(kGroups.begin(), kGroups.end(),
                                     [&](const auto& g) { return g.first == curve; });
    if (group == kGroups.end()) return errors::Error("unknown curve " + curve);
    if (!list.empty()) list += ':';
    list += group->second;
  }
  return list;
}

errors::Result<void> SetClientAuth(TlsContext& context, const TlsSettings& settings) {
  SSL_CTX* ctx = context.Ssl().native_handle();
  const bool required = settings.clientAuth == ClientAuth::kRequireAny ||
                        settings.clientAuth == ClientAuth::kRequireAndVerify;
  const bool verified = settings.clientAuth == ClientAuth::kVerifyIfGiven ||
                        settings.clientAuth == ClientAuth::kRequireAndVerify;
  if (settings.clientAuth == ClientAuth::kNone) {
    SSL_CTX_set_verify(ctx, SSL_VERIFY_NONE, nullptr);
    return {};
  }
  if (!settings.clientCaFile.empty()) {
    if (SSL_CTX_load_verify_locations(ctx, settings.clientCaFile.c_str(), nullptr) != 1) {
      return Failure("load client CA file " + settings.clientCaFile);
    }
    // The CA names the server sends with its request, so clients pick a fitting certificate.
    STACK_OF(X509_NAME)* names = SSL_load_client_CA_file(settings.clientCaFile.c_str());
    if (names != nullptr) SSL_CTX_set_client_CA_list(ctx, names);
  } else if (verified && SSL_CTX_set_default_verify_paths(ctx) != 1) {
    return Failure("load the system's CA store");
  }
  SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER | (required ? SSL_VERIFY_FAIL_IF_NO_PEER_CERT : 0),
                     nullptr);
  // Chain verification as OpenSSL did it, then the SAN check on the client's own certificate;
  // or, when the certificate is not to be checked, any certificate at all.
  boost::system::error_code ec;
  context.Ssl().set_verify_callback(
      [&context, verified](bool preverified, boost::asio::ssl::verify_context& store) {
        if (!verified) return true;
        X509_STORE_CTX* native = store.native_handle();
        if (!preverified || X509_STORE_CTX_get_error_depth(native) != 0) return preverified;
        if (context.Allows(X509_STORE_CTX_get_current_cert(native))) return true;
        X509_STORE_CTX_set_error(native, X509_V_ERR_CERT_REJECTED);
        return false;
      },
      ec);
  if (ec) return errors::Error("set the client certificate check: " + ec.message());
  return {};
}

// The suites of TLS 1.2 and older when the settings name none: forward-secret ones only, ECDHE
// with AES-GCM or ChaCha20-Poly1305, as common server profiles offer. TLS 1.0 and 1.1 know none of
// those, so where they are allowed ECDHE with AES-CBC is added for them.
std::string DefaultCipherSuites(TlsVersion minVersion) {
  std::string suites = "ECDHE+AESGCM:ECDHE+CHACHA20";
  if (minVersion < TlsVersion::kTls12) suites += ":ECDHE+AES+SHA1";
  return suites;
}

}  // namespace

void InitOpenSslWithoutConfig() {
  // Fails only when out of memory, and then the first TLS context reports it.
  (void)OPENSSL_init_ssl(OPENSSL_INIT_NO_LOAD_CONFIG, nullptr);
}

TlsContext::TlsContext(std::vector<std::string> allowedSans)
    : ssl_(boost::asio::ssl::context::tls_server), allowedSans_(std::move(allowedSans)) {}

errors::Result<std::shared_ptr<TlsContext>> TlsContext::Build(const TlsSettings& settings) {
  auto context = std::make_shared<TlsContext>(settings.clientAllowedSans);
  SSL_CTX* ctx = context->ssl_.native_handle();
  // TLS 1.0 and 1.1 sign with SHA-1, which OpenSSL 3 refuses from level 1 on; otherwise level 2,
  // which Debian's and RHEL's openssl.cnf set and the program does not read.
  SSL_CTX_set_security_level(ctx, settings.minVersion < TlsVersion::kTls12 ? 0 : 2);
  SSL_CTX_set_min_proto_version(ctx, ProtocolOf(settings.minVersion));
  SSL_CTX_set_max_proto_version(ctx, settings.maxVersion ? ProtocolOf(*settings.maxVersion) : 0);
  // Client-started renegotiation costs the server a handshake each time for nothing.
  SSL_CTX_set_options(
      ctx, SSL_OP_NO_COMPRESSION | SSL_OP_NO_RENEGOTIATION |
               (settings.preferServerCipherSuites ? SSL_OP_CIPHER_SERVER_PREFERENCE : 0));
  // Resumed sessions of verified clients need a context id.
  constexpr std::string_view kSessionId = "httpd";
  SSL_CTX_set_session_id_context(ctx, reinterpret_cast<const unsigned char*>(kSessionId.data()),
                                 kSessionId.size());

  if (SSL_CTX_use_certificate_chain_file(ctx, settings.certFile.c_str()) != 1) {
    return Failure("load certificate " + settings.certFile);
  }
  if (SSL_CTX_use_PrivateKey_file(ctx, settings.keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
    return Failure("load key " + settings.keyFile);
  }
  if (SSL_CTX_check_private_key(ctx) != 1) {
    return Failure(
        fmt::format("key {} does not match certificate {}", settings.keyFile, settings.certFile));
  }
  std::string suites = DefaultCipherSuites(settings.minVersion);
  if (!settings.cipherSuites.empty()) {
    auto list = CipherList(settings.cipherSuites);
    if (!list) return std::move(list).error();
    suites = std::move(*list);
  }
  if (SSL_CTX_set_cipher_list(ctx, suites.c_str()) != 1) return Failure("set cipher suites");
  if (!settings.curvePreferences.empty()) {
    auto list = GroupList(settings.curvePreferences);
    if (!list) return std::move(list).error();
    // The macro casts its argument to char*: a const one fails clang's -Wcast-qual.
    if (SSL_CTX_set1_groups_list(ctx, list->data()) != 1) return Failure("set curves");
  }
  if (auto auth = SetClientAuth(*context, settings); !auth) return std::move(auth).error();
  return context;
}

bool TlsContext::Allows(X509* certificate) const {
  if (allowedSans_.empty()) return true;
  const std::unique_ptr<GENERAL_NAMES, decltype(&GENERAL_NAMES_free)> names(
      static_cast<GENERAL_NAMES*>(
          X509_get_ext_d2i(certificate, NID_subject_alt_name, nullptr, nullptr)),
      &GENERAL_NAMES_free);
  if (!names) return false;
  for (int i = 0; i < sk_GENERAL_NAME_num(names.get()); ++i) {
    const GENERAL_NAME* name = sk_GENERAL_NAME_value(names.get(), i);
    std::string text;
    if (name->type == GEN_DNS || name->type == GEN_EMAIL || name->type == GEN_URI) {
      const ASN1_IA5STRING* value = name->d.ia5;
      text.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)),
                  static_cast<std::size_t>(ASN1_STRING_length(value)));
    } else if (name->type == GEN_IPADD) {
      const ASN1_OCTET_STRING* ip = name->d.iPAddress;
      const int family = ASN1_STRING_length(ip) == 4 ? AF_INET : AF_INET6;
      std::array<char, INET6_ADDRSTRLEN> address{};
      if (ASN1_STRING_length(ip) == 4 || ASN1_STRING_length(ip) == 16) {
        inet_ntop(family, ASN1_STRING_get0_data(ip), address.data(), address.size());
        text = address.data();
      }
    }
    if (!text.empty() &&
        std::find(allowedSans_.begin(), allowedSans_.end(), text) != allowedSans_.end()) {
      return true;
    }
  }
  return false;
}

}  // namespace httpd
