/*
 * Runs a real Server behind a TlsListener on a loopback port and checks what clients see of it.
 * The suite makes its certificates once; each test adjusts a TlsSettings, passes it to Start, runs
 * curl, openssl s_client or a raw Asio stream against address_, and compares output and exit
 * status. Start serves on a second thread, so TearDown has to shut the server down before it
 * collects that thread's result. The server's reload callback and the tests share reloadErrors_,
 * under mutex_.
 */
#include "platform/http/tls.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <sys/wait.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/http/basic_auth.h"
#include "platform/http/mux.h"
#include "platform/http/server.h"
#include "test_client.h"

// TLS listeners answering real clients (curl, openssl s_client) with certificates made by the
// openssl command for each run.
namespace httpd {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and error together
};

// Runs the command through the shell and collects its output until end of file. The appended
// redirection binds to the last command of a pipeline only, and the status is that command's too.
Outcome Shell(const std::string& command) {
  Outcome outcome;
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return outcome;
  std::array<char, 4096> chunk;
  while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) {
    outcome.output.append(chunk.data(), n);
  }
  const int status = pclose(pipe);
  // A command ended by a signal has no exit code and is given -1, as is one that could not be
  // started, so neither can pass for a success.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

// Two CAs, a server pair for 127.0.0.1 signed by the first, client pairs from each CA.
class Certificates {
 public:
  // The process id in the name keeps test programs running at the same time out of each other's
  // files.
  Certificates() : dir_(fs::temp_directory_path() / fmt::format("tls-test-{}", getpid())) {
    fs::create_directories(dir_);
    MakeCa("ca");
    MakeCa("other-ca");
    Sign("server", "ca", "rsa:2048", "IP:127.0.0.1,DNS:localhost");
    Sign("server-b", "ca", "rsa:2048", "IP:127.0.0.1,DNS:localhost");
    // The key argument goes into the command unquoted, so the shell splits it into the algorithm
    // and its -pkeyopt option.
    Sign("client", "ca", "ec -pkeyopt ec_paramgen_curve:P-256", "DNS:prometheus-1.example");
    // Carries the same SAN as "client" but another issuer, so a refusal can only come from the
    // check of the CA.
    Sign("stranger", "other-ca", "ec -pkeyopt ec_paramgen_curve:P-256", "DNS:prometheus-1.example");
    // The reverse of "stranger": the right issuer with another SAN, which only the list of allowed
    // SANs can refuse.
    Sign("client-elsewhere", "ca", "ec -pkeyopt ec_paramgen_curve:P-256", "DNS:other.example");
  }
  ~Certificates() { fs::remove_all(dir_); }

  [[nodiscard]] std::string Path(std::string_view file) const { return (dir_ / file).string(); }

 private:
  // Makes a self-signed certificate and its key, left unencrypted by -nodes so that no later
  // command stops to ask for a passphrase.
  void MakeCa(const std::string& name) {
    Run(
        fmt::format("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
                    "-days 2 -subj /CN={0} -keyout {1}/{0}.key -out {1}/{0}.crt",
                    name, dir_.string()));
  }
  // With -CA and -CAkey, `openssl req -x509` issues the certificate straight from the CA, with no
  // signing request in between. The CA's files must exist already, so MakeCa comes first.
  void Sign(const std::string& name, const std::string& ca, const std::string& key,
            const std::string& sans) {
    Run(
        fmt::format("openssl req -x509 -newkey {2} -nodes -days 2 -subj /CN={0} "
                    "-CA {3}/{1}.crt -CAkey {3}/{1}.key -addext subjectAltName={4} "
                    "-keyout {3}/{0}.key -out {3}/{0}.crt",
                    name, ca, key, dir_.string(), sans));
  }
  // ASSERT_EQ returns from the function it stands in, which has to be void; a constructor cannot
  // hold it, so the check has a function of its own.
  static void Run(const std::string& command) {
    const Outcome made = Shell(command);
    ASSERT_EQ(made.status, 0) << command << "\n" << made.output;
  }

  fs::path dir_;
};

class TlsTest : public ::testing::Test {
 protected:
  // Key generation is slow, so the tests of the suite share one set of certificates. They only
  // read it; a test that replaces files works on copies.
  static void SetUpTestSuite() { certs_ = new Certificates(); }
  static void TearDownTestSuite() {
    delete certs_;
    certs_ = nullptr;
  }

  // The starting point of the tests: the first server pair and the defaults for everything else,
  // so no client certificate is asked for.
  TlsSettings Settings() const {
    TlsSettings settings;
    settings.certFile = certs_->Path("server.crt");
    settings.keyFile = certs_->Path("server.key");
    return settings;
  }

  // Brings up a server with these settings and leaves its address in address_. userHash_ has to be
  // set before the call, since /private is registered here or not at all. The assertions return
  // from Start only, not from the calling test.
  void Start(const TlsSettings& settings, Limits limits = {}) {
    auto mux = std::make_shared<Mux>();
    ASSERT_TRUE(
        mux->HandleFunc("/", [](ResponseWriter& w, const Request&) { (void)w.Write("hello"); }));
    // A body of many writes, chunked: 2000 lines of 500 bytes.
    ASSERT_TRUE(mux->HandleFunc("/big", [](ResponseWriter& w, const Request&) {
      for (int i = 0; i < 2000; ++i) {
        // The number is padded with zeros to 499 characters and the newline makes 500. A failed
        // write ends the handler, as there is no one left to write to.
        if (!w.Write(fmt::format("{:0>499}\n", i))) return;
      }
    }));
    if (!userHash_.empty()) {
      ASSERT_TRUE(mux->Handle(
          "/private",
          std::make_shared<Chain>(
              std::vector<Middleware>{BasicAuth::New(
                  std::map<std::string, std::string>{{"prometheus", userHash_}}, nullptr, 1)},
              std::make_shared<FunctionHandler>(
                  [](ResponseWriter& w, const Request&) { (void)w.Write("secret"); }))));
    }
    auto listener = TlsListener::Create(settings, {.reloadFailed =
                                                       [this](const errors::Error& e) {
                                                         // The callback may run on a thread of the server
                                                         // while the test reads the list, hence the lock.
                                                         const std::lock_guard lock(mutex_);
                                                         reloadErrors_.push_back(e.Text());
                                                       },
                                                   .handshakeFailed = {}});
    ASSERT_TRUE(listener) << listener.error().Text();
    // Port 0 lets the system choose a free port, so the address can be asked for only after
    // Listen.
    server_ = std::make_unique<Server>("127.0.0.1:0", mux, std::move(*listener), limits);
    ASSERT_TRUE(server_->Listen());
    address_ = server_->BoundAddress();
    // Serve runs on a thread of its own, which leaves the test free to act as the client.
    serving_ = std::async(std::launch::async, [this] { return server_->Serve(); });
  }

  void TearDown() override {
    // Nothing to stop when a test never called Start, or has already stopped and reset its server.
    if (!server_) return;
    // Shutdown comes before the future is read: get() waits for Serve to return.
    EXPECT_TRUE(server_->Shutdown(std::chrono::steady_clock::now() + std::chrono::seconds(30)));
    (void)serving_.get();
  }

  // curl against the server; `options` may name files of the certificate directory as {dir}.
  Outcome Curl(std::string_view options, std::string_view path = "/") const {
    // Options pass through a format call of their own to fill in {dir}, so a literal brace in them
    // must be doubled: "%{{http_code}}" reaches curl as "%{http_code}". The result goes into the
    // outer command as an argument and is not formatted again.
    return Shell(fmt::format(
        "curl -sS --max-time 20 --cacert {}/ca.crt {} https://{}{}", certs_->Path(""),
        fmt::format(fmt::runtime(options), fmt::arg("dir", certs_->Path(""))), address_, path));
  }

  // Standard input ends right after the request; -ign_eof keeps s_client reading until the server
  // closes, which it does after answering an HTTP/1.0 request. The options are inserted as they
  // are, so {dir} is not replaced here, unlike in Curl.
  Outcome SClient(std::string_view options) const {
    return Shell(
        fmt::format("printf 'GET / HTTP/1.0\\r\\n\\r\\n' | timeout 20 openssl s_client -connect {} "
                    "-CAfile {}/ca.crt -ign_eof {}",
                    address_, certs_->Path(""), options));
  }

  // Static because SetUpTestSuite runs before any test object exists, while gtest makes a new
  // fixture object for each test.
  static Certificates* certs_;
  std::unique_ptr<Server> server_;
  std::string address_;
  std::future<errors::Result<void>> serving_;
  std::string userHash_;  // when set, /private asks for user prometheus with this hash
  // Guards reloadErrors_.
  std::mutex mutex_;
  std::vector<std::string> reloadErrors_;
};

Certificates* TlsTest::certs_ = nullptr;

struct ClientCase {
  std::string name;
  std::function<void(TlsSettings&)> setUp;
  bool useCurl;         // else openssl s_client
  std::string options;  // of the client; {dir} is the certificate directory
  bool served;          // the client got "hello"
  std::string shows;    // a text the client prints
};

// Each case gets a server of its own. The refused cases also name the text of the TLS alert, so a
// client that fails for another reason, such as a bad option, does not count as refused.
TEST_F(TlsTest, ClientsAreServedOrRefusedAsTheSettingsSay) {
  const auto requireVerified = [this](TlsSettings& s) {
    s.clientAuth = ClientAuth::kRequireAndVerify;
    s.clientCaFile = certs_->Path("ca.crt");
  };
  const std::string clientCert = "--cert {dir}/client.crt --key {dir}/client.key";
  const std::string strangerCert = "--cert {dir}/stranger.crt --key {dir}/stranger.key";
  const ClientCase cases[] = {
      {"no client certificate asked", [](TlsSettings&) {}, true, "", true, "hello"},
      {"required certificate missing", requireVerified, true, "", false, "certificate required"},
      {"certificate of another CA", requireVerified, true, strangerCert, false, "unknown ca"},
      {"certificate of the client CA", requireVerified, true, clientCert, true, "hello"},
      {"allowed SAN",
       [&](TlsSettings& s) {
         // Sets the CA file and the verifying mode first; the SAN list then narrows which of the
         // verified certificates are accepted.
         requireVerified(s);
         s.clientAllowedSans = {"prometheus-1.example"};
       },
       true, clientCert, true, "hello"},
      {"SAN not allowed",
       [&](TlsSettings& s) {
         requireVerified(s);
         s.clientAllowedSans = {"prometheus-1.example"};
       },
       true, "--cert {dir}/client-elsewhere.crt --key {dir}/client-elsewhere.key", false,
       "alert bad certificate"},
      {"requested, none sent", [](TlsSettings& s) { s.clientAuth = ClientAuth::kRequest; }, true,
       "", true, "hello"},
      {"any certificate required, a stranger's taken",
       [](TlsSettings& s) { s.clientAuth = ClientAuth::kRequireAny; }, true, strangerCert, true,
       "hello"},
      {"any certificate required, none sent",
       [](TlsSettings& s) { s.clientAuth = ClientAuth::kRequireAny; }, true, "", false,
       "certificate required"},
      {"verified if given, none sent",
       [&](TlsSettings& s) {
         requireVerified(s);
         // Has to follow requireVerified, which sets kRequireAndVerify: this replaces the mode and
         // keeps the CA file.
         s.clientAuth = ClientAuth::kVerifyIfGiven;
       },
       true, "", true, "hello"},
      {"verified if given, a stranger's refused",
       [&](TlsSettings& s) {
         // As above, only the CA file of requireVerified remains in effect. The client could have
         // connected with no certificate, but one that is sent must verify.
         requireVerified(s);
         s.clientAuth = ClientAuth::kVerifyIfGiven;
       },
       true, strangerCert, false, "unknown ca"},
      {"TLS 1.1 under a minimum of 1.2", [](TlsSettings&) {}, false,
       "-tls1_1 -cipher DEFAULT@SECLEVEL=0", false, "protocol version"},
      // TLS 1.1 knows no AES-GCM: the defaults add ECDHE with AES-CBC for it.
      {"TLS 1.1 with a minimum of 1.0", [](TlsSettings& s) { s.minVersion = TlsVersion::kTls10; },
       false, "-tls1_1 -cipher DEFAULT@SECLEVEL=0", true, "Protocol  : TLSv1.1"},
      {"TLS 1.2 under a minimum of 1.3", [](TlsSettings& s) { s.minVersion = TlsVersion::kTls13; },
       false, "-tls1_2", false, "protocol version"},
      // Without a list, only forward-secret suites: an RSA key exchange is refused.
      {"no forward secrecy, by default", [](TlsSettings&) {}, false, "-tls1_2 -cipher AES128-SHA",
       false, "handshake failure"},
      {"no forward secrecy with AES-GCM, by default", [](TlsSettings&) {}, false,
       "-tls1_2 -cipher AES256-GCM-SHA384", false, "handshake failure"},
      {"ECDHE with ChaCha20, by default", [](TlsSettings&) {}, false,
       "-tls1_2 -cipher ECDHE-RSA-CHACHA20-POLY1305", true,
       "Cipher is ECDHE-RSA-CHACHA20-POLY1305"},
      {"a suite without forward secrecy when listed",
       [](TlsSettings& s) { s.cipherSuites = {"TLS_RSA_WITH_AES_128_CBC_SHA"}; }, false,
       "-tls1_2 -cipher AES128-SHA", true, "Cipher is AES128-SHA"},
      {"the chosen suite",
       [](TlsSettings& s) { s.cipherSuites = {"TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"}; }, false,
       "-tls1_2", true, "Cipher is ECDHE-RSA-AES256-GCM-SHA384"},
      {"a suite not chosen",
       [](TlsSettings& s) { s.cipherSuites = {"TLS_ECDHE_RSA_WITH_AES_256_GCM_SHA384"}; }, false,
       "-tls1_2 -cipher ECDHE-RSA-AES128-GCM-SHA256", false, "handshake failure"},
      {"TLS 1.3 above the maximum of 1.2",
       [](TlsSettings& s) { s.maxVersion = TlsVersion::kTls12; }, false, "", true,
       "Protocol  : TLSv1.2"},
      {"the chosen curve", [](TlsSettings& s) { s.curvePreferences = {"CurveP384"}; }, false,
       "-groups P-384", true, "Server Temp Key: ECDH, secp384r1"},
      {"a curve not chosen", [](TlsSettings& s) { s.curvePreferences = {"CurveP384"}; }, false,
       "-groups X25519", false, "handshake failure"},
  };
  for (const ClientCase& c : cases) {
    SCOPED_TRACE(c.name);
    TlsSettings settings = Settings();
    c.setUp(settings);
    Start(settings);
    const Outcome got = c.useCurl ? Curl(c.options) : SClient(c.options);
    EXPECT_THAT(got.output, HasSubstr(c.shows));
    // `shows` may be only a line about the protocol or the cipher, so "hello" is checked
    // separately: it proves that a request was answered after the handshake.
    if (c.served) {
      EXPECT_EQ(got.status, 0) << got.output;
      EXPECT_THAT(got.output, HasSubstr("hello"));
    } else {
      EXPECT_NE(got.status, 0) << got.output;
      EXPECT_THAT(got.output, Not(HasSubstr("hello")));
    }
    // gtest calls TearDown once, after the whole test, so each case stops its server by hand
    // before Start replaces it. The reset makes gtest's own call return early.
    TearDown();
    server_.reset();
  }
}

// Keep-alive over TLS: two requests on one connection, and a long chunked body intact.
TEST_F(TlsTest, KeepsTheConnectionAndStreamsLongBodies) {
  Start(Settings());
  const std::string url = "https://" + address_ + "/";
  // curl writes the -w text after each transfer with the number of connections it opened for it: 1
  // for the first URL, 0 for the second, which shows that the connection was reused.
  const Outcome twice = Shell(fmt::format("curl -sS --cacert {} -w ' %{{num_connects}}\\n' {} {}",
                                          certs_->Path("ca.crt"), url, url));
  EXPECT_EQ(twice.output, "hello 1\nhello 0\n");
  const Outcome body = Curl("", "/big");
  // 2000 lines of 500 bytes make 1,000,000. This is an ASSERT because substr below throws when its
  // start lies past the end of a short body.
  ASSERT_EQ(body.output.size(), 2000U * 500U);
  EXPECT_EQ(body.output.substr(499 * 500, 500), fmt::format("{:0>499}\n", 499));
  EXPECT_EQ(body.output.substr(1999 * 500), fmt::format("{:0>499}\n", 1999));
}

// Clients that finish their handshake and stop in the middle of a request hold no more than idle
// ones: with the server full, one of them is closed to make room for a client that asks.
TEST_F(TlsTest, ClientsStoppingMidRequestMakeRoomForOthers) {
  namespace net = boost::asio;
  namespace ssl = boost::asio::ssl;
  // Three stalled clients fill the server exactly; curl will be the fourth connection.
  Start(Settings(), Limits{.timeouts = {}, .maxConnections = 3});
  net::io_context io;
  ssl::context context(ssl::context::tls_client);
  const net::ip::tcp::endpoint server(net::ip::make_address("127.0.0.1"),
                                      testing::PortOf(address_));
  // Holds the streams beyond the loop: a destroyed stream would close its socket and free a place
  // by itself.
  std::vector<std::unique_ptr<ssl::stream<net::ip::tcp::socket>>> stalled;
  for (int i = 0; i < 3; ++i) {
    auto& client =
        *stalled.emplace_back(std::make_unique<ssl::stream<net::ip::tcp::socket>>(io, context));
    client.next_layer().connect(server);
    client.handshake(ssl::stream_base::client);
    // The server answers 100 Continue once it has read the head, then waits for the body.
    net::write(client,
               net::buffer(std::string_view("POST / HTTP/1.1\r\nHost: x\r\nExpect: 100-continue\r\n"
                                            "Content-Length: 10\r\n\r\n")));
    // The interim response is 25 bytes long: 21 for the status line and 4 for the two line ends.
    // Reading exactly that many returns as soon as it is complete, and proves that the server has
    // read the head. The 10 bytes of body are never sent.
    std::string interim(25, '\0');
    net::read(client, net::buffer(interim));
    ASSERT_EQ(interim, "HTTP/1.1 100 Continue\r\n\r\n");
  }
  const Outcome asked = Curl("");
  EXPECT_EQ(asked.status, 0) << asked.output;
  EXPECT_EQ(asked.output, "hello");
  int closed = 0;
  for (const auto& client : stalled) {
    // A connection still open has nothing to read and would block forever; in non-blocking mode it
    // reports would_block instead.
    client->next_layer().non_blocking(true);
    char byte = 0;
    boost::system::error_code ec;
    client->read_some(net::buffer(&byte, 1), ec);
    // Any other error means that the server ended the connection, whether by a clean close, a cut
    // stream or a reset.
    closed += ec && ec != net::error::would_block;
  }
  // Exactly one: room is made for the client that asks, and the other stalled clients are left
  // alone.
  EXPECT_EQ(closed, 1);
}

// Basic authentication through TLS, with a hash made by htpasswd, as curl sends credentials.
TEST_F(TlsTest, PasswordsAreCheckedInsideTls) {
  const Outcome made = Shell("htpasswd -nbBC 5 prometheus 'good password'");
  ASSERT_EQ(made.status, 0) << made.output;
  // htpasswd -n prints "prometheus:" and the hash. A bcrypt hash contains no colon, so all that
  // follows the first one is the hash, and the next line drops the line ends after it.
  userHash_ = made.output.substr(made.output.find(':') + 1);
  userHash_.erase(userHash_.find_last_not_of("\r\n") + 1);
  Start(Settings());
  struct Case {
    std::string credentials;
    std::string shows;
  };
  // The expected text is the body, then a space, the status code, a space and the start of the
  // WWW-Authenticate header. A granted request has no such header, so its text ends in the space.
  const Case cases[] = {
      {"-u 'prometheus:good password'", "secret 200 "},
      {"-u 'prometheus:good password'", "secret 200 "},  // remembered: the same answer
      {"-u 'prometheus:bad password'", "Unauthorized\n 401 Basic"},
      {"-u 'nobody:good password'", "Unauthorized\n 401 Basic"},
      {"", "Unauthorized\n 401 Basic"},
  };
  for (const Case& c : cases) {
    const Outcome got =
        Curl(c.credentials + " -w ' %{{http_code}} %header{{www-authenticate}}'", "/private");
    // Without -f, curl exits with 0 on a 401 as well; this checks the transfer, and the text below
    // tells granted from refused.
    EXPECT_EQ(got.status, 0) << got.output;
    EXPECT_EQ(got.output, c.shows) << c.credentials;
  }
}

// A certificate rotated on disk is served from the next handshake; a broken one is reported
// and the last good pair stays.
TEST_F(TlsTest, RotatedCertificateIsPickedUpWithoutRestart) {
  const fs::path live = fs::temp_directory_path() / fmt::format("tls-live-{}", getpid());
  fs::create_directories(live);
  // Copies each file under another name and renames it into place. A rename within one directory
  // is atomic, so the server finds the old file or the new one, never half of one. No client of
  // this test connects between the key and the certificate.
  const auto install = [&](const std::string& pair) {
    for (const char* ext : {".key", ".crt"}) {
      fs::copy_file(certs_->Path(pair + ext), live / ("next" + std::string(ext)),
                    fs::copy_options::overwrite_existing);
      fs::rename(live / ("next" + std::string(ext)), live / ("tls" + std::string(ext)));
    }
  };
  install("server");
  TlsSettings settings = Settings();
  settings.certFile = (live / "tls.crt").string();
  settings.keyFile = (live / "tls.key").string();
  Start(settings);
  // The newline is part of the check: without it, "server" would match "server-b" as well.
  EXPECT_THAT(SClient("").output, HasSubstr("subject=CN = server\n"));

  install("server-b");
  EXPECT_THAT(SClient("").output, HasSubstr("subject=CN = server-b\n"));

  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before the rename.
  std::ofstream(live / "next.crt") << "-----BEGIN CERTIFICATE-----\nbroken\n";
  fs::rename(live / "next.crt", live / "tls.crt");
  const Outcome after = SClient("");
  EXPECT_THAT(after.output, HasSubstr("subject=CN = server-b\n"));
  EXPECT_THAT(after.output, HasSubstr("hello"));
  {
    const std::lock_guard lock(mutex_);
    // One client connected after the broken file appeared, and the failure is reported once.
    ASSERT_EQ(reloadErrors_.size(), 1U);
    EXPECT_THAT(reloadErrors_[0], HasSubstr("load certificate " + settings.certFile));
  }
  fs::remove_all(live);
}

// No server is started: TlsListener::Create itself has to return the error, with a text that names
// the setting at fault.
TEST_F(TlsTest, SettingsThatCannotWorkAreRefusedAtStart) {
  struct Case {
    std::function<void(TlsSettings&)> setUp;
    std::string error;
  };
  const Case cases[] = {
      {[](TlsSettings& s) { s.certFile += ".missing"; }, "load certificate"},
      {[this](TlsSettings& s) { s.keyFile = certs_->Path("client.key"); },
       "does not match certificate"},
      {[](TlsSettings& s) { s.cipherSuites = {"TLS_RSA_WITH_RC5"}; },
       "unknown cipher suite TLS_RSA_WITH_RC5"},
      {[](TlsSettings& s) { s.cipherSuites = {"TLS_AES_128_GCM_SHA256"}; },
       "TLS_AES_128_GCM_SHA256 is a TLS 1.3 suite"},
      {[](TlsSettings& s) { s.curvePreferences = {"CurveP224"}; }, "unknown curve CurveP224"},
      {[this](TlsSettings& s) {
         s.clientAuth = ClientAuth::kRequireAndVerify;
         s.clientCaFile = certs_->Path("missing-ca.crt");
       },
       "load client CA file"},
  };
  for (const Case& c : cases) {
    TlsSettings settings = Settings();
    c.setUp(settings);
    // The second argument leaves both callbacks empty; these errors come back as the result, not
    // through reloadFailed.
    const auto listener = TlsListener::Create(settings, {});
    ASSERT_FALSE(listener) << c.error;
    EXPECT_THAT(listener.error().Text(), HasSubstr(c.error));
  }
}

}  // namespace
}  // namespace httpd
