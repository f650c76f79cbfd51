#pragma once

#include <string_view>

namespace morvane::server::head {

// The exporter's icon: an ICO file of one 32 x 32 image at 32 bits per pixel, 4,286 bytes, drawn
// at build time by tools/make_icon.cpp.
[[nodiscard]] std::string_view IconFile();

}  // namespace morvane::server::head
