#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace morvane::corosync::testdata {

// The bytes of tests/testdata/corosync/<name>, exactly as the tool printed them.
inline std::string ReadFixture(const std::string& name) {
  const char* dir = std::getenv("MORVANE_TESTDATA");
  std::ifstream in(std::string(dir ? dir : "tests/testdata") + "/corosync/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace morvane::corosync::testdata
