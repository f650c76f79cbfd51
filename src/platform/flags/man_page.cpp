#include "platform/flags/flag_declaration.h"

namespace flags {
namespace {

// Text safe to put on a roff line: backslashes escaped, and a leading "." or "'" kept from
// reading as a request.
std::string Roff(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  if (out.starts_with('.') || out.starts_with('\'')) out.insert(0, "\\&");
  return out;
}

// An option name: roff prints a plain "-" as a hyphen, which cannot be typed back in a shell.
std::string Option(std::string_view name) {
  std::string out;
  for (const char c : Roff(name)) {
    if (c == '-') out += '\\';
    out += c;
  }
  return out;
}

// One paragraph of a section: plain lines, or "TERM\tTEXT" as a tagged paragraph.
std::string Paragraph(const std::vector<std::string>& lines) {
  // Lines before the first tag start a plain paragraph; each tag starts a tagged one.
  std::string out = lines.empty() || lines.front().find('\t') == std::string::npos ? ".PP\n" : "";
  for (const std::string& line : lines) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      out += Roff(line) + "\n";
    } else {
      out += ".TP\n\\fB" + Roff(line.substr(0, tab)) + "\\fR\n" + Roff(line.substr(tab + 1)) + "\n";
    }
  }
  return out;
}

}  // namespace

std::string ManPage(std::string_view program, std::string_view description,
                    std::string_view summary, FlagList flags,
                    std::span<const ManSection> sections) {
  std::string page = ".TH \"" + Roff(Upper(program)) + "\" 1\n";
  page += ".SH NAME\n" + Roff(program);
  if (summary.empty()) summary = description;
  if (!summary.empty()) page += " \\- " + Roff(summary);
  page += "\n.SH SYNOPSIS\n\\fB" + Roff(program) + "\\fR [\\fI<flags>\\fR]\n";
  if (!description.empty()) page += ".SH DESCRIPTION\n" + Roff(description) + "\n";
  page += ".SH OPTIONS\n";
  for (const FlagSpec* flag : flags) {
    page += ".TP\n";
    if (flag->shortName != 0) page += "\\fB" + Option(std::string{'-', flag->shortName}) + "\\fR, ";
    page += "\\fB" + Option("--" + flag->name) + "\\fR";
    if (flag->kind != Kind::kSwitch) page += "=\\fI" + Roff(Placeholder(*flag)) + "\\fR";
    page += "\n" + (flag->help.empty() ? std::string("\\&") : Roff(flag->help)) + "\n";
  }
  for (const ManSection& section : sections) {
    page += ".SH " + Upper(Roff(section.title)) + "\n";
    for (const auto& paragraph : section.paragraphs) page += Paragraph(paragraph);
  }
  return page;
}

}  // namespace flags
