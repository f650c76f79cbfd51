/*
 * Drives ConnectionResponse without a network and compares the exact bytes it sends. A test sets
 * headers, writes the body and calls Finish, whose result tells whether the connection can serve
 * another request. CapturingTransport joins what was sent into one string and can be told to fail,
 * while FixedTracker stands in for the server's bookkeeping and can report that it is closing.
 * Output is examined after Finish, since a short answer is held back until its length is known.
 */
#include "platform/http/response.h"

#include <memory>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace httpd {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Collects what the response sends; can fail from a given write on.
class CapturingTransport final : public Transport {
 public:
  // No test here supplies input, so a read yields zero bytes.
  errors::Result<std::size_t> Read(std::span<char>) override { return 0; }
  errors::Result<void> Write(std::span<const std::string_view> parts) override {
    // The counter also advances on failing calls, so once it reaches failFrom the later writes
    // fail too. With failFrom at 0 the very first write fails; the default of SIZE_MAX leaves
    // writing unhindered.
    if (writes_++ >= failFrom) return errors::Error("write: broken pipe");
    for (const std::string_view part : parts) sent += part;
    return {};
  }
  std::string sent;
  std::size_t failFrom = SIZE_MAX;

 private:
  // Counts calls, not bytes or parts.
  std::size_t writes_ = 0;
};

// Agrees to each change of state, so the tracker does not cut a response short; `closing` is the
// one thing a test varies.
class FixedTracker final : public ConnectionTracker {
 public:
  bool Idle() override { return true; }
  bool Reading() override { return true; }
  bool Active() override { return true; }
  void WriteBlocked(bool /*blocked*/) override {}
  bool Closing() const override { return closing; }
  bool closing = false;
};

struct FramingCase {
  std::string_view name;
  // A default Exchange acts as an HTTP/1.1 request that is not HEAD and permits keep-alive; the
  // cases override just what they need.
  Exchange exchange;
  std::string declaredLength;  // empty: none
  std::vector<std::string> writes;
  std::vector<std::string_view> headerLines;  // expected in the header block
  std::vector<std::string_view> absentLines;
  std::string body;  // exactly what follows the header block
  // The expected result of Finish.
  bool keepAlive;
};

TEST(ConnectionResponseTest, ChoosesFramingFromWhatTheHandlerWrote) {
  // Too long to be held back, so the header block must leave before the total length is known. In
  // a chunk its size line reads 1388, which is 5000 in hexadecimal.
  const std::string big(5000, 'b');
  // Keep-alive depends on whether the client can tell where the body ends. "declared but short"
  // promises 10 bytes and sends 3, so the client would take the next answer's first 7 bytes as
  // body, and the connection must close. "http/1.0 streamed" has neither length nor chunks, so the
  // close itself marks the end. HEAD answers keep their framing headers but drop the body.
  const FramingCase cases[] = {
      {"nothing", {}, "", {}, {"Content-Length: 0"}, {"Transfer-Encoding"}, "", true},
      {"small writes",
       {},
       "",
       {"ab", "cd"},
       {"Content-Length: 4"},
       {"Transfer-Encoding"},
       "abcd",
       true},
      {"streamed",
       {},
       "",
       {big, "end"},
       {"Transfer-Encoding: chunked"},
       {"Content-Length"},
       "1388\r\n" + big + "\r\n3\r\nend\r\n0\r\n\r\n",
       true},
      {"declared",
       {},
       "5003",
       {big, "end"},
       {"Content-Length: 5003"},
       {"Transfer-Encoding"},
       big + "end",
       true},
      {"declared but short", {}, "10", {"abc"}, {"Content-Length: 10"}, {}, "abc", false},
      {"head small", {.head = true}, "", {"abcd"}, {"Content-Length: 4"}, {}, "", true},
      {"head streamed",
       {.head = true},
       "",
       {big, "x"},
       {"Transfer-Encoding: chunked"},
       {},
       "",
       true},
      {"http/1.0 streamed",
       {.version = 10},
       "",
       {big, "x"},
       {},
       {"Transfer-Encoding", "Content-Length"},
       big + "x",
       false},
      {"http/1.0 keep-alive",
       {.version = 10},
       "",
       {"x"},
       {"Connection: keep-alive"},
       {},
       "x",
       true},
      {"http/1.0 no keep-alive",
       {.version = 10, .keepAlive = false},
       "",
       {"x"},
       {},
       {"Connection"},
       "x",
       false},
      {"client asked close",
       {.keepAlive = false},
       "",
       {"x"},
       {"Connection: close"},
       {},
       "x",
       false},
  };
  for (const FramingCase& c : cases) {
    CapturingTransport transport;
    FixedTracker tracker;
    ConnectionResponse response(transport, tracker, c.exchange);
    if (!c.declaredLength.empty()) response.Header().Set("Content-Length", c.declaredLength);
    // Writes for a HEAD request must succeed too, although their bytes are not sent.
    for (const std::string& write : c.writes) EXPECT_TRUE(response.Write(write)) << c.name;
    EXPECT_EQ(response.Finish(), c.keepAlive) << c.name;

    const std::size_t end = transport.sent.find("\r\n\r\n");
    ASSERT_NE(end, std::string::npos) << c.name;
    // Keeps the line end of the last header, so that each header line, the last included, has
    // "\r\n" on both sides for the matches below.
    const std::string head = transport.sent.substr(0, end + 2);
    EXPECT_THAT(
        head, StartsWith(c.exchange.version == 10 ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.1 200 OK\r\n"))
        << c.name;
    for (const std::string_view line : c.headerLines) {
      EXPECT_THAT(head, HasSubstr("\r\n" + std::string(line) + "\r\n")) << c.name;
    }
    // Matched by the start of a line, so a header counts as present whatever its value.
    for (const std::string_view line : c.absentLines) {
      EXPECT_THAT(head, Not(HasSubstr("\r\n" + std::string(line)))) << c.name;
    }
    EXPECT_EQ(transport.sent.substr(end + 4), c.body) << c.name;
  }
}

// A large scrape's memory is given back after the client has the whole answer, the end of the
// chunked body included, and not while the response is still being written.
TEST(ConnectionResponseTest, KeepsWhatTheBodyCameFromUntilTheAnswerIsComplete) {
  CapturingTransport transport;
  FixedTracker tracker;
  // Stays empty until the deleter runs, then holds a copy of what had been sent at that moment.
  std::optional<std::string> sentWhenReleased;
  {
    ConnectionResponse response(transport, tracker, {});
    // The pointer is just a non-null value to own; its deleter frees nothing and records the
    // moment of release. The temporary is handed over, so the test keeps no reference that would
    // delay it.
    response.KeepUntilSent(std::shared_ptr<const void>(
        &transport, [&](const void*) { sentWhenReleased = transport.sent; }));
    ASSERT_TRUE(response.Write(std::string(5000, 'b')));
    ASSERT_TRUE(response.Finish());
    // Finish does not release it; the end of the response's scope does.
    EXPECT_FALSE(sentWhenReleased.has_value());
  }
  ASSERT_TRUE(sentWhenReleased.has_value());
  EXPECT_THAT(*sentWhenReleased, EndsWith("\r\n0\r\n\r\n"));
}

TEST(ConnectionResponseTest, ServerClosingAnnouncesTheClose) {
  CapturingTransport transport;
  FixedTracker tracker;
  // The exchange itself would permit keep-alive, so the close can come from the tracker alone.
  tracker.closing = true;
  ConnectionResponse response(transport, tracker, {});
  EXPECT_FALSE(response.Finish());
  EXPECT_THAT(transport.sent, HasSubstr("\r\nConnection: close\r\n"));
}

// The carriage return and the line feed in X-Injected become one space each, so the text stays
// within one header line. The name with a space and the handler's Transfer-Encoding are dropped,
// and "twelve" gives way to the real length of 4. The handler's own Date is kept, which also makes
// the whole output fixed and comparable.
TEST(ConnectionResponseTest, HandlerHeadersCannotBreakTheFraming) {
  CapturingTransport transport;
  FixedTracker tracker;
  ConnectionResponse response(transport, tracker, {});
  response.Header().Set("X-Injected", "a\r\nSet-Cookie: evil");
  response.Header().Set("Bad Name", "v");
  response.Header().Set("Transfer-Encoding", "gzip");
  response.Header().Set("Content-Length", "twelve");
  response.Header().Set("Date", "Thu, 01 Jan 1970 00:00:00 GMT");
  ASSERT_TRUE(response.Write("body"));
  EXPECT_TRUE(response.Finish());
  EXPECT_EQ(transport.sent,
            "HTTP/1.1 200 OK\r\n"
            "X-Injected: a  Set-Cookie: evil\r\n"
            "Date: Thu, 01 Jan 1970 00:00:00 GMT\r\n"
            "Content-Length: 4\r\n"
            "\r\n"
            "body");
}

TEST(ConnectionResponseTest, HandlerAskingForCloseGetsIt) {
  CapturingTransport transport;
  FixedTracker tracker;
  ConnectionResponse response(transport, tracker, {});
  // The value is read as a list without regard to case, and close wins over keep-alive.
  response.Header().Set("Connection", "keep-alive, Close");
  EXPECT_FALSE(response.Finish());
  EXPECT_THAT(transport.sent, HasSubstr("\r\nConnection: close\r\n"));
}

TEST(ConnectionResponseTest, WritesThatCannotBeSentFail) {
  FixedTracker tracker;
  {
    CapturingTransport transport;
    ConnectionResponse response(transport, tracker, {});
    // A 204 has no body, so the write is refused; nothing wrong went out, and the connection stays
    // usable.
    response.WriteHeader(204);
    EXPECT_FALSE(response.Write("x"));
    EXPECT_TRUE(response.Finish());
    EXPECT_THAT(transport.sent, StartsWith("HTTP/1.1 204 No Content\r\n"));
    EXPECT_THAT(transport.sent, Not(HasSubstr("Content-Length")));
    EXPECT_THAT(transport.sent, EndsWith("\r\n\r\n"));
  }
  {
    CapturingTransport transport;
    ConnectionResponse response(transport, tracker, {});
    // After "ab" one byte is left. "cd" is refused whole, not cut to "c", so the following "c"
    // still fits and completes the declared 3 bytes.
    response.Header().Set("Content-Length", "3");
    EXPECT_TRUE(response.Write("ab"));
    EXPECT_FALSE(response.Write("cd"));
    EXPECT_TRUE(response.Write("c"));
    EXPECT_TRUE(response.Finish());
    EXPECT_THAT(transport.sent, EndsWith("\r\n\r\nabc"));
  }
  {
    CapturingTransport transport;
    transport.failFrom = 0;
    ConnectionResponse response(transport, tracker, {});
    // A body this long reaches the transport within Write, so the failure shows here and not first
    // in Finish. It then sticks for the calls that follow.
    EXPECT_FALSE(response.Write(std::string(5000, 'x')));
    EXPECT_FALSE(response.Write("y"));
    EXPECT_FALSE(response.Finish());
  }
}

TEST(ConnectionResponseTest, InvalidStatusIsAnsweredAs500AndTheFirstStatusStays) {
  FixedTracker tracker;
  for (const int status : {0, 99, 100, 1000, -1}) {
    CapturingTransport transport;
    ConnectionResponse response(transport, tracker, {});
    response.WriteHeader(status);
    // Must be ignored: the invalid status has already been settled as 500.
    response.WriteHeader(200);
    (void)response.Finish();
    EXPECT_THAT(transport.sent, StartsWith("HTTP/1.1 500 Internal Server Error\r\n")) << status;
  }
}

TEST(ConnectionResponseTest, DateHasTheHttpForm) {
  EXPECT_EQ(FormatHttpDate(std::chrono::system_clock::from_time_t(1136214245)),
            "Mon, 02 Jan 2006 15:04:05 GMT");
  // Midnight on a leap day in a century year, which a calendar without the rule for years
  // divisible by 400 would get wrong.
  EXPECT_EQ(FormatHttpDate(std::chrono::system_clock::from_time_t(951782400)),
            "Tue, 29 Feb 2000 00:00:00 GMT");
}

}  // namespace
}  // namespace httpd
