#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/errors/result.h"

// The server-side HTTP vocabulary shared by the server, its router and the handlers.
namespace httpd {

// Header fields of a request or a response. Names compare case-insensitively; the order of
// fields is kept.
class Headers {
 public:
  void Set(std::string_view name, std::string value);  // replaces every field of that name
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);
  [[nodiscard]] std::optional<std::string_view> Get(std::string_view name) const;  // the first
  [[nodiscard]] std::vector<std::string_view> Values(std::string_view name) const;
  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& All() const {
    return fields_;
  }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

struct Request {
  std::string method;
  std::string target;  // the request target as sent
  std::string path;    // the path part of the target
  Headers header;
  std::string remoteAddress;
};

// Writes one response. Headers may change until the status is sent; the status is sent by the
// first WriteHeader or, as 200, by the first Write. A handler that writes nothing sends an empty
// 200. Write fails once the client has gone; the handler should then stop.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  virtual Headers& Header() = 0;
  virtual void WriteHeader(int status) = 0;
  virtual errors::Result<void> Write(std::string_view body) = 0;
  // Keeps what the body was written from alive until the response is complete, so that the
  // client has its answer before that memory is given back. Released at once by default.
  virtual void KeepUntilSent(const std::shared_ptr<const void>& /*resources*/) {}
};

class Handler {
 public:
  virtual ~Handler() = default;
  virtual void ServeHTTP(ResponseWriter& w, const Request& r) = 0;
};

}  // namespace httpd
