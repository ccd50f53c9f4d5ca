// Whole-path conversion at 10 to 10,000 nodes, both directions, on the plain
// pool: the library's walk alone (no loss checks), the library as callers get
// it (each node checked for what it loses), and the devpath commands
// in-process (to-binary TEXT, to-text HEX, output into a string). Then the
// inputs that once made the loss checks superlinear, at 1x, 4x and 16x their
// size. After the aggregates the program prints, from the fastest repetition
// of each: the time per node at each size against 10 nodes, each command
// against the library as callers get it at 10,000 nodes (goal: within 3x)
// and against its walk alone, and the time of each hostile input at 4x and
// 16x over 1x (linear: 4 and 16).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/console_options.h"
#include "devpath_core.h"
#include "tool.h"

namespace {

constexpr int kRepetitions = 9;
constexpr int64_t kSizes[] = {10, 100, 1000, 10000};

// Nodes of the families every build has, in their printed forms, with an
// instance separator now and then.
const char16_t *const kNodes[] = {
    u"Pci(0x1C,0x0)",           u"Ctrl(0x1)", u"MemoryMapped(0xB,0xFED00000,0xFED003FF)", u"BMC(0x1,0xCA2)",
    u"Path(0x3,0x20,12AB34CD)",
};

std::u16string PathText(int64_t Nodes) {
  std::u16string Text;
  for (int64_t Index = 0; Index < Nodes; Index++) {
    if (Index > 0) {
      Text += Index % 50 == 0 ? u',' : u'/';
    }
    Text += kNodes[Index % std::size(kNodes)];
  }
  return Text;
}

void CheckSame(const std::u16string &Text, const devpath::Bytes &Binary) {
  devpath::Result<devpath::DevicePath> Back = devpath::RenderPath(Binary);
  if (!Back.Ok() || Back.Value.Text != Text || !Back.Warnings.empty()) {
    std::fprintf(stderr, "paths: the benchmark path does not survive the round trip\n");
    std::abort();
  }
}

devpath::PathOptions Unchecked() {
  devpath::PathOptions Options;
  Options.CheckLosses = false;
  return Options;
}

void WalkTextToBinary(benchmark::State &State) {
  std::u16string Text = PathText(State.range(0));
  CheckSame(Text, devpath::TextToPath(Text).Value.Data);
  for (auto _ : State) {
    benchmark::DoNotOptimize(devpath::TextToPath(Text, Unchecked()));
  }
}

void WalkBinaryToText(benchmark::State &State) {
  std::u16string Text = PathText(State.range(0));
  devpath::Bytes Binary = devpath::TextToPath(Text).Value.Data;
  CheckSame(Text, Binary);
  for (auto _ : State) {
    benchmark::DoNotOptimize(devpath::RenderPath(Binary, Unchecked()));
  }
}

void TextToBinary(benchmark::State &State) {
  std::u16string Text = PathText(State.range(0));
  for (auto _ : State) {
    benchmark::DoNotOptimize(devpath::TextToPath(Text));
  }
}

void BinaryToText(benchmark::State &State) {
  devpath::Bytes Binary = devpath::TextToPath(PathText(State.range(0))).Value.Data;
  for (auto _ : State) {
    benchmark::DoNotOptimize(devpath::RenderPath(Binary));
  }
}

// One devpath command in-process; aborts unless it succeeds without a word
// on standard error, or, with Warns, with a warning.
void RunCommand(devpath::Options &O, bool Binary, bool Warns = false) {
  std::istringstream In;
  std::ostringstream Out, Err;
  devpath::Streams Io{In, Out, Err};
  int Status = Binary ? devpath::ToBinary(Io, O) : devpath::ToText(Io, O);
  if (Status != devpath::kSuccess || Err.str().empty() == Warns || Out.str().empty()) {
    std::fprintf(stderr, "paths: the command failed: %s\n", Err.str().substr(0, 300).c_str());
    std::abort();
  }
  benchmark::DoNotOptimize(Out.str().data());
}

void ToolToBinary(benchmark::State &State) {
  devpath::Options O;
  O.Input = devpath::Utf16ToUtf8(PathText(State.range(0)));
  for (auto _ : State) {
    RunCommand(O, true);
  }
}

void ToolToText(benchmark::State &State) {
  devpath::Options O;
  O.Input = devpath::ToHex(devpath::TextToPath(PathText(State.range(0))).Value.Data);
  for (auto _ : State) {
    RunCommand(O, false);
  }
}

// The hostile inputs, each with N parameters that the loss checks look at.
std::string Repeated(const char *Keyword, const char *Parameter, int64_t Count, const char *Last) {
  std::string Text = Keyword;
  for (int64_t Index = 0; Index < Count; Index++) {
    Text += Parameter;
  }
  return Text + Last;
}

void Hostile(benchmark::State &State, const std::string &Text, bool Warns = true) {
  devpath::Options O;
  O.Input = Text;
  for (auto _ : State) {
    RunCommand(O, true, Warns);
  }
}

// "Pci(0,0" and N extra parameters.
void ExtraParameters(benchmark::State &State) {
  Hostile(State, Repeated("Pci(0,0", ",0", State.range(0), ")"));
}

// AcpiAdr of N values none of which is a number.
void UnreadableAdr(benchmark::State &State) {
  Hostile(State, Repeated("AcpiAdr(", "zz,", State.range(0), "zz)"));
}

// Dns of N short IPv6 forms, each printed written out: a respelling, no loss.
void ShortIpv6Dns(benchmark::State &State) {
  Hostile(State, Repeated("Dns(", "::1,", State.range(0), "::2)"), false);
}

struct Hostility {
  const char *Name;
  void (*Function)(benchmark::State &);
  int64_t Base;  // N at 1x
};

// Dns holds at most 4,095 addresses, AcpiAdr 16,382 values.
// ",0" 8,388,600 times and the rest fill 16 MiB.
constexpr int64_t kAtInputLimit = 8388600;

constexpr Hostility kHostile[] = {
    {"ExtraParameters", ExtraParameters, 4000},
    {"UnreadableAdr", UnreadableAdr, 1000},
    {"ShortIpv6Dns", ShortIpv6Dns, 250},
};

void Register(const char *Name, void (*Function)(benchmark::State &)) {
  for (int64_t Size : kSizes) {
    benchmark::RegisterBenchmark(Name, Function)->Arg(Size)->Repetitions(kRepetitions);
  }
}

// Keeps the fastest repetition's time of every run.
class Table : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &R : Runs) {
      if (R.run_type != Run::RT_Iteration) {
        continue;
      }
      auto [Entry, Added] = Fastest.try_emplace(Key(R.benchmark_name()), R.GetAdjustedRealTime());
      if (!Added) {
        Entry->second = std::min(Entry->second, R.GetAdjustedRealTime());
      }
    }
  }

  void Print() const {
    if (Fastest.size() < 20) {
      return;  // a filtered run: the tables need every benchmark
    }
    std::printf("\n%-18s %8s %12s %10s\n", "conversion", "nodes", "ns per node", "vs 10");
    for (const char *Name : {"WalkTextToBinary", "WalkBinaryToText", "TextToBinary", "BinaryToText"}) {
      double Base = PerNode(Name, 10);
      for (int64_t Size : kSizes) {
        std::printf("%-18s %8lld %12.1f %9.2fx\n", Name, static_cast<long long>(Size), PerNode(Name, Size),
                    PerNode(Name, Size) / Base);
      }
    }
    // The commands against the library as callers get it (loss checks on),
    // the goal, and against its walk alone.
    std::printf("\n%-16s %12s %12s %8s %12s %8s %6s %5s\n", "at 10,000 nodes", "ns per node", "library",
                "ratio", "walk alone", "ratio", "goal", "met");
    const std::array<const char *, 3> Rows[] = {{"ToolToBinary", "TextToBinary", "WalkTextToBinary"},
                                                {"ToolToText", "BinaryToText", "WalkBinaryToText"}};
    for (const auto &[Name, Library, Walk] : Rows) {
      double Ratio = PerNode(Name, 10000) / PerNode(Library, 10000);
      std::printf("%-16s %12.1f %12.1f %7.2fx %12.1f %7.2fx %5s %5s\n", Name, PerNode(Name, 10000),
                  PerNode(Library, 10000), Ratio, PerNode(Walk, 10000),
                  PerNode(Name, 10000) / PerNode(Walk, 10000), "3x", Ratio <= 3 ? "yes" : "no");
    }
    std::printf("\n%-18s %10s %12s %10s %10s\n", "hostile input", "N at 1x", "ms at 1x", "4x / 1x",
                "16x / 1x");
    for (const Hostility &Each : kHostile) {
      double One = Time(Each.Name, Each.Base);
      std::printf("%-18s %10lld %12.2f %10.2f %10.2f\n", Each.Name, static_cast<long long>(Each.Base),
                  One / 1e6, Time(Each.Name, 4 * Each.Base) / One, Time(Each.Name, 16 * Each.Base) / One);
    }
    std::printf(
        "ExtraParameters at N = %lld (16 MiB of text): %.2f ms, %.2fx the time at 1x for %.0fx the input\n",
        static_cast<long long>(kAtInputLimit), Time("ExtraParameters", kAtInputLimit) / 1e6,
        Time("ExtraParameters", kAtInputLimit) / Time("ExtraParameters", kHostile[0].Base),
        double(kAtInputLimit) / double(kHostile[0].Base));
  }

 private:
  // "TextToBinary/100/repeats:9" to "TextToBinary/100".
  static std::string Key(const std::string &Name) {
    return Name.substr(0, Name.find('/', Name.find('/') + 1));
  }

  double Time(const std::string &Name, int64_t Size) const {
    return Fastest.at(Name + "/" + std::to_string(Size));
  }
  double PerNode(const std::string &Name, int64_t Size) const { return Time(Name, Size) / double(Size); }

  std::map<std::string, double> Fastest;
};

}  // namespace

int main(int argc, char **argv) {
  devpath::UsePlainPool();
  Register("WalkTextToBinary", WalkTextToBinary);
  Register("WalkBinaryToText", WalkBinaryToText);
  Register("TextToBinary", TextToBinary);
  Register("BinaryToText", BinaryToText);
  benchmark::RegisterBenchmark("ToolToBinary", ToolToBinary)->Arg(10000)->Repetitions(kRepetitions);
  benchmark::RegisterBenchmark("ToolToText", ToolToText)->Arg(10000)->Repetitions(kRepetitions);
  for (const Hostility &Each : kHostile) {
    for (int64_t Scale : {1, 4, 16}) {
      benchmark::RegisterBenchmark(Each.Name, Each.Function)->Arg(Scale * Each.Base)->Repetitions(3);
    }
  }
  // Extra parameters up to the 16 MiB that devpath reads.
  benchmark::RegisterBenchmark("ExtraParameters", ExtraParameters)
      ->Arg(kAtInputLimit)
      ->Iterations(1)
      ->Repetitions(1);
  benchmark::ConsoleReporter::OutputOptions Options = ConsoleOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  Table Reporter(Options);
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.Print();
  benchmark::Shutdown();
  return 0;
}
