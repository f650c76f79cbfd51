/*
 * Turns flag declarations and a command line into an Outcome that tells the caller to go on or to
 * print and exit. Each declaration adds a FlagSpec to flags_, and the program reads the value
 * inside it through a pointer. Parse expands the arguments, lets Scanner match them to flags, and
 * has Apply convert and store the values. Only then does it look for flags that print something,
 * so these win over errors from the scan or the values. Declarations must come before Parse, since
 * a default sits in the member that a given value overwrites.
 */
#include <algorithm>
#include <set>
#include <utility>

#include "platform/flags/args_file.h"
#include "platform/flags/flag_declaration.h"
#include "platform/flags/flags.h"

namespace flags {
namespace {

// One flag as the command line gave it.
struct Given {
  // Not owned: it points into the parser's flags_, and Apply writes the value through it.
  FlagSpec* flag;
  std::string value;  // empty for a switch
  bool negated;       // --no-name
};

// The result of reading the arguments: the flags given up to the first error, and where the
// words to complete begin when --completion-bash came.
struct Scan {
  std::vector<Given> given;
  std::optional<errors::Error> error;
  // A view into the scanned arguments, which must therefore outlive the Scan.
  std::span<const std::string> completionWords;
};

// A following argument serves as a flag's value unless it looks like a flag itself; a lone "-"
// is a value.
bool UsableAsValue(std::string_view arg) {
  // "-5" counts as a flag here, so a negative number has to be joined to its flag, as in
  // "--name=-5".
  return !(arg.size() > 1 && arg[0] == '-');
}

// Walks the arguments once. next_ is the index of the first argument not yet consumed; Run and
// TakeNextAsValue both advance it. The first error stops the walk, but the flags collected before
// it stay in the result.
class Scanner {
 public:
  Scanner(std::span<const std::unique_ptr<FlagSpec>> flags, std::span<const std::string> args)
      : flags_(flags), args_(args) {}

  Scan Run() {
    bool flagsEnded = false;
    // The loop header has no increment because a flag may consume one argument or two.
    for (next_ = 0; next_ < args_.size() && !scan_.error;) {
      const std::string& arg = args_[next_++];
      // There are no positional arguments, so a plain word, a lone "-" and whatever follows "--"
      // are errors. This test must come before the prefix tests, or words after "--" would be read
      // as flags.
      if (flagsEnded || arg == "-" || !arg.starts_with('-')) {
        scan_.error = errors::Error("unexpected " + arg);
      } else if (arg == "--") {
        flagsEnded = true;
      } else if (arg.starts_with("--")) {
        // The words after --completion-bash are an unfinished command line of their own; scanning
        // them as flags would report errors in what the user is still typing.
        if (Long(std::string_view(arg).substr(2))) break;
      } else {
        Short(std::string_view(arg).substr(1));
      }
    }
    // Moves the result out, so a Scanner serves for a single Run.
    return std::move(scan_);
  }

 private:
  FlagSpec* Find(std::string_view name) const {
    for (const auto& flag : flags_) {
      if (flag->name == name) return flag.get();
    }
    return nullptr;
  }
  FlagSpec* FindShort(char letter) const {
    for (const auto& flag : flags_) {
      if (flag->shortName == letter) return flag.get();
    }
    return nullptr;
  }

  // Reads "--name", "--name=value", "--name value" or "--no-name". True when the rest of the
  // arguments are words to complete.
  bool Long(std::string_view body) {
    const size_t equals = body.find('=');
    // Without "=", equals is npos and the name is the whole body. "level=3" gives the name
    // "level", and the value is taken from after the "=".
    const std::string_view name = body.substr(0, equals);
    FlagSpec* flag = Find(name);
    bool negated = false;
    // The exact name was tried first, so a flag declared as "no-color" is found under its own
    // name. Otherwise the rest must name a switch; "--no-" before a flag that takes a value ends
    // as an unknown flag.
    if (flag == nullptr && name.starts_with("no-")) {
      flag = Find(name.substr(3));
      negated = flag != nullptr && flag->kind == Kind::kSwitch;
      if (!negated) flag = nullptr;
    }
    if (flag == nullptr) {
      scan_.error = errors::Error("unknown long flag '--" + std::string(name) + "'");
      return false;
    }
    if (flag->kind == Kind::kSwitch) {
      if (equals != std::string_view::npos) {
        scan_.error = errors::Error("unexpected " + std::string(body.substr(equals + 1)));
        return false;
      }
      scan_.given.push_back({flag, "", negated});
      if (flag->action == Action::kCompletion && !negated) {
        // next_ already stands past this flag, so the span starts at the first word to complete
        // and is empty when nothing follows.
        scan_.completionWords = args_.subspan(next_);
        return true;
      }
      return false;
    }
    if (equals != std::string_view::npos) {
      scan_.given.push_back({flag, std::string(body.substr(equals + 1)), false});
    } else {
      TakeNextAsValue(flag, "--" + std::string(name));
    }
    return false;
  }

  // Reads "-c value", "-cvalue", and switches run together ("-hc value").
  void Short(std::string_view letters) {
    // For "-hc value" with a switch h, the first round records h and goes on; c is the last letter
    // and takes the next argument. For "-cvalue" the first round stores "value" and returns, as
    // the letters after a flag that takes a value are never flags.
    for (size_t i = 0; i < letters.size(); ++i) {
      FlagSpec* flag = FindShort(letters[i]);
      if (flag == nullptr) {
        scan_.error = errors::Error("unknown short flag '-" + std::string(1, letters[i]) + "'");
        return;
      }
      if (flag->kind == Kind::kSwitch) {
        scan_.given.push_back({flag, "", false});
        continue;
      }
      if (i + 1 < letters.size()) {
        scan_.given.push_back({flag, std::string(letters.substr(i + 1)), false});
      } else {
        TakeNextAsValue(flag, "-" + std::string(1, letters[i]));
      }
      return;
    }
  }

  // `written` is the flag as the user typed it, for the error text. An argument that looks like a
  // flag is left unconsumed and the missing value is reported.
  void TakeNextAsValue(FlagSpec* flag, const std::string& written) {
    if (next_ < args_.size() && UsableAsValue(args_[next_])) {
      scan_.given.push_back({flag, args_[next_++], false});
    } else {
      scan_.error = errors::Error("expected argument for flag '" + written + "'");
    }
  }

  std::span<const std::unique_ptr<FlagSpec>> flags_;
  std::span<const std::string> args_;
  size_t next_ = 0;
  Scan scan_;
};

// Stores the given values in order; the first flag given twice or refusing its value ends it.
std::optional<errors::Error> Apply(const std::vector<Given>& given) {
  // Keyed by flag and not by spelling, so "--name" followed by "--no-name", or by its short form,
  // counts as a repeat. Values stored before an error stay stored.
  std::set<const FlagSpec*> seen;
  for (const Given& g : given) {
    if (!seen.insert(g.flag).second) {
      return errors::Error("flag '" + g.flag->name + "' cannot be repeated");
    }
    switch (g.flag->kind) {
      case Kind::kSwitch:
        g.flag->on = !g.negated;
        break;
      case Kind::kText:
        g.flag->text = g.value;
        break;
      case Kind::kDuration: {
        auto duration = text::ParseDuration(g.value);
        if (!duration) return std::move(duration).error();
        g.flag->duration = *duration;
        break;
      }
      case Kind::kInteger: {
        auto integer = text::ParseFlagInteger(g.value);
        if (!integer) return std::move(integer).error();
        g.flag->integer = *integer;
        break;
      }
    }
  }
  return std::nullopt;
}

// Keeps the default's text for the usage and stores its parsed value; a default that does not
// parse is a mistake of the program, returned to be reported.
template <typename T, typename ParseFunction>
std::optional<errors::Error> SetDefault(FlagSpec& flag, std::optional<std::string_view> text,
                                        T& value, ParseFunction parse) {
  // With no default, defaultText stays unset, which makes Placeholder show the name in capitals,
  // and the value keeps its zero initializer.
  if (!text) return std::nullopt;
  flag.defaultText = std::string(*text);
  auto parsed = parse(*text);
  if (!parsed) return errors::Wrap("default of flag '" + flag.name + "'", parsed.error());
  value = *parsed;
  return std::nullopt;
}

// Status 0 also when the text goes to `err`, as it does for --help.
Outcome Print(std::string out, std::string err = "") {
  return Outcome{.exit = true, .status = 0, .out = std::move(out), .err = std::move(err)};
}

// An unknown flag in "prog" gives "prog: error: unknown long flag '--x', try --help".
Outcome Failure(std::string_view program, const errors::Error& error) {
  return Outcome{.exit = true,
                 .status = 1,
                 .out = "",
                 .err = std::string(program) + ": error: " + error.Text() + ", try --help\n"};
}

}  // namespace

// The built-in flags are declared first, so they lead the usage text, and a program flag that
// reuses one of their names is noted as declared twice. They get no short form here; SetShort can
// add one later.
Parser::Parser(std::string description) : description_(std::move(description)) {
  struct BuiltIn {
    std::string_view name;
    std::string_view help;
    Action action;
  };
  constexpr BuiltIn kBuiltIns[] = {
      {"help", "Show context-sensitive help (also try --help-long and --help-man).", Action::kHelp},
      {"help-long", "Generate long help.", Action::kHelpLong},
      {"help-man", "Generate a man page.", Action::kHelpMan},
      {"completion-bash", "Output possible completions for the given args.", Action::kCompletion},
      {"completion-script-bash", "Generate completion script for bash.", Action::kBashScript},
      {"completion-script-zsh", "Generate completion script for ZSH.", Action::kZshScript},
  };
  for (const BuiltIn& builtIn : kBuiltIns) {
    FlagSpec& flag = Declare(builtIn.name, builtIn.help, 0);
    flag.kind = Kind::kSwitch;
    flag.action = builtIn.action;
    // Of these only --help is listed in the usage text, the man page and completions; the others
    // still parse.
    flag.hidden = builtIn.action != Action::kHelp;
  }
}

// Defined here because flags.h only forward-declares FlagSpec, and unique_ptr needs the complete
// type to delete it.
Parser::~Parser() = default;

// Keeps the first mistake and drops later ones. It takes an optional so that the result of
// SetDefault can be passed straight in.
void Parser::NoteMistake(std::optional<errors::Error> mistake) {
  if (mistake && !declarationError_) declarationError_ = std::move(mistake);
}

// Adds the flag even after a clash, so the declaring code always gets a usable pointer and the
// mistake surfaces in Parse. Each FlagSpec is allocated on its own because flags_ may move its
// elements as it grows, while the pointers handed out must stay valid.
FlagSpec& Parser::Declare(std::string_view name, std::string_view help, char shortName) {
  for (const auto& flag : flags_) {
    if (flag->name == name) NoteMistake(errors::Error("flag '" + flag->name + "' declared twice"));
    if (shortName != 0 && flag->shortName == shortName) {
      NoteMistake(errors::Error("short flag '-" + std::string(1, shortName) + "' taken"));
    }
  }
  auto flag = std::make_unique<FlagSpec>();
  flag->name = name;
  flag->help = help;
  flag->shortName = shortName;
  flags_.push_back(std::move(flag));
  return *flags_.back();
}

const std::string* Parser::Text(std::string_view name, std::string_view help,
                                std::optional<std::string_view> defaultValue, char shortName) {
  FlagSpec& flag = Declare(name, help, shortName);
  flag.kind = Kind::kText;
  if (defaultValue) {
    // An empty default is still a default: the usage text then shows it quoted, where a flag
    // without one shows its name in capitals.
    flag.defaultText = std::string(*defaultValue);
    flag.text = *defaultValue;
  }
  return &flag.text;
}

const bool* Parser::Switch(std::string_view name, std::string_view help, char shortName) {
  FlagSpec& flag = Declare(name, help, shortName);
  flag.kind = Kind::kSwitch;
  return &flag.on;
}

const bool* Parser::EnabledSwitch(std::string_view name, std::string_view help) {
  FlagSpec& flag = Declare(name, help, 0);
  flag.kind = Kind::kSwitch;
  flag.on = true;
  return &flag.on;
}

const text::Duration* Parser::Duration(std::string_view name, std::string_view help,
                                       std::optional<std::string_view> defaultText) {
  FlagSpec& flag = Declare(name, help, 0);
  flag.kind = Kind::kDuration;
  NoteMistake(SetDefault(flag, defaultText, flag.duration, text::ParseDuration));
  return &flag.duration;
}

const int64_t* Parser::Integer(std::string_view name, std::string_view help,
                               std::optional<std::string_view> defaultText) {
  FlagSpec& flag = Declare(name, help, 0);
  flag.kind = Kind::kInteger;
  NoteMistake(SetDefault(flag, defaultText, flag.integer, text::ParseFlagInteger));
  return &flag.integer;
}

void Parser::Manual(std::string summary, std::vector<ManSection> sections) {
  summary_ = std::move(summary);
  sections_ = std::move(sections);
}

void Parser::Version(std::string text) {
  // Not hidden, so it is listed like the program's own flags. Without this call "--version" is an
  // unknown flag.
  FlagSpec& flag = Declare("version", "Show application version.", 0);
  flag.kind = Kind::kSwitch;
  flag.action = Action::kVersion;
  version_ = std::move(text);
}

// The flag must already be declared. The letter must be free, and the target's own current letter
// counts as taken. Zero is no valid letter: it marks flags without a short form and would match
// them.
void Parser::SetShort(std::string_view name, char shortName) {
  FlagSpec* target = nullptr;
  for (const auto& flag : flags_) {
    if (flag->name == name) target = flag.get();
    if (flag->shortName == shortName) {
      NoteMistake(errors::Error("short flag '-" + std::string(1, shortName) + "' taken"));
    }
  }
  if (target != nullptr) {
    target->shortName = shortName;
  } else {
    NoteMistake(errors::Error("no flag '" + std::string(name) + "' to shorten"));
  }
}

Outcome Parser::Parse(std::string_view program, std::span<const std::string> args) {
  const std::string name = InvocationName(program);
  // Comes before everything else, so a wrong declaration fails every run, even one with --help.
  if (declarationError_) return Failure(name, *declarationError_);
  // Must live until the end of Parse, as scan.completionWords points into it. A file that cannot
  // be read fails here, before --help is looked at.
  const auto expanded = ExpandArgsFiles(args);
  if (!expanded) return Failure(name, expanded.error());

  const Scan scan = Scanner(flags_, *expanded).Run();
  // Runs even when the scan failed, on the flags read up to that point; its own error waits until
  // after the loop below.
  const std::optional<errors::Error> valueError = Apply(scan.given);

  // A help or script flag given before any error wins over it, as a user who asks for help
  // together with a typo wants the help.
  std::vector<const FlagSpec*> listed;
  for (const auto& flag : flags_) {
    if (!flag->hidden) listed.push_back(flag.get());
  }
  // The first printing flag on the command line decides: "--version --help" prints the version.
  // "--no-help" prints nothing.
  for (const Given& g : scan.given) {
    if (g.negated) continue;
    switch (g.flag->action) {
      case Action::kNone:
        break;
      case Action::kHelp:
        return Print("", Usage(name, description_, listed));
      case Action::kHelpLong:
        return Print(Usage(name, description_, listed));
      case Action::kHelpMan:
        return Print(ManPage(name, description_, summary_, listed, sections_));
      case Action::kCompletion:
        return Print(Completions(listed, scan.completionWords));
      case Action::kBashScript:
        return Print(BashCompletionScript(name));
      case Action::kZshScript:
        return Print(ZshCompletionScript(name));
      case Action::kVersion:
        return Print(version_);
    }
  }
  // When both errors exist, the one from the scan is reported.
  if (scan.error) return Failure(name, *scan.error);
  if (valueError) return Failure(name, *valueError);
  return Outcome{};
}

}  // namespace flags
