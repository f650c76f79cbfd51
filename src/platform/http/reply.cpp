/*
 * Builds short answers on a ResponseWriter, each in the same order: header fields, WriteHeader,
 * then the body. The order matters because ConnectionResponse settles the status and takes the
 * declared length in WriteHeader. Error produces the plain-text answers, NotFound included, while
 * Redirect writes its own HTML.
 */
#include "platform/http/reply.h"

#include <boost/beast/http/status.hpp>

namespace httpd {
namespace {

// Works in one pass, so an ampersand it has just written is not escaped again. Quotes are covered
// because Redirect puts the result inside a quoted attribute.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&#34;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string_view StatusText(int status) {
  if (status < 0) return {};
  const auto text = boost::beast::http::obsolete_reason(
      static_cast<boost::beast::http::status>(static_cast<unsigned>(status)));
  // Beast names codes it does not know "<unknown-status>".
  if (text.starts_with("<")) return {};
  return {text.data(), text.size()};
}

void Error(ResponseWriter& w, std::string_view text, int status) {
  Headers& header = w.Header();
  // A length declared for some other body would make ConnectionResponse refuse this text or
  // promise bytes that never come.
  header.Del("Content-Length");
  header.Set("Content-Type", "text/plain; charset=utf-8");
  header.Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  std::string body(text);
  body += '\n';
  (void)w.Write(body);  // a client that went away needs no answer
}

void NotFound(ResponseWriter& w) {
  Error(w, "404 page not found", 404);
}

void Redirect(ResponseWriter& w, const Request& r, std::string_view location, int status) {
  Headers& header = w.Header();
  header.Set("Location", std::string(location));
  // HEAD takes the same path as GET so that its headers match; ConnectionResponse counts the body
  // but does not send it.
  const bool withBody = r.method == "GET" || r.method == "HEAD";
  if (withBody) header.Set("Content-Type", "text/html; charset=utf-8");
  w.WriteHeader(status);
  if (withBody) {
    (void)w.Write("<a href=\"" + HtmlEscape(location) + "\">" + std::string(StatusText(status)) +
                  "</a>.\n\n");
  }
}

}  // namespace httpd
