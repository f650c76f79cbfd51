#include "internal/metrics/collectors/pacemaker/xml/decoder.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <expat.h>
#include <fmt/format.h>

#include "internal/metrics/collectors/pacemaker/xml/fields.h"
#include "platform/text/ascii.h"
#include "platform/text/number.h"
#include "platform/text/trim.h"
#include "platform/threads/side_by_side.h"

namespace morvane::pacemaker::xml {
namespace {

struct ParserFree {
  void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};
using ParserPtr = std::unique_ptr<XML_ParserStruct, ParserFree>;

bool IsBlank(char c) {
  return text::kAsciiSpace.find(c) != std::string_view::npos;
}

// A byte that can begin an element name: an ASCII letter, '_', ':' or the first byte of a
// non-ASCII character (expat checks which ones really are name characters).
bool StartsName(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

// "<?xml" followed by a blank starts an XML declaration; "<?xml-stylesheet" is an ordinary
// processing instruction.
bool IsDeclaration(std::string_view markup) {
  return markup.size() > 5 && markup.substr(0, 5) == "<?xml" && IsBlank(markup[5]);
}

// The offset just past the '>' of the start tag that begins at `begin`, npos if it has none. Only
// attribute values, between quotes, may hold a '>'.
size_t StartTagEnd(std::string_view document, size_t begin) {
  char quote = 0;
  for (size_t i = begin + 1; i < document.size(); ++i) {
    const char c = document[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

// The name of the element whose start tag begins at `begin`.
std::string_view ElementName(std::string_view document, size_t begin) {
  const std::string_view tag = document.substr(begin + 1);
  return tag.substr(0, tag.find_first_of(" \t\r\n/>"));
}

size_t Newlines(std::string_view text) {
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The lines that expat counts in `text`: a line ends with LF, CR or CR LF.
size_t ExpatLines(std::string_view text) {
  size_t lines = Newlines(text);
  for (size_t cr = text.find('\r'); cr != std::string_view::npos; cr = text.find('\r', cr + 1)) {
    if (cr + 1 == text.size() || text[cr + 1] != '\n') ++lines;
  }
  return lines;
}

// Expat's work on one document: the stack of element states and the first failure.
class Run {
 public:
  Run(Handler& handler, std::string_view document)
      : handler_(handler), document_(document), parser_(XML_ParserCreate("UTF-8")) {}

  errors::Result<void> Decode();
  // Reads up to the first element or DOCTYPE, feeding the XML declarations on the way. Returns
  // where that markup begins, npos when the document has none.
  errors::Result<size_t> Prolog();
  // After Prolog: decodes [start, at) and then an end tag of the first element, as if the
  // document stopped at `at`. Returns false when that end tag closes no first element left open
  // at `at`: `at` is then not where one of its children begins.
  errors::Result<bool> DecodeUntil(size_t start, size_t at);
  // Decodes the prolog and the first element's start tag, which ends at `tagEnd`, followed by
  // everything from `at` on: the handler sees the elements from `at` on as a decoding of the whole
  // document would.
  errors::Result<void> DecodeFrom(size_t tagEnd, size_t at);

 private:
  errors::Result<void> Setup();
  errors::Result<bool> FeedFrom(size_t from, size_t to);
  errors::Result<bool> Feed(std::string_view text);
  errors::Result<void> Finish();
  void Fail(std::string text);
  [[nodiscard]] size_t Line() const {
    return lineBase_ + ExpatLines(linesUnseen_) +
           static_cast<size_t>(XML_GetCurrentLineNumber(parser_.get()));
  }
  [[nodiscard]] errors::Error SyntaxError(std::string_view what) const {
    return errors::Error(fmt::format("XML syntax error on line {}: {}", Line(), what));
  }

  void OnStart(const char* name, const char** attributes);
  void OnEnd();

  Handler& handler_;
  std::string_view document_;
  ParserPtr parser_;
  std::vector<State> states_;  // of the open elements the handler tracks
  size_t ignoreDepth_ = 0;     // open elements inside an ignored one, itself included
  bool started_ = false;       // the first element has begun
  bool finished_ = false;      // the first element has closed
  std::optional<errors::Error> failure_;
  size_t lineBase_ = 0;     // lines skipped before what expat has read
  size_t skippedFrom_ = 0;  // where the text not yet fed or counted begins
  // Text that expat skipped and whose lines are counted only when a message needs them.
  std::string_view linesUnseen_;
};

errors::Result<void> Run::Setup() {
  if (!parser_) return errors::Error("could not create an XML parser");
  XML_Parser p = parser_.get();
  XML_SetUserData(p, this);
  XML_SetElementHandler(
      p,
      [](void* run, const XML_Char* name, const XML_Char** attributes) {
        static_cast<Run*>(run)->OnStart(name, attributes);
      },
      [](void* run, const XML_Char*) { static_cast<Run*>(run)->OnEnd(); });
  XML_SetXmlDeclHandler(p, [](void* run, const XML_Char*, const XML_Char* encoding, int) {
    // The parser reads UTF-8 whatever the declaration says, so any other declared encoding
    // would be misread: refuse it.
    if (encoding == nullptr) return;
    if (!text::EqualFoldAscii(encoding, "utf-8")) {
      static_cast<Run*>(run)->Fail(fmt::format("declared encoding \"{}\" is not UTF-8", encoding));
    }
  });
  // No entity is ever expanded: a declaration ends the decoding before any reference to it.
  XML_SetEntityDeclHandler(
      p, [](void* run, const XML_Char* name, int, const XML_Char*, int, const XML_Char*,
            const XML_Char*, const XML_Char*, const XML_Char*) {
        static_cast<Run*>(run)->Fail(fmt::format("entity declaration \"{}\" refused", name));
      });
  // With an external subset or a parameter entity reference expat would let references to
  // entities it cannot know drop out of attribute values silently: refuse such a DOCTYPE.
  XML_SetNotStandaloneHandler(p, [](void* run) -> int {
    static_cast<Run*>(run)->Fail("DOCTYPE with an external subset or parameter entity refused");
    return XML_STATUS_ERROR;
  });
  XML_SetParamEntityParsing(p, XML_PARAM_ENTITY_PARSING_NEVER);
  return {};
}

void Run::Fail(std::string text) {
  if (!failure_) failure_ = errors::Error(fmt::format("line {}: {}", Line(), text));
  XML_StopParser(parser_.get(), XML_FALSE);
}

void Run::OnStart(const char* name, const char** attributes) {
  if (ignoreDepth_ > 0) {
    ++ignoreDepth_;
    return;
  }
  started_ = true;
  const State parent = states_.empty() ? kDocument : states_.back();
  // Attributes defaulted by a DTD come after the ones written in the tag; only those count.
  const Attributes written(name, attributes, XML_GetSpecifiedAttributeCount(parser_.get()) / 2);
  auto state = handler_.Start(parent, name, written);
  if (!state) {
    Fail(state.error().Text());
    return;
  }
  if (*state == kIgnore) {
    ignoreDepth_ = 1;
  } else {
    states_.push_back(*state);
  }
}

void Run::OnEnd() {
  // Expat reports the end of an empty element even after its start was refused and the parser
  // stopped: that element was never entered.
  if (failure_) return;
  if (ignoreDepth_ > 0) {
    --ignoreDepth_;
  } else {
    states_.pop_back();
  }
  if (ignoreDepth_ == 0 && states_.empty()) {
    // The first element is complete: whatever follows is not read.
    finished_ = true;
    XML_StopParser(parser_.get(), XML_FALSE);
  }
}

errors::Result<bool> Run::Feed(std::string_view text) {
  // XML_Parse copies its input into a buffer of the parser's own: small pieces keep that buffer
  // small and in cache, where a whole document of megabytes would be copied (and its pages
  // faulted in) once more.
  constexpr size_t kChunk = size_t{64} << 10;
  while (!text.empty()) {
    const size_t n = std::min(text.size(), kChunk);
    if (XML_Parse(parser_.get(), text.data(), static_cast<int>(n), XML_FALSE) != XML_STATUS_OK) {
      if (failure_) return *failure_;
      if (finished_) return true;
      return SyntaxError(XML_ErrorString(XML_GetErrorCode(parser_.get())));
    }
    text.remove_prefix(n);
  }
  return false;
}

errors::Result<void> Run::Finish() {
  XML_Parse(parser_.get(), "", 0, XML_TRUE);
  if (failure_) return *failure_;
  // Expat may hold back the last tokens until it knows the input has ended.
  if (finished_) return {};
  // Expat found no markup of an element at all, or the input stopped inside some markup.
  if (!started_ && XML_GetErrorCode(parser_.get()) == XML_ERROR_NO_ELEMENTS) {
    return errors::Error("EOF");
  }
  return SyntaxError("unexpected EOF");
}

errors::Result<bool> Run::FeedFrom(size_t from, size_t to) {
  lineBase_ += Newlines(document_.substr(skippedFrom_, from - skippedFrom_));
  skippedFrom_ = to;
  return Feed(document_.substr(from, to - from));
}

errors::Result<size_t> Run::Prolog() {
  if (auto set = Setup(); !set) return std::move(set).error();
  const std::string_view document = document_;
  size_t pos = 0;
  // Skips text, comments and processing instructions; lets expat read the XML declarations. An
  // unterminated comment or instruction goes to expat too, which reports where the document
  // stops.
  while ((pos = document.find('<', pos)) != std::string_view::npos) {
    const std::string_view rest = document.substr(pos);
    if (rest.starts_with("<!--") || rest.starts_with("<?")) {
      const bool comment = rest[1] == '!';
      const size_t close = document.find(comment ? "-->" : "?>", pos + (comment ? 4 : 2));
      if (close == std::string_view::npos) return pos;
      const size_t end = close + (comment ? 3 : 2);
      if (!comment && IsDeclaration(rest)) {
        auto done = FeedFrom(pos, end);
        if (!done) return std::move(done).error();
      }
      pos = end;
      continue;
    }
    if (rest.size() > 1 && (rest[1] == '!' || StartsName(rest[1]))) return pos;
    ++pos;
  }
  return pos;
}

errors::Result<void> Run::Decode() {
  auto start = Prolog();
  if (!start) return std::move(start).error();
  if (*start != std::string_view::npos) {
    auto done = FeedFrom(*start, document_.size());
    if (!done) return std::move(done).error();
    if (*done) return {};
  }
  return Finish();
}

errors::Result<bool> Run::DecodeUntil(size_t start, size_t at) {
  auto done = FeedFrom(start, at);
  if (!done) return std::move(done).error();
  // Closed before `at`: the document is not what the split assumed.
  if (*done) return false;
  const std::string close = fmt::format("</{}>", ElementName(document_, start));
  XML_Parse(parser_.get(), close.data(), static_cast<int>(close.size()), XML_TRUE);
  return finished_ && !failure_;
}

errors::Result<void> Run::DecodeFrom(size_t tagEnd, size_t at) {
  // The prolog as the whole decoding reads it, so that lines count alike.
  auto start = Prolog();
  if (!start) return std::move(start).error();
  auto done = FeedFrom(*start, tagEnd);
  if (done && !*done) {
    linesUnseen_ = document_.substr(tagEnd, at - tagEnd);
    done = Feed(document_.substr(at));
  }
  if (!done) return std::move(done).error();
  if (*done) return {};
  return Finish();
}

}  // namespace

errors::Result<void> Decode(std::string_view document, Handler& handler) {
  return Run(handler, document).Decode();
}

errors::Result<bool> DecodeApart(std::string_view document, size_t at, Handler& before,
                                 Handler& from) {
  if (at >= document.size()) return false;
  Run first(before, document);
  auto start = first.Prolog();
  if (!start) return std::move(start).error();
  // A DOCTYPE may change how the rest reads (attribute types): such a document is read whole.
  if (*start == std::string_view::npos || *start >= at || document[*start + 1] == '!') {
    return false;
  }
  const size_t tagEnd = StartTagEnd(document, *start);
  if (tagEnd == std::string_view::npos || tagEnd > at) return false;
  std::optional<errors::Result<bool>> head;
  std::optional<errors::Result<void>> tail;
  threads::RunSideBySide([&] { tail = Run(from, document).DecodeFrom(tagEnd, at); },
                         [&] { head = first.DecodeUntil(*start, at); });
  // What precedes `at` comes first: its failure is the document's first.
  if (!*head || !**head) return std::move(*head);
  if (!*tail) return std::move(*tail).error();
  return true;
}

errors::Result<bool> ParseBool(std::string_view value) {
  // crm_mon writes "true" and "false": those first.
  if (value == "true") return true;
  if (value.empty() || value == "false") return false;
  const std::string_view t = text::Trim(value);
  if (t == "1" || t == "t" || t == "T" || t == "TRUE" || t == "true" || t == "True") return true;
  if (t == "0" || t == "f" || t == "F" || t == "FALSE" || t == "false" || t == "False")
    return false;
  return errors::Error(fmt::format("invalid boolean \"{}\"", value));
}

// Blanks around the number are allowed, and an empty value reads as 0.
errors::Result<int64_t> ParseInt(std::string_view value) {
  if (value.empty()) return int64_t{0};
  const text::Integer read = text::ParseInteger(text::Trim(value));
  switch (read.status) {
    case text::Integer::Status::kOk:
      return read.value;
    case text::Integer::Status::kOutOfRange:
      return errors::Error(fmt::format("integer out of range \"{}\"", value));
    case text::Integer::Status::kInvalid:
      break;
  }
  return errors::Error(fmt::format("invalid integer \"{}\"", value));
}

errors::Error InvalidAttribute(const Attributes& attributes, size_t index, errors::Error cause) {
  return errors::Wrap(
      fmt::format("attribute {} of {}", attributes.Name(index), attributes.Element()),
      std::move(cause));
}

}  // namespace morvane::pacemaker::xml
