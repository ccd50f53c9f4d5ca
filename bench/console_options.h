// The console output of the benchmark programs, whose own reporters take no
// notice of --benchmark_color: colour on a terminal, or as that flag says.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string_view>

inline benchmark::ConsoleReporter::OutputOptions ConsoleOptions(int Count, char **Arguments) {
  constexpr std::string_view Flag = "--benchmark_color=";
  std::string_view Color = "auto";
  for (int Index = 1; Index < Count; Index++) {
    std::string_view Argument = Arguments[Index];
    if (Argument.starts_with(Flag)) {
      Color = Argument.substr(Flag.size());
    }
  }
  bool Colour =
      Color == "auto" ? isatty(STDOUT_FILENO) != 0 : Color == "true" || Color == "yes" || Color == "1";
  return Colour ? benchmark::ConsoleReporter::OO_ColorTabular : benchmark::ConsoleReporter::OO_Tabular;
}
