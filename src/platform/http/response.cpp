/*
 * Turns a handler's header fields and body into the bytes of one HTTP/1.x response. WriteHeader
 * fixes the status and takes the framing fields out of the header set, Write gathers body bytes in
 * pending_, and Send passes them to the transport, with the header block in front of the first
 * batch. Finish sends the rest and tells whether the connection can be used again. The first
 * failed send is kept in failure_, and from then on nothing more is sent.
 */
#include "platform/http/response.h"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "platform/http/reply.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "platform/text/trim.h"

namespace httpd {
namespace {

// Bodies up to this size go out in one piece with a Content-Length; beyond it, in chunks of
// about this size.
constexpr std::size_t kHoldBack = 4096;

bool IsTokenChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// HeaderBlock leaves out a field whose name fails this test, so a name with a space, colon or line
// break never reaches the header.
bool IsToken(std::string_view name) {
  return !name.empty() && std::ranges::all_of(name, IsTokenChar);
}

// True when a Connection header value lists the "close" option.
bool ListsClose(std::string_view value) {
  while (!value.empty()) {
    // For "keep-alive, Close" the comma is at 10, so 11 characters go and " Close" remains. That
    // has no comma: find returns npos, the minimum gives the size, and the last element is
    // compared like the others.
    const std::size_t comma = std::min(value.find(','), value.size());
    // Only spaces and tabs surround a list element in a header value.
    const std::string_view option = text::Trim(value.substr(0, comma), " \t");
    if (text::EqualFoldAscii(option, "close")) return true;
    value.remove_prefix(std::min(comma + 1, value.size()));
  }
  return false;
}

// A handler's header value must not end the header line early.
std::string SafeValue(std::string_view value) {
  // Each bad character becomes one space, so the length stays the same and the text after a line
  // break remains part of the value.
  std::string safe(value);
  for (char& c : safe) {
    if (c == '\r' || c == '\n' || c == '\0') c = ' ';
  }
  return safe;
}

}  // namespace

std::string FormatHttpDate(std::chrono::system_clock::time_point time) {
  // Fixed English names keep the result independent of the process locale. The indexes fit struct
  // tm, where Sunday and January are both 0.
  static constexpr std::array<std::string_view, 7> kDays = {"Sun", "Mon", "Tue", "Wed",
                                                            "Thu", "Fri", "Sat"};
  static constexpr std::array<std::string_view, 12> kMonths = {
      "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  std::tm utc{};
  // The reentrant form fills our own struct; connections run on separate threads and may format
  // dates at the same time.
  gmtime_r(&seconds, &utc);
  return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[utc.tm_wday], utc.tm_mday,
                     kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

ConnectionResponse::ConnectionResponse(Transport& transport, const ConnectionTracker& tracker,
                                       Exchange exchange)
    : transport_(transport), tracker_(tracker), exchange_(exchange) {}

Headers& ConnectionResponse::Header() {
  // Once the status is set, callers get a scratch set, so late changes are accepted but have no
  // effect.
  return status_ == 0 ? header_ : ignored_;
}

void ConnectionResponse::WriteHeader(int status) {
  if (status_ != 0) return;  // the status is sent once
  // Informational codes are not final answers, so 100 becomes 500, as does 1000.
  status_ = status >= 200 && status <= 999 ? status : 500;
  bodyAllowed_ = status_ != 204 && status_ != 304;
  // Framing is the server's business: keep a valid declared length, drop the rest.
  if (const auto length = header_.Get("Content-Length")) {
    declaredLength_ = text::ParseUnsigned<std::uint64_t>(*length);
  }
  // HeaderBlock writes these fields itself from the framing in use; left here, they would appear
  // twice or contradict it.
  header_.Del("Content-Length");
  header_.Del("Transfer-Encoding");
  for (const std::string_view value : header_.Values("Connection")) {
    closeAfter_ = closeAfter_ || ListsClose(value);
  }
  header_.Del("Connection");
}

errors::Result<void> ConnectionResponse::Write(std::string_view body) {
  if (status_ == 0) WriteHeader(200);
  if (failure_) return *failure_;
  // Comes before the body check, so an empty write to a 204 or 304 succeeds.
  if (body.empty()) return {};
  if (!bodyAllowed_) {
    return errors::Error("http: request method or response status code does not allow body");
  }
  // The subtraction cannot wrap, because written_ never passes the declared length. With 10
  // declared and 7 written, a body of 4 exceeds the remaining 3 and is refused whole.
  if (declaredLength_ && body.size() > *declaredLength_ - written_) {
    return errors::Error("http: wrote more than the declared Content-Length");
  }
  written_ += body.size();
  pending_.append(body);
  if (pending_.size() < kHoldBack) return {};
  return Send(false);
}

bool ConnectionResponse::Finish() {
  if (status_ == 0) WriteHeader(200);
  // Needed even when nothing is pending: the header may still be unsent, or a chunked body may
  // lack its end mark.
  if (!failure_) (void)Send(true);
  if (failure_) return false;
  // A body shorter than declared leaves the client waiting for bytes that never come.
  const bool shortBody =
      bodyAllowed_ && !exchange_.head && declaredLength_ && written_ < *declaredLength_;
  // keepAlive_ gets its value in HeaderBlock, so it means something only after the first Send.
  return keepAlive_ && !shortBody;
}

errors::Result<void> ConnectionResponse::Send(bool last) {
  std::string head;
  if (!headerSent_) {
    // Framing is chosen once, with the first batch. On the last call the whole body is in hand, so
    // its length is known without a declaration.
    if (!bodyAllowed_ || declaredLength_ || last) {
      framing_ = Framing::kLength;
    } else {
      framing_ = exchange_.version >= 11 ? Framing::kChunked : Framing::kUntilClose;
    }
    head = HeaderBlock(framing_);
    headerSent_ = true;
  }
  std::array<std::string_view, 5> parts;
  std::size_t count = 0;
  if (!head.empty()) parts[count++] = head;
  std::string chunkSize;
  const bool withBody = bodyAllowed_ && !exchange_.head;
  // An empty batch must not become a chunk, since a chunk of size zero marks the end of the body.
  if (withBody && !pending_.empty()) {
    if (framing_ == Framing::kChunked) {
      // Chunk sizes are hexadecimal: 4096 bytes are announced as 1000.
      chunkSize = fmt::format("{:x}\r\n", pending_.size());
      parts[count++] = chunkSize;
      parts[count++] = pending_;
      parts[count++] = "\r\n";
    } else {
      parts[count++] = pending_;
    }
  }
  if (withBody && last && framing_ == Framing::kChunked) parts[count++] = "0\r\n\r\n";
  // The parts are views into head, chunkSize and pending_, so pending_ may be cleared only after
  // this call.
  auto sent = transport_.Write(std::span(parts.data(), count));
  pending_.clear();
  if (!sent) failure_ = sent.error();
  return sent;
}

std::string ConnectionResponse::HeaderBlock(Framing framing) {
  // Decided here because the Connection field below must agree with what Finish later reports.
  keepAlive_ =
      exchange_.keepAlive && !closeAfter_ && !tracker_.Closing() && framing != Framing::kUntilClose;
  std::string block = fmt::format("HTTP/1.{} {:03} {}\r\n", exchange_.version >= 11 ? 1 : 0,
                                  status_, StatusText(status_));
  for (const auto& [name, value] : header_.All()) {
    if (!IsToken(name)) continue;
    block += name;
    block += ": ";
    block += SafeValue(value);
    block += "\r\n";
  }
  if (!header_.Get("Date"))
    block += "Date: " + FormatHttpDate(std::chrono::system_clock::now()) + "\r\n";
  if (framing == Framing::kChunked) {
    block += "Transfer-Encoding: chunked\r\n";
  } else if (framing == Framing::kLength && (declaredLength_ || bodyAllowed_)) {
    // Without a declared length, this framing with a body means that Finish is sending the first
    // and only batch, so pending_ holds the entire body.
    block += fmt::format("Content-Length: {}\r\n", declaredLength_.value_or(pending_.size()));
  }
  // HTTP/1.1 connections persist by default and HTTP/1.0 ones close, so only the departure from
  // each default is written.
  if (exchange_.version >= 11 && !keepAlive_) block += "Connection: close\r\n";
  if (exchange_.version < 11 && keepAlive_) block += "Connection: keep-alive\r\n";
  block += "\r\n";
  return block;
}

}  // namespace httpd
