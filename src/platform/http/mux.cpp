/*
 * Decides from the path alone whether a request gets a redirect, a handler or a 404. Handle sorts
 * patterns into an exact map and a list of subtrees kept by length, and Match relies on that
 * order. ServeHTTP tries the redirects first, so Match sees only paths that are already clean.
 */
#include "platform/http/mux.h"

#include <algorithm>

#include "platform/http/reply.h"
#include "platform/http/url.h"

namespace httpd {
namespace {

// The query of the request, with its "?", to carry over into a redirect.
std::string QuerySuffix(const Request& r) {
  // Cut from the raw target, so the query keeps its escapes as sent, while the callers escape the
  // decoded path anew.
  const std::size_t question = r.target.find('?');
  return question == std::string::npos ? "" : r.target.substr(question);
}

}  // namespace

errors::Result<void> Mux::Handle(std::string pattern, std::shared_ptr<Handler> handler) {
  if (pattern.empty()) return errors::Error("http: invalid pattern: empty");
  if (pattern.front() != '/') {
    return errors::Error("http: invalid pattern \"" + pattern + "\": must begin with \"/\"");
  }
  if (handler == nullptr) return errors::Error("http: nil handler for pattern \"" + pattern + "\"");
  const bool taken =
      exact_.contains(pattern) ||
      std::ranges::any_of(subtrees_, [&](const auto& route) { return route.first == pattern; });
  if (taken) return errors::Error("http: multiple registrations for " + pattern);

  if (pattern.back() != '/') {
    exact_.emplace(std::move(pattern), std::move(handler));
    return {};
  }
  // The place before the first shorter pattern: "/a/b/" goes ahead of "/a/", and "/" stays last.
  // Without a shorter one the pattern goes to the end.
  const auto position = std::ranges::find_if(
      subtrees_, [&](const auto& route) { return route.first.size() < pattern.size(); });
  subtrees_.emplace(position, std::move(pattern), std::move(handler));
  return {};
}

errors::Result<void> Mux::HandleFunc(std::string pattern, FunctionHandler::Function function) {
  return Handle(std::move(pattern), std::make_shared<FunctionHandler>(std::move(function)));
}

void Mux::ServeHTTP(ResponseWriter& w, const Request& r) {
  const std::string clean = CleanPath(r.path);
  if (clean != r.path) {
    Redirect(w, r, EscapePath(clean) + QuerySuffix(r), 301);
    return;
  }
  if (RedirectsToSubtree(r.path)) {
    Redirect(w, r, EscapePath(r.path + "/") + QuerySuffix(r), 301);
    return;
  }
  if (Handler* handler = Match(r.path)) {
    handler->ServeHTTP(w, r);
    return;
  }
  NotFound(w);
}

Handler* Mux::Match(std::string_view path) const {
  if (const auto exact = exact_.find(path); exact != exact_.end()) return exact->second.get();
  // Patterns here end in "/", so "/tree/" takes "/tree/x" but not "/treehouse".
  for (const auto& [pattern, handler] : subtrees_) {
    if (path.starts_with(pattern)) return handler.get();
  }
  return nullptr;
}

bool Mux::RedirectsToSubtree(std::string_view path) const {
  // An exact registration wins: with both "/tree" and "/tree/" registered, "/tree" is served and
  // not redirected.
  if (path.ends_with('/') || exact_.contains(path)) return false;
  const std::string subtree = std::string(path) + "/";
  return std::ranges::any_of(subtrees_, [&](const auto& route) { return route.first == subtree; });
}

}  // namespace httpd
