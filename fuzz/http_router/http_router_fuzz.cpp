// Arbitrary request targets through target parsing, path cleaning and the router.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/http/mux.h"
#include "platform/http/recorder.h"
#include "platform/http/url.h"

namespace {

std::shared_ptr<httpd::Mux> Routes() {
  auto mux = std::make_shared<httpd::Mux>();
  for (const char* pattern :
       {"/", "/healthz", "/metrics", "/tree/", "/tree/deep/", "/favicon.ico"}) {
    (void)mux->HandleFunc(
        pattern, [](httpd::ResponseWriter& w, const httpd::Request& r) { (void)w.Write(r.path); });
  }
  return mux;
}

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const auto mux = Routes();
  const std::string input(reinterpret_cast<const char*>(data), size);

  // Cleaning is idempotent, and an escaped path parses back to itself.
  const std::string clean = httpd::CleanPath(input);
  Check(httpd::CleanPath(clean) == clean);
  const auto reparsed = httpd::ParseTarget(httpd::EscapePath(clean));
  Check(reparsed && reparsed->path == clean);

  // The server's request parser lets no blank or control character into a target.
  for (const char c : input) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return 0;
  }
  const auto target = httpd::ParseTarget(input);
  if (!target) return 0;
  const httpd::Request request{.method = "GET",
                               .target = input,
                               .path = target->path,
                               .header = {},
                               .remoteAddress = "127.0.0.1:1"};
  httpd::ResponseRecorder recorder;
  mux->ServeHTTP(recorder, request);
  if (recorder.Status() == 301) {
    // A redirect names a clean path and holds nothing that could end its header line.
    const auto location = recorder.SentHeader().Get("Location");
    Check(location.has_value());
    for (const char c : *location) Check(static_cast<unsigned char>(c) > ' ' && c != 0x7f);
    const auto next = httpd::ParseTarget(*location);
    Check(next && httpd::CleanPath(next->path) == next->path);
  }
  return 0;
}
