// Arbitrary bytes as the configuration file, through every reading of it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/exporter/config.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  morvane::exporter::Config config;
  (void)morvane::exporter::DecodeConfig(text, config);
  morvane::config::Settings settings;
  (void)morvane::exporter::DecodeSettings(text, settings);
  (void)morvane::exporter::CheckConfigText(text);
  return 0;
}
