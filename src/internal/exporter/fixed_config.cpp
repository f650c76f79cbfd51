/*
 * Reads and checks the fixed file in one helper, so a failed read and malformed YAML reach the
 * same log call and the error still goes back to the caller.
 */
#include "internal/exporter/config.h"
#include "pkg/logger/logger.h"
#include "platform/files/read.h"

namespace morvane::exporter {
namespace {

errors::Result<void> CheckFixedConfigFile() {
  auto text = files::ReadFile(kFixedConfigPath);
  if (!text) return std::move(text).error();
  return CheckConfigText(*text);
}

}  // namespace

errors::Result<void> CheckFixedConfig() {
  auto checked = CheckFixedConfigFile();
  if (!checked) logger::Errorf("Error loading config file: {}", checked.error().Text());
  return checked;
}

}  // namespace morvane::exporter
