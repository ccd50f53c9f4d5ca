// The layout of the tools' --help: CLI11's sections, with each description
// filled to the width of a terminal and without CLI11's own annotations.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace fwtools {

class HelpFormatter : public CLI::Formatter {
 public:
  HelpFormatter();

  std::string make_help(const CLI::App *App, std::string Name, CLI::AppFormatMode Mode) const override;
  std::string make_description(const CLI::App *App) const override;
  std::string make_footer(const CLI::App *App) const override;
  std::string make_subcommand(const CLI::App *Sub) const override;
  std::string make_option(const CLI::Option *Option, bool Positional) const override;
  std::string make_option_opts(const CLI::Option *Option) const override;
  std::string make_option_desc(const CLI::Option *Option) const override;

 private:
  std::string Groups(const CLI::App *App) const;
};

// Text filled to Width columns, each line after the first indented by
// Indent; a line break in Text stays.
std::string FillText(const std::string &Text, size_t Indent, size_t Width);

}  // namespace fwtools
