#include "platform/http/bcrypt.h"

#include <memory>

#include <crypt.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

namespace httpd {

bool BcryptMatches(std::string_view password, const std::string& hash) {
  if (!hash.starts_with("$2")) return false;
  // crypt_data is large (tens of kilobytes): on the heap, not on a connection thread's stack.
  auto data = std::make_unique<crypt_data>();
  const std::string text(password);
  const char* computed = crypt_r(text.c_str(), hash.c_str(), data.get());
  // libcrypt answers a failure with a text starting with "*".
  if (computed == nullptr || computed[0] == '*') return false;
  const std::string_view result(computed);
  return result.size() == hash.size() &&
         CRYPTO_memcmp(result.data(), hash.data(), hash.size()) == 0;
}

PassedChecks::PassedChecks(std::size_t capacity) : capacity_(capacity) {
  // Without randomness no key can be kept safely: then nothing is ever remembered.
  keyed_ = RAND_bytes(secret_.data(), static_cast<int>(secret_.size())) == 1;
}

PassedChecks::Digest PassedChecks::KeyOf(std::string_view user, std::string_view password) const {
  // The user name's length first, so that ("ab", "c") and ("a", "bc") differ.
  std::string message = std::to_string(user.size()) + ":";
  message.append(user).append(password);
  Digest digest{};
  unsigned int length = digest.size();
  HMAC(EVP_sha256(), secret_.data(), static_cast<int>(secret_.size()),
       reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(),
       &length);
  OPENSSL_cleanse(message.data(), message.size());
  return digest;
}

bool PassedChecks::Contains(std::string_view user, std::string_view password) const {
  const Digest key = KeyOf(user, password);
  const std::lock_guard lock(mutex_);
  return keyed_ && passed_.contains(key);
}

void PassedChecks::Add(std::string_view user, std::string_view password) {
  const Digest key = KeyOf(user, password);
  const std::lock_guard lock(mutex_);
  if (!keyed_) return;
  if (passed_.size() >= capacity_) passed_.clear();
  passed_.insert(key);
}

}  // namespace httpd
