/*
 * Checks how a JSON status document is decoded into DrbdStatus records, and which error text a
 * refused document gives. Both tests are driven by tables: the JSON of a row goes through
 * parseDrbdStatus, and the outcome is reduced to text, by Dump for a success and by the error's
 * Text() for a failure. Since a success row compares nothing but the dumped string, a new field is
 * checked there only once Dump writes it too.
 */
#include "internal/metrics/collectors/drbd/status.h"

#include <string>
#include <vector>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace morvane::drbd {
namespace {

using ::testing::StartsWith;

// Every decoded field in one line per resource, so a table row can show a whole document:
// "name role | dev volume written read al bm upper lower quorum disk | conn id role | peer ...".
std::string Dump(const std::vector<DrbdStatus>& resources) {
  // Empty strings still get their separators, so gaps in an expected text carry meaning: a
  // resource with neither name nor role gives " \n", and a device without a disk state ends in
  // "false ".
  std::string text;
  for (const auto& r : resources) {
    text += fmt::format("{} {}", r.Name, r.Role);
    for (const auto& d : r.Devices) {
      text += fmt::format(" | dev {} {} {} {} {} {} {} {} {}", d.Volume, d.Written, d.Read,
                          d.AlWrites, d.BmWrites, d.UpPending, d.LoPending, d.Quorum, d.DiskState);
    }
    for (const auto& c : r.Connections) {
      text += fmt::format(" | conn {} {}", c.PeerNodeID, c.PeerRole);
      // Peer devices are written right after their own connection, so with several connections the
      // position of a peer part tells which one owns it.
      for (const auto& p : c.PeerDevices) {
        text += fmt::format(" | peer {} {} {} {} {} {} {}", p.Volume, p.Received, p.Sent, p.Pending,
                            p.Unacked, p.PeerDiskState, p.PercentInSync);
      }
    }
    // The newline ends a resource even when nothing else was read, which keeps "[]" (empty text)
    // apart from "[null]" (one zero resource).
    text += "\n";
  }
  return text;
}

// The name can be a view because the rows give it string literals, which outlive the table.
struct DecodeCase {
  std::string_view name;
  std::string json;
  std::string want;  // Dump() of the result
};

// Documents that decode: what is read, what is left at zero and what is ignored.
const DecodeCase kDecoded[] = {
    {"empty array", "[]", ""},
    {"null document", " null\n", ""},
    {"null element is a zero resource", "[null]", " \n"},
    {"absent and null keys stay zero",
     R"([{"name": null, "role": "Primary", "devices": [{"volume": 3, "quorum": null}],
          "connections": null}])",
     " Primary | dev 3 0 0 0 0 0 0 false \n"},
    {"every listed key",
     R"([{"name": "r0", "role": "Secondary",
          "devices": [{"volume": 1, "written": 2, "read": 3, "al-writes": 4, "bm-writes": 5,
                       "upper-pending": 6, "lower-pending": 7, "quorum": true,
                       "disk-state": "UpToDate"}],
          "connections": [{"peer-node-id": 2, "peer-role": "Primary",
                           "peer_devices": [{"volume": 1, "received": 8, "sent": 9,
                                             "pending": 10, "unacked": 11,
                                             "peer-disk-state": "Outdated",
                                             "percent-in-sync": 99.5}]}]},
         {"name": "r1"}])",
     "r0 Secondary | dev 1 2 3 4 5 6 7 true UpToDate | conn 2 Primary"
     " | peer 1 8 9 10 11 Outdated 99.5\nr1 \n"},
    {"other keys ignored, whatever their type",
     R"([{"name": "r0", "node-id": {"deep": [1.5, "x", null]}, "Name": 7,
          "connections": [{"peer-node-id": 2,
                           "peer-devices": [{"volume": "not read"}]}]}])",
     "r0  | conn 2 \n"},
    {"integer range limits and negatives",
     R"([{"devices": [{"volume": -1, "written": 9223372036854775807,
                       "read": -9223372036854775808, "al-writes": -0}]}])",
     "  | dev -1 9223372036854775807 -9223372036854775808 0 0 0 0 false \n"},
    {"percent-in-sync takes any number",
     R"([{"connections": [{"peer_devices": [{"percent-in-sync": 100},
                                            {"percent-in-sync": 1e2},
                                            {"percent-in-sync": -0.25}]}]}])",
     "  | conn 0  | peer 0 0 0 0 0  100 | peer 0 0 0 0 0  100 | peer 0 0 0 0 0  -0.25\n"},
};

// Keys must match exactly. In the row on ignored keys, "Name" is not taken for "name", and
// "peer-devices" with a hyphen is not "peer_devices", so its badly typed volume is never looked at
// and no peer part appears.
TEST(ParseDrbdStatusTest, DecodesListedKeysOnly) {
  for (const auto& c : kDecoded) {
    const auto got = parseDrbdStatus(c.json);
    // A result without a value must not be dereferenced, so this ends the test at the first row
    // that does not decode. The error is read only in that case, because the message is evaluated
    // only when the assertion fails.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(Dump(*got), c.want) << c.name;
  }
}

// Rows have no name here; the JSON itself identifies a row in the failure message.
struct FailCase {
  std::string json;
  std::string wantError;  // the whole text, or its start when it ends in "..."
};

// Any value of the wrong kind fails the whole document, and the error says where.
const FailCase kFailures[] = {
    {R"([{"devices": [{"volume": 1.5}]}])",
     "resource 0: devices[0]: volume: want an integer, got 1.5"},
    {R"([{"devices": [{"volume": 0}, {"written": "5"}]}])",
     "resource 0: devices[1]: written: want an integer, got string"},
    {R"([{}, {"devices": [{"read": 1e3}]}])",
     "resource 1: devices[0]: read: want an integer, got 1000.0"},
    {R"([{"devices": [{"bm-writes": 9223372036854775808}]}])",
     "resource 0: devices[0]: bm-writes: want a signed 64-bit integer, got 9223372036854775808"},
    {R"([{"devices": [{"upper-pending": -9223372036854775809}]}])",
     "resource 0: devices[0]: upper-pending: want an integer, got -9.223372036854776e+18"},
    {R"([{"devices": [{"lower-pending": true}]}])",
     "resource 0: devices[0]: lower-pending: want an integer, got boolean"},
    {R"([{"devices": [{"quorum": 1}]}])", "resource 0: devices[0]: quorum: want a boolean, got 1"},
    {R"([{"devices": [{"disk-state": 4}]}])",
     "resource 0: devices[0]: disk-state: want a string, got 4"},
    {R"([{"name": ["r0"]}])", "resource 0: name: want a string, got array"},
    {R"([{"role": {}}])", "resource 0: role: want a string, got object"},
    {R"([{"devices": {}}])", "resource 0: devices: want an array, got object"},
    {R"([{"devices": [7]}])", "resource 0: devices[0]: want an object, got 7"},
    {R"([{"connections": [{"peer-node-id": "2"}]}])",
     "resource 0: connections[0]: peer-node-id: want an integer, got string"},
    {R"([{"connections": [{"peer-role": false}]}])",
     "resource 0: connections[0]: peer-role: want a string, got boolean"},
    {R"([{"connections": [{"peer_devices": [{"sent": 2.0}]}]}])",
     "resource 0: connections[0]: peer_devices[0]: sent: want an integer, got 2.0"},
    {R"([{"connections": [{"peer_devices": [{"percent-in-sync": "100.00"}]}]}])",
     "resource 0: connections[0]: peer_devices[0]: percent-in-sync: want a number, got string"},
    {R"([{"connections": [{"peer_devices": [{"peer-disk-state": null, "pending": [], "unacked": 1}]}]}])",
     "resource 0: connections[0]: peer_devices[0]: pending: want an integer, got array"},
    {R"({"name": "r0"})", "want an array of resources, got object"},
    {R"("r0")", "want an array of resources, got string"},
    {R"([1])", "resource 0: want an object, got 1"},
    {"", "parse error at line 1, column 1: ..."},
    {"[", "parse error at line 1, column 2: ..."},
    {"[] x", "parse error at line 1, column 4: ..."},
    {R"([{"connections": [{"peer_devices": [{"percent-in-sync": 1e400}]}]}])",
     "number overflow parsing '1e400'"},
    {"[{\"name\": \"r\xff\"}]", "parse error..."},
};

// The error path runs from the outside in with indexes from zero: "resource 1: devices[0]: read"
// is the second resource and its first device. A whole number written as 2.0 or 1e3 is still
// refused as an integer. The two range errors differ: 9223372036854775808 is reported as outside
// the signed 64-bit range, while -9223372036854775809 arrives as a floating-point number and is
// reported as no integer.
TEST(ParseDrbdStatusTest, WrongTypesFailTheWholeDocument) {
  for (const auto& c : kFailures) {
    const auto got = parseDrbdStatus(c.json);
    ASSERT_FALSE(got.has_value()) << c.json;
    if (c.wantError.ends_with("...")) {
      EXPECT_THAT(got.error().Text(), StartsWith(c.wantError.substr(0, c.wantError.size() - 3)))
          << c.json;
    } else {
      // Without the dots the whole text must match, including the offending value as it is printed
      // back, such as 1e3 shown as 1000.0.
      EXPECT_EQ(got.error().Text(), c.wantError) << c.json;
    }
  }
}

}  // namespace
}  // namespace morvane::drbd
