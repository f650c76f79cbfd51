#pragma once

#include <string>
#include <string_view>

#include "platform/http/types.h"

// Small complete answers that handlers and the router send.
namespace httpd {

// The reason phrase of a status code ("Not Found"); empty for codes without one.
[[nodiscard]] std::string_view StatusText(int status);

// Answers `status` with `text` and a line end as a plain-text body, marked so that browsers do
// not guess another type.
void Error(ResponseWriter& w, std::string_view text, int status);

// Answers 404 with "404 page not found".
void NotFound(ResponseWriter& w);

// Answers `status` (a 3xx code) with Location `location`, an already escaped URL. GET and HEAD
// also get a short HTML body linking to it.
void Redirect(ResponseWriter& w, const Request& r, std::string_view location, int status);

}  // namespace httpd
