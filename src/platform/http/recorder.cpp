/*
 * Keeps the first status and collects the body up to a byte limit.
 */
#include "platform/http/recorder.h"

namespace httpd {

void ResponseRecorder::WriteHeader(int status) {
  if (status_ == 0) status_ = status;
}

errors::Result<void> ResponseRecorder::Write(std::string_view body) {
  WriteHeader(200);
  ++writes_;
  // body_ never outgrows failAfter_, so the subtraction cannot wrap. With limit 5 and 3 bytes
  // held, "abcd" adds "ab" and fails.
  if (body.size() > failAfter_ - body_.size()) {
    body_.append(body.substr(0, failAfter_ - body_.size()));
    return errors::Error("write: broken pipe");
  }
  body_.append(body);
  return {};
}

}  // namespace httpd
