// Decodes bytes whole and in two parts, split at the '<' that the first byte chooses. Whenever the
// parts are decoded apart, their handlers saw what the whole decoding's saw, or the decoding failed
// with the whole decoding's message.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "internal/metrics/collectors/pacemaker/xml/decoder.h"

namespace {

using morvane::pacemaker::xml::Attributes;
using morvane::pacemaker::xml::Handler;
using morvane::pacemaker::xml::State;

// Records every element start; elements named "s" are ignored, "b" fails.
class Recorder : public Handler {
 public:
  errors::Result<State> Start(State parent, std::string_view name,
                              const Attributes& attributes) override {
    if (name == "b") return errors::Error("bad element");
    std::string event = std::to_string(parent) + ">" + std::string(name);
    for (size_t i = 0; i < attributes.size(); ++i) {
      (((event += ' ') += attributes.Name(i)) += '=') += attributes.Value(i);
    }
    events.push_back(std::move(event));
    if (name == "s") return morvane::pacemaker::xml::kIgnore;
    return parent + 1;
  }
  std::vector<std::string> events;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view document(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<size_t> marks;
  for (size_t at = document.find('<'); at != std::string_view::npos;
       at = document.find('<', at + 1)) {
    marks.push_back(at);
  }
  if (marks.empty()) return 0;
  const size_t at = marks[data[0] % marks.size()];

  Recorder whole;
  const auto wholly = morvane::pacemaker::xml::Decode(document, whole);
  Recorder before;
  Recorder from;
  const auto apart = morvane::pacemaker::xml::DecodeApart(document, at, before, from);
  if (apart && !*apart) return 0;
  if (!apart) {
    if (wholly || apart.error().Text() != wholly.error().Text()) __builtin_trap();
    return 0;
  }
  if (!wholly || from.events.empty() || from.events.front() != whole.events.front()) {
    __builtin_trap();
  }
  std::vector<std::string> joined = before.events;
  joined.insert(joined.end(), from.events.begin() + 1, from.events.end());
  if (joined != whole.events) __builtin_trap();
  return 0;
}
