#pragma once

#include <optional>
#include <string>
#include <vector>

namespace httpd {

// Whether and how a TLS listener asks clients for a certificate.
enum class ClientAuth {
  kNone,              // never asks
  kRequest,           // asks; takes any answer, a certificate or none, without checking it
  kRequireAny,        // needs a certificate, does not check it
  kVerifyIfGiven,     // checks a certificate when one is sent
  kRequireAndVerify,  // needs a certificate that the client CAs signed
};

enum class TlsVersion { kTls10, kTls11, kTls12, kTls13 };

// What a TLS listener serves and accepts. File paths are absolute or relative to the working
// directory.
struct TlsSettings {
  std::string certFile;  // PEM, the certificate first, then its chain
  std::string keyFile;
  ClientAuth clientAuth = ClientAuth::kNone;
  // PEM bundle of the CAs that sign client certificates; the system's store when empty.
  std::string clientCaFile;
  // When not empty, a verified client certificate must name one of these (DNS name, IP
  // address, e-mail address or URI).
  std::vector<std::string> clientAllowedSans;
  TlsVersion minVersion = TlsVersion::kTls12;
  std::optional<TlsVersion> maxVersion;
  // IANA names ("TLS_ECDHE_RSA_WITH_AES_128_GCM_SHA256"); TLS 1.2 and older only. Empty:
  // forward-secret suites only (ECDHE with AES-GCM or ChaCha20-Poly1305; with AES-CBC too when
  // TLS 1.0 or 1.1 is allowed).
  std::vector<std::string> cipherSuites;
  // "CurveP256", "CurveP384", "CurveP521", "X25519"; empty: the library's defaults.
  std::vector<std::string> curvePreferences;
  bool preferServerCipherSuites = true;
};

}  // namespace httpd
