#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace httpd {

// True when `password` matches the bcrypt `hash` ("$2y$10$..."), checked by the system's
// libcrypt and compared in constant time. A hash that is not bcrypt never matches.
[[nodiscard]] bool BcryptMatches(std::string_view password, const std::string& hash);

// The user and password pairs that passed a check, remembered by a keyed hash (HMAC-SHA256
// under a key drawn at start), never in clear. At most `capacity` pairs; when full, the oldest
// memory is dropped whole and checks start over.
class PassedChecks {
 public:
  explicit PassedChecks(std::size_t capacity);
  [[nodiscard]] bool Contains(std::string_view user, std::string_view password) const;
  void Add(std::string_view user, std::string_view password);

 private:
  using Digest = std::array<unsigned char, 32>;
  [[nodiscard]] Digest KeyOf(std::string_view user, std::string_view password) const;

  const std::size_t capacity_;
  std::array<unsigned char, 32> secret_{};
  bool keyed_ = false;
  mutable std::mutex mutex_;
  std::set<Digest> passed_;
};

}  // namespace httpd
