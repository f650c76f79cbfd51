# cmake -DSOURCE_DIR=... -DOUTPUT=... -P build_stamp.cmake
#
# Writes OUTPUT, a header with the git revision of SOURCE_DIR ("unknown" outside a checkout) and
# the build date (from SOURCE_DATE_EPOCH when set, so that package builds are reproducible). It
# runs at every build; the header is rewritten only when its content changes.
execute_process(
  COMMAND git -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
  OUTPUT_VARIABLE MORVANE_REVISION
  RESULT_VARIABLE failed
  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
if(failed OR MORVANE_REVISION STREQUAL "")
  set(MORVANE_REVISION "unknown")
endif()
string(TIMESTAMP MORVANE_BUILD_DATE "%Y-%m-%d" UTC)
file(CONFIGURE OUTPUT "${OUTPUT}" CONTENT [[
// Written at build time by cmake/build_stamp.cmake.
#pragma once
#define MORVANE_REVISION "@MORVANE_REVISION@"
#define MORVANE_BUILD_DATE "@MORVANE_BUILD_DATE@"
]] @ONLY)
