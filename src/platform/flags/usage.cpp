/*
 * Builds the help text and holds the naming helpers that the parser and the man page share. Usage
 * works in two passes: the first renders the flag columns and finds their common width, the second
 * prints each with its help beside or below it.
 */
#include <algorithm>
#include <cctype>

#include "platform/flags/flag_declaration.h"
#include "platform/text/quote.h"

namespace flags {
namespace {

constexpr size_t kIndent = 2;
constexpr size_t kGap = 2;
// The widest flag column that still has its help beside it; wider ones put the help below.
constexpr size_t kColumnCap = 24;

std::string FlagColumn(const FlagSpec& flag) {
  // Both prefixes are six characters long, so long names line up whether or not there is a short
  // form.
  std::string column =
      flag.shortName != 0 ? std::string{'-', flag.shortName, ','} + " --" : std::string("    --");
  column += flag.name;
  if (flag.kind != Kind::kSwitch) column += "=" + Placeholder(flag);
  return column;
}

}  // namespace

// Trailing slashes are dropped first: "/usr/bin/" gives "bin" and "//" gives "/". An empty path
// gives ".".
std::string InvocationName(std::string_view path) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path.empty()) return ".";
  if (path == "/") return "/";
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string Upper(std::string_view text) {
  std::string out(text);
  // toupper is undefined for negative values, hence the unsigned char parameter.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

std::string Placeholder(const FlagSpec& flag) {
  if (flag.kind == Kind::kSwitch) return "";
  if (!flag.defaultText) return Upper(flag.name);
  return flag.kind == Kind::kText ? text::Quote(*flag.defaultText) : *flag.defaultText;
}

std::string Usage(std::string_view program, std::string_view description, FlagList flags) {
  std::string usage = "usage: " + std::string(program) + " [<flags>]\n\n";
  if (!description.empty()) usage += std::string(description) + "\n\n";
  usage += "Flags:\n";
  std::vector<std::string> columns;
  size_t width = 0;
  for (const FlagSpec* flag : flags) {
    columns.push_back(FlagColumn(*flag));
    width = std::max(width, columns.back().size());
  }
  // Columns of 10, 18 and 40 characters give a width of 24, so help starts after 2 + 24 + 2 = 28
  // characters. The 18 one gets 24 - 18 + 2 = 8 spaces; the 40 one has its help on the next line,
  // indented by 28.
  width = std::min(width, kColumnCap);
  const std::string helpIndent(kIndent + width + kGap, ' ');
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string& help = flags[i]->help;
    usage += std::string(kIndent, ' ') + columns[i];
    if (help.empty()) {
      usage += '\n';
    } else if (columns[i].size() > width) {
      usage += '\n';
      usage += helpIndent;
      usage += help;
      usage += '\n';
    } else {
      usage += std::string(width - columns[i].size() + kGap, ' ') + help + "\n";
    }
  }
  return usage + "\n";
}

}  // namespace flags
