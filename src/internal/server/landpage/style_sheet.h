#pragma once

#include <string_view>

namespace morvane::server::landpage {

// The landing page's own style sheet, used when the caller gives none.
extern const std::string_view kLandingPageStyleSheet;

}  // namespace morvane::server::landpage
