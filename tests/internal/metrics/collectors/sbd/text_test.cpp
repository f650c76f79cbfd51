#include "internal/metrics/collectors/sbd/text.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/metrics/collectors/sbd/captured.h"

namespace morvane::sbd {
namespace {

using sbdtest::Captured;

TEST(SbdTextReaderTest, DevicesComeFromTheFirstWellFormedDeviceLine) {
  struct Case {
    std::string config;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {"SBD_PACEMAKER=yes\n", {}},
      {"# SBD_DEVICE=/dev/sdb\n", {}},
      {"#SBD_DEVICE=\"/dev/sdb\"\nSBD_PACEMAKER=yes\n", {}},
      {"SBD_DEVICE=\n", {}},
      {"SBD_DEVICE=/dev/sdb\n", {"/dev/sdb"}},
      {"  \tSBD_DEVICE=\"/dev/sdb\"  \n", {"/dev/sdb"}},
      {"SBD_DEVICE=\"/dev/sdb\r\n", {"/dev/sdb"}},
      {"SBD_DEVICE=\"/dev/sdb; /dev/sdc;\"\n", {"/dev/sdb", "/dev/sdc"}},
      {"# fencing devices\n"
       "SBD_DEVICE=\"/dev/disk/by-id/disk-a;/dev/disk/by-id/disk-b;\"\n"
       "OTHER_SETTING=1\n",
       {"/dev/disk/by-id/disk-a", "/dev/disk/by-id/disk-b"}},
      {"SBD_DEVICE=/dev/sdb\nSBD_DEVICE=/dev/sdc\n", {"/dev/sdb"}},
      // Any text between the separators is a device: dots, colons, "+", "@", any byte.
      {"SBD_DEVICE=/dev/disk.1\n", {"/dev/disk.1"}},
      {"SBD_DEVICE=\"/dev/sdb;ip:/dev/sdc\"\n", {"/dev/sdb", "ip:/dev/sdc"}},
      {"SBD_DEVICE=/dev/sd\xe9\n", {"/dev/sd\xe9"}},
      {"SBD_DEVICE=/dev/a.b\nSBD_DEVICE=/dev/c\n", {"/dev/a.b"}},
      {"SBD_DEVICE=\"/dev/disk/by-path/"
       "ip-192.0.2.5:3260-iscsi-iqn.2003-01.org.example:sbd-lun-0\"\n",
       {"/dev/disk/by-path/ip-192.0.2.5:3260-iscsi-iqn.2003-01.org.example:sbd-lun-0"}},
      {"SBD_DEVICE=\" /dev/a+b@c ;  ;/dev/d \" \n", {"/dev/a+b@c", "/dev/d"}},
      // The value ends with its line; a quote inside it, or no device at all, spoils the line
      // and a later good line counts.
      {"SBD_DEVICE=/dev/a\n/dev/b\n", {"/dev/a"}},
      {"SBD_DEVICE=\"/dev/a\" \"/dev/b\"\nSBD_DEVICE=/dev/c\n", {"/dev/c"}},
      {"SBD_DEVICE=\"\"\nSBD_DEVICE=\" ; \"\nSBD_DEVICE=/dev/c\n", {"/dev/c"}},
      // Blanks alone do not separate devices.
      {"SBD_DEVICE=\"/dev/sdb /dev/sdc\"\n", {"/dev/sdb /dev/sdc"}},
      {"SBD_DEVICE=\"/dev/sdb;/dev/sdb\"\n", {"/dev/sdb", "/dev/sdb"}},
      // White space after the last ";" is no device.
      {"SBD_DEVICE=\"/dev/sdb; \"\n", {"/dev/sdb"}},
      {"SBD_DEVICE=/dev/sdb;\n\nSBD_PACEMAKER=yes\n", {"/dev/sdb"}},
      {Captured("sysconfig-sbd-lab"), {"/dev/loop0"}},
  };
  const SbdTextReader reader;
  for (const auto& c : cases) {
    EXPECT_EQ(reader.getSbdDevices(c.config), c.want) << c.config;
  }
}

TEST(SbdTextReaderTest, TimeoutsNeedBothLines) {
  struct Case {
    std::string dump;
    std::optional<double> watchdog;
    std::optional<double> msgwait;
  };
  const std::string hugeNumber = "1" + std::string(400, '0');
  const Case cases[] = {
      {Captured("dump-default.txt"), 5, 10},
      {Captured("dump-custom.txt"), 15, 30},
      {Captured("dump-missing.txt"), std::nullopt, std::nullopt},
      // Several headers: the first line of each kind.
      {Captured("dump-two-devices.txt"), 5, 10},
      {Captured("dump-one-missing.txt"), 5, 10},
      {"", std::nullopt, std::nullopt},
      {"Timeout (watchdog) : 5\n", std::nullopt, std::nullopt},
      {"Timeout (msgwait)  : 10\n", std::nullopt, std::nullopt},
      {"Timeout (msgwait)     : 010\nTimeout (watchdog) : 7", 7, 10},
      // The colon needs a blank before it, exactly one after it, and digits.
      {"Timeout (watchdog): 5\nTimeout (msgwait)  : 10\n", std::nullopt, std::nullopt},
      {"Timeout (watchdog)\t: 5\nTimeout (msgwait)  : 10\n", std::nullopt, std::nullopt},
      {"Timeout (watchdog) :  5\nTimeout (msgwait)  : 10\n", std::nullopt, std::nullopt},
      {"Timeout (watchdog) : x\nTimeout (msgwait)  : 10\n", std::nullopt, std::nullopt},
      {"Timeout (watchdog) : 5s\nTimeout (msgwait)  : 10 \n", 5, 10},
      // A number too large for a double is not recorded; the other one still is.
      {"Timeout (watchdog) : " + hugeNumber + "\nTimeout (msgwait)  : 10\n", std::nullopt, 10},
  };
  const SbdTextReader reader;
  for (const auto& c : cases) {
    const auto got = reader.parseSbdTimeouts(c.dump);
    EXPECT_EQ(got.watchdog, c.watchdog) << c.dump;
    EXPECT_EQ(got.msgwait, c.msgwait) << c.dump;
  }
}

}  // namespace
}  // namespace morvane::sbd
