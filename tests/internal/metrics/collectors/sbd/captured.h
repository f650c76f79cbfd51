#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

namespace morvane::sbd::sbdtest {

// A file of tests/testdata/sbd: the captured outputs of the lab's sbd and its configuration.
inline std::string Captured(const std::string& name) {
  const char* dir = std::getenv("MORVANE_TESTDATA");
  std::ifstream in(std::string(dir != nullptr ? dir : "tests/testdata") + "/sbd/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in) << name;
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace morvane::sbd::sbdtest
