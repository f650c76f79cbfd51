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

}  // namespace

std::string ManPage(std::string_view program, std::string_view description, FlagList flags) {
  std::string page = ".TH \"" + Roff(Upper(program)) + "\" 1\n";
  page += ".SH NAME\n" + Roff(program);
  if (!description.empty()) page += " \\- " + Roff(description);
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
  return page;
}

}  // namespace flags
