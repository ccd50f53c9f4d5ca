// Whole-path conversion through the host library at 10 to 10,000 nodes, both
// directions, on the plain pool. Time per node should not grow with the path:
// after the table of aggregates the program prints the time per node at each
// size and its ratio to the time per node at 10 nodes, from the fastest
// repetition of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "devpath_core.h"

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
  if (!Back.Ok() || Back.Value.Text != Text) {
    std::fprintf(stderr, "paths: the benchmark path does not survive the round trip\n");
    std::abort();
  }
}

void TextToBinary(benchmark::State &State) {
  std::u16string Text = PathText(State.range(0));
  devpath::Result<devpath::DevicePath> Check = devpath::TextToPath(Text);
  CheckSame(Text, Check.Value.Data);
  for (auto _ : State) {
    benchmark::DoNotOptimize(devpath::TextToPath(Text));
  }
}

void BinaryToText(benchmark::State &State) {
  std::u16string Text = PathText(State.range(0));
  devpath::Bytes Binary = devpath::TextToPath(Text).Value.Data;
  CheckSame(Text, Binary);
  for (auto _ : State) {
    benchmark::DoNotOptimize(devpath::RenderPath(Binary));
  }
}

void Register(const char *Name, void (*Function)(benchmark::State &)) {
  for (int64_t Size : kSizes) {
    benchmark::RegisterBenchmark(Name, Function)->Arg(Size)->Repetitions(kRepetitions);
  }
}

// Keeps the fastest repetition's time per node of every run.
class Table : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &R : Runs) {
      if (R.run_type != Run::RT_Iteration) {
        continue;
      }
      std::string Name = Key(R.benchmark_name());
      double PerNode = R.GetAdjustedRealTime() / NodesOf(Name);
      auto [Entry, Added] = Fastest.try_emplace(Name, PerNode);
      if (!Added) {
        Entry->second = std::min(Entry->second, PerNode);
      }
    }
  }

  void Print() const {
    std::printf("\n%-14s %8s %12s %10s\n", "direction", "nodes", "ns per node", "vs 10");
    for (const char *Direction : {"TextToBinary", "BinaryToText"}) {
      double Base = Fastest.at(std::string(Direction) + "/10");
      for (int64_t Size : kSizes) {
        double PerNode = Fastest.at(std::string(Direction) + "/" + std::to_string(Size));
        std::printf("%-14s %8lld %12.1f %9.2fx\n", Direction, static_cast<long long>(Size), PerNode,
                    PerNode / Base);
      }
    }
  }

 private:
  // "TextToBinary/100/repeats:9" to "TextToBinary/100".
  static std::string Key(const std::string &Name) {
    return Name.substr(0, Name.find('/', Name.find('/') + 1));
  }
  static double NodesOf(const std::string &Name) { return std::stod(Name.substr(Name.find('/') + 1)); }

  std::map<std::string, double> Fastest;
};

}  // namespace

int main(int argc, char **argv) {
  devpath::UsePlainPool();
  Register("TextToBinary", TextToBinary);
  Register("BinaryToText", BinaryToText);
  benchmark::Initialize(&argc, argv);
  Table Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  Reporter.Print();
  benchmark::Shutdown();
  return 0;
}
