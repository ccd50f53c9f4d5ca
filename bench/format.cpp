// The format engine against the C library's snprintf on the formats the node
// printers use, and the engine's counting pass against its writing pass. The
// engine renders UTF-16 from a UTF-16 format (the printers' flag word 0x140),
// snprintf 8-bit text from the equivalent C format. After the table of
// aggregates the program prints, per format, snprintf time / engine time and
// count / write, from the fastest repetition of each.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "format/engine.h"

namespace {

constexpr UINTN kWrite = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT;
constexpr UINTN kCount = kWrite | FMT_COUNT_ONLY;
constexpr size_t kBufferSize = 128;
constexpr int kRepetitions = 15;

const EFI_GUID kGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
const UINT8 kMac[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
const UINT8 kNamespace[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

#define GUID_C_FORMAT "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
#define GUID_C_FIELDS                                                                                    \
  kGuid.Data1, kGuid.Data2, kGuid.Data3, kGuid.Data4[0], kGuid.Data4[1], kGuid.Data4[2], kGuid.Data4[3], \
      kGuid.Data4[4], kGuid.Data4[5], kGuid.Data4[6], kGuid.Data4[7]

// One printer format: the engine's form with its arguments, and the C form.
#define FORMAT_CASE(Name, EngineFormat, EngineArguments, CFormat, CArguments)                                \
  void Engine_##Name(benchmark::State &State) {                                                              \
    CHAR16 Buffer[kBufferSize];                                                                              \
    for (auto _ : State) {                                                                                   \
      benchmark::DoNotOptimize(FormatWithFlags(Buffer, kBufferSize, kWrite, EngineFormat, EngineArguments)); \
      benchmark::ClobberMemory();                                                                            \
    }                                                                                                        \
  }                                                                                                          \
  void Count_##Name(benchmark::State &State) {                                                               \
    for (auto _ : State) {                                                                                   \
      benchmark::DoNotOptimize(FormatWithFlags(nullptr, 0, kCount, EngineFormat, EngineArguments));          \
    }                                                                                                        \
  }                                                                                                          \
  void Snprintf_##Name(benchmark::State &State) {                                                            \
    char Buffer[kBufferSize];                                                                                \
    for (auto _ : State) {                                                                                   \
      benchmark::DoNotOptimize(snprintf(Buffer, kBufferSize, CFormat, CArguments));                          \
      benchmark::ClobberMemory();                                                                            \
    }                                                                                                        \
  }

#define ARGS(...) __VA_ARGS__

FORMAT_CASE(Pci, u"Pci(0x%x,0x%x)", ARGS(0x1F, 0x2), "Pci(0x%X,0x%X)", ARGS(0x1F, 0x2))
FORMAT_CASE(HardDrive, u"HD(%d,%s,%g,", ARGS(1, u"GPT", &kGuid), "HD(%d,%s," GUID_C_FORMAT ",",
            ARGS(1, "GPT", GUID_C_FIELDS))
FORMAT_CASE(Bluetooth, u"Bluetooth(%02x%02x%02x%02x%02x%02x)",
            ARGS(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5]), "Bluetooth(%02X%02X%02X%02X%02X%02X)",
            ARGS(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5]))
FORMAT_CASE(Acpi, u"Acpi(0x%08x,0x%x)", ARGS(0x0A0341D0u, 0), "Acpi(0x%08X,0x%X)", ARGS(0x0A0341D0u, 0))
FORMAT_CASE(IPv4, u"%d.%d.%d.%d", ARGS(192, 168, 0, 1), "%d.%d.%d.%d", ARGS(192, 168, 0, 1))
FORMAT_CASE(RamDisk, u"RamDisk(0x%lx,0x%lx,%d,%g)", ARGS(0x10000000ull, 0x1FFFFFFFull, 0, &kGuid),
            "RamDisk(0x%llX,0x%llX,%d," GUID_C_FORMAT ")",
            ARGS(0x10000000ull, 0x1FFFFFFFull, 0, GUID_C_FIELDS))
FORMAT_CASE(NVMe, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
            ARGS(1, kNamespace[0], kNamespace[1], kNamespace[2], kNamespace[3], kNamespace[4], kNamespace[5],
                 kNamespace[6], kNamespace[7]),
            "NVMe(0x%X,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)",
            ARGS(1, kNamespace[0], kNamespace[1], kNamespace[2], kNamespace[3], kNamespace[4], kNamespace[5],
                 kNamespace[6], kNamespace[7]))
FORMAT_CASE(Uri, u"Uri(%a)", ARGS("http://192.168.0.1/boot/bootx64.efi"), "Uri(%s)",
            ARGS("http://192.168.0.1/boot/bootx64.efi"))

struct Registered {
  const char *Name;
  void (*Engine)(benchmark::State &);
  void (*Count)(benchmark::State &);
  void (*Snprintf)(benchmark::State &);
};

#define REGISTERED(Name) \
  { #Name, Engine_##Name, Count_##Name, Snprintf_##Name }
const Registered kCases[] = {REGISTERED(Pci),  REGISTERED(HardDrive), REGISTERED(Bluetooth), REGISTERED(Acpi),
                             REGISTERED(IPv4), REGISTERED(RamDisk),   REGISTERED(NVMe),      REGISTERED(Uri)};

// The console table of aggregates, then the ratios of the fastest
// repetitions: the quietest moments of a shared machine.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &R : Runs) {
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "min" && !R.error_occurred) {
        Fastest[R.run_name.function_name] = R.GetAdjustedCPUTime();
      }
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    printf("\nfastest of %d repetitions\n%-10s %12s %12s %12s %16s %14s\n", kRepetitions, "format",
           "snprintf", "engine", "count", "snprintf/engine", "count/write");
    for (const auto &c : kCases) {
      auto Find = [&](const char *Kind) {
        auto Entry = Fastest.find(std::string(Kind) + "/" + c.Name);
        return Entry == Fastest.end() ? 0.0 : Entry->second;
      };
      double Snprintf = Find("snprintf"), Engine = Find("engine"), Count = Find("count");
      if (Engine == 0.0) {
        continue;
      }
      printf("%-10s %10.1fns %10.1fns %10.1fns %15.2fx %13.2fx\n", c.Name, Snprintf, Engine, Count,
             Snprintf / Engine, Count / Engine);
    }
  }

 private:
  std::map<std::string, double> Fastest;
};

double Fastest(const std::vector<double> &Times) {
  return *std::min_element(Times.begin(), Times.end());
}

}  // namespace

int main(int argc, char **argv) {
  for (const auto &c : kCases) {
    for (const auto &[Kind, Function] :
         {std::pair{"snprintf/", c.Snprintf}, std::pair{"engine/", c.Engine}, std::pair{"count/", c.Count}}) {
      benchmark::RegisterBenchmark((Kind + std::string(c.Name)).c_str(), Function)
          ->Repetitions(kRepetitions)
          ->MinTime(0.05)
          ->ComputeStatistics("min", Fastest)
          ->DisplayAggregatesOnly(true);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  RatioReporter Reporter;
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  return 0;
}
