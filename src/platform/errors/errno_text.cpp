#include "platform/errors/errno_text.h"

#include <cctype>
#include <cstring>

namespace errors {

std::string ErrnoText(int err) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not live in the buffer.
  std::string text = ::strerror_r(err, buffer, sizeof buffer);
  if (!text.empty()) {
    text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  }
  return text;
}

}  // namespace errors
