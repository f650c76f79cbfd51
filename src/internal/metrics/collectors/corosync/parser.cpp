/*
 * Builds a Status from the texts of the two Corosync tools, using RE2 patterns that the
 * constructor compiles once. Parse takes the node id, ring id, quorate flag, votes and members
 * from the quorum tool's text, and the first of these that cannot be read ends it with a wrapped
 * error. Rings and links come last, from the configuration tool's text, and may be empty without
 * failing the parse. Search serves the single values, FindAll the repeating rows and blocks, and
 * Named picks groups by name. The compiled patterns are not changed after construction, so
 * concurrent parses can share them.
 */
#include "internal/metrics/collectors/corosync/parser.h"

#include <array>
#include <cassert>
#include <map>
#include <optional>

#include <fmt/format.h>
#include <re2/re2.h>

#include "internal/metrics/collectors/core/byte_pattern.h"
#include "internal/metrics/collectors/corosync/links.h"
#include "platform/text/number.h"
#include "platform/text/quote.h"

namespace morvane::corosync {
namespace {

// Keys into kPatterns and into the compiled map. A new key needs an entry in kPatterns, since
// pattern() treats a missing one as a programming error.
constexpr std::string_view kNodeId = "nodeId";
constexpr std::string_view kRingId = "ringId";
constexpr std::string_view kQuorate = "quorate";
constexpr std::string_view kQuorumVotes = "quorumVotes";
constexpr std::string_view kMembersSection = "membersSection";
constexpr std::string_view kMemberLine = "memberLine";
constexpr std::string_view kRingInfo = "ringInfo";

// The patterns rely on RE2's leftmost-first semantics. They are matched byte-wise (Latin-1): the
// tools may print bytes that are not UTF-8, and each must still be one character for `.` and `\S`.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPatterns{{
    {kNodeId, R"((?m)Node ID:\s+(\w+))"},
    {kRingId, R"((?m)Ring ID:\s+\b(.+)\b)"},
    {kQuorate, R"((?m)Quorate:\s+(Yes|No))"},
    {kQuorumVotes,
     R"((?m)Expected votes:\s+(\d+)\s+Highest expected:\s+(\d+)\s+Total votes:\s+(\d+)\s+Quorum:\s+(\d+))"},
    {kMembersSection,
     R"((?m)Membership information\n-+\s+Nodeid\s+Votes\s+Qdevice\s+Name\n+((?:.*\n?)+))"},
    {kMemberLine,
     R"((?m)(?P<node_id>\w+)\s+(?P<votes>\S+)\s+(?P<qdevice>(\w,?)+)?\s+(?P<name>[^\s]+)(?:\s(?P<local>\(local\)))?\n?)"},
    {kRingInfo,
     R"((?m)(?P<prefix>RING|Link) ID (?P<number>\d+)\s+(?P<id>id|addr)\s+= (?P<address>.+)\s+status\s+= (?P<status>.+))"},
}};

// Group 0 and up to seven groups: enough for every pattern above.
constexpr int kMaxGroups = 8;

// The spans of one match: group 0 is the whole match; a group that took no part is empty.
struct Match {
  // These are views into the searched text, which must therefore outlive the match.
  std::array<std::string_view, kMaxGroups> groups{};

  [[nodiscard]] std::string_view operator[](int i) const { return groups[static_cast<size_t>(i)]; }
};

// The leftmost match in text[start:], with the whole text as context for \b.
std::optional<Match> Search(const RE2& re, std::string_view text, size_t start = 0) {
  const int count = 1 + re.NumberOfCapturingGroups();
  // A pattern with more than seven groups would not fit the fixed arrays; kMemberLine has the
  // most, six counting its unnamed inner one.
  assert(count <= kMaxGroups);
  std::array<re2::StringPiece, kMaxGroups> spans;
  if (!re.Match(text, start, text.size(), RE2::UNANCHORED, spans.data(), count)) {
    return std::nullopt;
  }
  Match match;
  for (int i = 0; i < count; ++i) {
    // A group that took no part has size 0, so it becomes an empty view; parseMemberLine relies on
    // this for the optional flags and the "(local)" marker.
    const auto& span = spans[static_cast<size_t>(i)];
    match.groups[static_cast<size_t>(i)] = std::string_view(span.data(), span.size());
  }
  return match;
}

// Successive non-overlapping matches, each search resuming where the last match ended (one byte
// further after an empty match, so the scan always moves on).
std::vector<Match> FindAll(const RE2& re, std::string_view text) {
  std::vector<Match> all;
  size_t start = 0;
  // `<=` still permits an empty match at the very end; after one, start becomes size + 1 and the
  // loop stops.
  while (start <= text.size()) {
    auto match = Search(re, text, start);
    if (!match) break;
    const std::string_view whole = (*match)[0];
    // The match points into `text`, so the pointer difference is its offset: a 5-byte match at
    // offset 10 makes the next search start at 15.
    const auto end = static_cast<size_t>(whole.data() - text.data()) + whole.size();
    start = whole.empty() ? end + 1 : end;
    all.push_back(*match);
  }
  return all;
}

// The named group of a match of `re`; empty when it took no part.
std::string_view Named(const RE2& re, const Match& match, const std::string& name) {
  // Lookup by name keeps callers free of group numbers, which nested groups shift: in kMemberLine
  // the inner group of qdevice is number 4, so name is 5 and local is 6.
  const auto& names = re.NamedCapturingGroups();
  const auto it = names.find(name);
  assert(it != names.end());
  return match[it->second];
}

// Reads an unsigned decimal 64-bit count: digits only, no sign, no base prefix. Its errors tell
// a count too large apart from one that is no number.
errors::Result<uint64_t> ParseUint(std::string_view digits) {
  if (const auto value = text::ParseUnsigned<uint64_t>(digits)) return *value;
  // Reached after the conversion failed, so text made purely of digits must be too large:
  // "18446744073709551616", one above the 64-bit maximum, is out of range, while "1x" and empty
  // text are invalid syntax.
  const bool number =
      !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  return errors::Error(fmt::format("strconv.ParseUint: parsing {}: {}",
                                   text::Quote(digits, text::Del::kEscaped),
                                   number ? "value out of range" : "invalid syntax"));
}

class defaultParser final : public Parser {
 public:
  defaultParser() {
    const RE2::Options options = core::BytePatternOptions();
    for (const auto& [key, pattern] : kPatterns) {
      auto re = std::make_unique<RE2>(pattern, options);
      assert(re->ok());
      patterns_.emplace(key, std::move(re));
    }
  }

  // The order of the steps decides which error is reported when several values are missing. An
  // early return drops the partly filled Status, so a caller gets a complete one or an error.
  errors::Result<Status> Parse(std::string_view cfgtool,
                               std::string_view quorumtool) const override {
    Status status;

    auto nodeId = parseNodeId(quorumtool);
    if (!nodeId) return errors::Wrap("node id parsing failed", std::move(nodeId).error());
    status.NodeId = std::move(*nodeId);

    auto ringId = parseRingId(quorumtool);
    if (!ringId) return errors::Wrap("ring id parsing failed", std::move(ringId).error());
    status.RingId = std::move(*ringId);

    auto quorate = parseQuorate(quorumtool);
    if (!quorate) return errors::Wrap("quorate status parsing failed", std::move(quorate).error());
    status.Quorate = *quorate;

    auto votes = parseQuoromVotes(quorumtool);
    if (!votes) return errors::Wrap("quorum votes parsing failed", std::move(votes).error());
    status.QuorumVotes = *votes;

    auto members = parseMembers(quorumtool);
    if (!members) return errors::Wrap("member list parsing failed", std::move(members).error());
    status.Members = std::move(*members);

    // Both readers scan the same text. A block headed "LINK ID 0 udp" yields no ring, because the
    // ring pattern wants id or addr right after the number; ParseLinks picks it up instead.
    status.Rings = parseRings(cfgtool);
    status.Links = ParseLinks(cfgtool);
    return status;
  }

 private:
  [[nodiscard]] const RE2& pattern(std::string_view key) const {
    // The map's transparent std::less<> lets a string_view be looked up without building a
    // std::string.
    const auto it = patterns_.find(key);
    assert(it != patterns_.end());
    return *it->second;
  }

  [[nodiscard]] errors::Result<std::string> parseNodeId(std::string_view quorumtool) const {
    const auto match = Search(pattern(kNodeId), quorumtool);
    if (!match) return errors::Error("node ID pattern not found");
    return std::string((*match)[1]);
  }

  [[nodiscard]] errors::Result<std::string> parseRingId(std::string_view quorumtool) const {
    // The greedy group ends at the last word boundary it can reach, so blanks after the id are
    // left out: "Ring ID: 1.5  " gives "1.5".
    const auto match = Search(pattern(kRingId), quorumtool);
    if (!match) return errors::Error("ring ID pattern not found");
    return std::string((*match)[1]);
  }

  [[nodiscard]] errors::Result<bool> parseQuorate(std::string_view quorumtool) const {
    const auto match = Search(pattern(kQuorate), quorumtool);
    if (!match) return errors::Error("quorate status pattern not found");
    // The pattern admits just Yes or No, so false here means an explicit No; other text gives the
    // error above and is not taken for a lost quorum.
    return (*match)[1] == "Yes";
  }

  [[nodiscard]] errors::Result<QuorumVotes> parseQuoromVotes(std::string_view quorumtool) const {
    const auto match = Search(pattern(kQuorumVotes), quorumtool);
    if (!match) return errors::Error("quorum votes pattern not found");
    QuorumVotes votes;
    // Must stay in the order of the pattern's groups: group 1 goes to fields[0], ExpectedVotes,
    // and group 4 to fields[3], Quorum.
    uint64_t* const fields[] = {&votes.ExpectedVotes, &votes.HighestExpected, &votes.TotalVotes,
                                &votes.Quorum};
    for (int group = 1; group <= 4; ++group) {
      const std::string_view digits = (*match)[group];
      auto value = ParseUint(digits);
      // The groups match digits alone, so this fails just for a count that does not fit 64 bits.
      if (!value) {
        return errors::Wrap(fmt::format("failed to parse vote value: {}", digits),
                            std::move(value).error());
      }
      *fields[group - 1] = *value;
    }
    return votes;
  }

  [[nodiscard]] errors::Result<std::vector<Member>> parseMembers(
      std::string_view quorumtool) const {
    // Cutting out the text below the table header first matters because the row pattern is loose:
    // run over the whole output, it could take a line such as "Expected votes:   2" for a member.
    const auto section = Search(pattern(kMembersSection), quorumtool);
    if (!section) return errors::Error("membership section not found");
    std::vector<Member> members;
    // One row with a bad vote count fails the whole list rather than shortening it. A section in
    // which no row matches gives an empty list and no error.
    for (const auto& line : FindAll(pattern(kMemberLine), (*section)[1])) {
      auto member = parseMemberLine(line);
      if (!member) return errors::Wrap("member line parsing failed", std::move(member).error());
      members.push_back(std::move(*member));
    }
    return members;
  }

  [[nodiscard]] errors::Result<Member> parseMemberLine(const Match& line) const {
    const RE2& re = pattern(kMemberLine);
    // The pattern accepts non-blank text in this column, so a votes value such as "x" reaches
    // ParseUint and is reported instead of the row being passed over. The row "1 1 A,V,NMW node01
    // (local)" gives id 1, one vote, flags "A,V,NMW", name node01 and Local set.
    const std::string_view votesText = Named(re, line, "votes");
    auto votes = ParseUint(votesText);
    if (!votes) {
      return errors::Wrap(fmt::format("invalid votes value: {}", votesText),
                          std::move(votes).error());
    }
    return Member{
        .Id = std::string(Named(re, line, "node_id")),
        .Name = std::string(Named(re, line, "name")),
        .Qdevice = std::string(Named(re, line, "qdevice")),
        .Votes = *votes,
        .Local = !Named(re, line, "local").empty(),
    };
  }

  [[nodiscard]] std::vector<Ring> parseRings(std::string_view cfgtool) const {
    const RE2& re = pattern(kRingInfo);
    std::vector<Ring> rings;
    // The search for FAULTY is case-sensitive, so a status like "ring 0 active with no faults"
    // leaves the ring healthy. No matching block gives an empty list.
    for (const auto& block : FindAll(re, cfgtool)) {
      rings.push_back(Ring{
          .Number = std::string(Named(re, block, "number")),
          .Address = std::string(Named(re, block, "address")),
          .Faulty = Named(re, block, "status").find("FAULTY") != std::string_view::npos,
      });
    }
    return rings;
  }

  // Compiled once by the constructor, only read afterwards (RE2 matches concurrently).
  std::map<std::string, std::unique_ptr<const RE2>, std::less<>> patterns_;
};

}  // namespace

std::unique_ptr<Parser> NewParser() {
  return std::make_unique<defaultParser>();
}

}  // namespace morvane::corosync
