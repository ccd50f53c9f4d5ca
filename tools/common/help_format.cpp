#include "help_format.h"

#include <cctype>
#include <sstream>

namespace fwtools {

namespace {

constexpr size_t kWidth = 80;
constexpr size_t kColumn = 30;

// A term and its text, the text from kColumn on (or on the next line when
// the term reaches it).
std::string Item(const std::string &Term, const std::string &Text) {
  std::string Line = "  " + Term;
  Line +=
      Line.size() + 1 >= kColumn ? "\n" + std::string(kColumn, ' ') : std::string(kColumn - Line.size(), ' ');
  return Line + FillText(Text, kColumn, kWidth) + "\n";
}

}  // namespace

std::string FillText(const std::string &Text, size_t Indent, size_t Width) {
  std::string Out;
  size_t Column = Indent;
  std::istringstream Lines(Text);
  std::string Line;
  bool FirstLine = true;
  while (std::getline(Lines, Line)) {
    if (!FirstLine) {
      Out += "\n" + std::string(Line.empty() ? 0 : Indent, ' ');
      Column = Indent;
    }
    FirstLine = false;
    std::istringstream Words(Line);
    std::string Word;
    bool LineStart = true;
    while (Words >> Word) {
      if (!LineStart && Column + 1 + Word.size() > Width) {
        Out += "\n" + std::string(Indent, ' ');
        Column = Indent;
        LineStart = true;
      }
      if (!LineStart) {
        Out += ' ';
        Column++;
      }
      Out += Word;
      Column += Word.size();
      LineStart = false;
    }
  }
  return Out;
}

HelpFormatter::HelpFormatter() {
  column_width(kColumn);
  label("Positionals", "Arguments");
  label("SUBCOMMAND", "COMMAND");
}

// Each group once, a blank line before it and none after.
std::string HelpFormatter::Groups(const CLI::App *App) const {
  std::string Out;
  for (const std::string &Group : App->get_groups()) {
    std::vector<const CLI::Option *> Options = App->get_options(
        [&Group](const CLI::Option *Each) { return Each->get_group() == Group && Each->nonpositional(); });
    if (!Group.empty() && !Options.empty()) {
      Out += make_group(Group, false, Options);
    }
  }
  return Out;
}

std::string HelpFormatter::make_help(const CLI::App *App, std::string Name, CLI::AppFormatMode Mode) const {
  if (Mode == CLI::AppFormatMode::Sub) {
    return make_expanded(App);
  }
  return make_description(App) + make_usage(App, Name) + make_positionals(App) + Groups(App) +
         make_subcommands(App, Mode) + "\n" + make_footer(App);
}

// A command's own page starts with its summary as a sentence.
std::string HelpFormatter::make_description(const CLI::App *App) const {
  std::string Text = App->get_description();
  if (Text.empty()) {
    return Text;
  }
  Text[0] = char(std::toupper(static_cast<unsigned char>(Text[0])));
  if (Text.back() != '.') {
    Text += '.';
  }
  return FillText(Text, 0, kWidth) + "\n";
}

std::string HelpFormatter::make_footer(const CLI::App *App) const {
  std::string Footer = App->get_footer();
  return Footer.empty() ? Footer : FillText(Footer, 0, kWidth) + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App *Sub) const {
  return Item(Sub->get_display_name(true), Sub->get_description());
}

std::string HelpFormatter::make_option(const CLI::Option *Option, bool Positional) const {
  return Item(make_option_name(Option, Positional) + make_option_opts(Option), make_option_desc(Option));
}

// The value's name and, for a choice, the choices; which options exclude
// each other and which are required, the descriptions say in words.
std::string HelpFormatter::make_option_opts(const CLI::Option *Option) const {
  if (Option->get_positional() || Option->get_type_size() == 0 || Option->get_type_name().empty()) {
    return "";
  }
  return " " + Option->get_type_name();
}

std::string HelpFormatter::make_option_desc(const CLI::Option *Option) const {
  return Option->get_description() + (Option->get_required() ? " (required)" : "");
}

}  // namespace fwtools
