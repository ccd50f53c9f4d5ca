// The format engine and the node paths against the C library, each pair
// checked for the same output before anything is timed:
// - every printer format: the engine writing (flag word 0x140) and counting
//   (0x2140) against snprintf of the equivalent C format and against {fmt}'s
//   format_to_n of the same 8-bit text, with its format parsed at run time
//   and compiled (FMT_COMPILE), the goal taken against the faster of the two;
// - "%s" and "%a" by length against snprintf "%s" of an 8-bit string as long
//   and against memcpy of the bytes the engine writes;
// - every printer row of NodePrinterTable: its printer appending to a reused
//   accumulator, against one snprintf of the same text;
// - every keyword: the host library's lookup, the parser and the node's
//   release, against sscanf of the same fields.
// Repetitions are interleaved at random; every ratio comes from the fastest
// repetition of each side. The program ends with one table: measure, ratio,
// goal, met.
#include <benchmark/benchmark.h>
#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/console_options.h"
#include "devpath_core.h"
#include "format/engine.h"
#include "support/memory.h"

namespace {

// Both words set wide output and wide format, so the engine calls in this program pass a CHAR16
// buffer and a u"" format. kCount is built from kWrite and differs in the count bit alone, which
// makes count / write a comparison of the same conversion work.
constexpr UINTN kWrite = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT;
constexpr UINTN kCount = kWrite | FMT_COUNT_ONLY;
// A capacity in units, not bytes: 256 CHAR16 for the engine and 256 char for the C library. The
// printer formats and the node texts have to fit with their terminator, or snprintf would cut its
// text and the comparison would fail. The runs by length size their own buffers.
constexpr size_t kBufferSize = 256;
// Register asks for this many repetitions and PrintTable prints the number in its heading, so both
// follow a change here.
constexpr int kRepetitions = 15;

// The checks call this while benchmarks are being registered, before the first one runs, so a pair
// that disagrees ends the program without a single timing. Because it never returns, a caller such
// as NodeOf may use its value after the check without another branch.
[[noreturn]] void Mismatch(const std::string &What, const std::string &Ours, const std::string &Theirs) {
  std::fprintf(stderr, "format: %s differ: \"%s\" against \"%s\"\n", What.c_str(), Ours.c_str(),
               Theirs.c_str());
  std::abort();
}

// The low bytes of UTF-16 text, for comparison with the C library's 8-bit text.
std::string Narrow(const CHAR16 *Text, size_t Length) {
  std::string Out;
  for (size_t Index = 0; Index < Length; Index++) {
    // The cast drops the high byte, so 0x0141 would compare as 0x41, 'A'. The test texts are
    // ASCII, where nothing is lost; a new case should keep to that for the comparison to mean the
    // whole unit.
    Out += static_cast<char>(Text[Index]);
  }
  return Out;
}

// This form stops at the terminator and serves the keywords and parameters, which become benchmark
// names and the 8-bit input of sscanf.
std::string Narrow(const char16_t *Text) {
  std::string Out;
  for (; *Text != 0; Text++) {
    Out += static_cast<char>(*Text);
  }
  return Out;
}

// --- one goal of the closing table -------------------------------------------

struct Goal {
  // The label in the first column; the longest one sets the width of that column.
  std::string Measure;
  // Run names; the ratio is the fastest numerator's time / the denominator's.
  std::vector<std::string> Numerators;
  // This and the numerators must match the names given to Register letter for letter, since
  // PrintTable finds the times by name. A name without a time gives a line with "-" that counts as
  // not met.
  std::string Denominator;
  // Compared with the unrounded ratio, and printed with one decimal.
  double Target;
  bool AtLeast;  // ratio >= Target, else ratio <= Target
};

// Built on the first call and shared by the registering functions, which append, and PrintTable,
// which reads. The order of registration is therefore the order of the lines in the table.
std::vector<Goal> &Goals() {
  static std::vector<Goal> All;
  return All;
}

// The body is copied into the lambda because the benchmark runs long after this call has returned.
// The statistic must keep the name "min": Fastest::ReportRuns picks its times by that name. With
// 15 repetitions, the aggregate is the smallest of 15 times, so a repetition slowed by other work
// on the machine doesn't enter the ratio.
void Register(const std::string &Name, const std::function<void(benchmark::State &)> &Body) {
  benchmark::RegisterBenchmark(Name.c_str(), [Body](benchmark::State &State) { Body(State); })
      ->Repetitions(kRepetitions)
      ->MinTime(0.02)
      ->ComputeStatistics(
          "min",
          [](const std::vector<double> &Times) { return *std::min_element(Times.begin(), Times.end()); })
      ->DisplayAggregatesOnly(true);
}

// --- printer formats -----------------------------------------------------------

const EFI_GUID kGuid = {0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};
const UINT8 kMac[6] = {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E};
const UINT8 kNamespace[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};

// Eleven conversions for the eleven values of GUID_C_FIELDS, which must stay in step. For kGuid
// they print 8BE4DF61-93CA-11D2-AA0D-00E098032B8C, the text the engine makes from one %g and a
// pointer to the GUID.
#define GUID_C_FORMAT "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X"
#define GUID_C_FIELDS                                                                                    \
  kGuid.Data1, kGuid.Data2, kGuid.Data3, kGuid.Data4[0], kGuid.Data4[1], kGuid.Data4[2], kGuid.Data4[3], \
      kGuid.Data4[4], kGuid.Data4[5], kGuid.Data4[6], kGuid.Data4[7]

// The same eleven fields in {fmt}'s syntax. Being a string literal, it joins with the text around
// it at compile time, which FMT_COMPILE needs.
#define GUID_FMT_FORMAT "{:08X}-{:04X}-{:04X}-{:02X}{:02X}-{:02X}{:02X}{:02X}{:02X}{:02X}{:02X}"

// The words are plain 16-bit numbers in text order, so FE80 comes first and no byte swapping takes
// part in this format.
const UINT16 kIPv6[8] = {0xFE80, 0x0000, 0x0000, 0x0000, 0x0202, 0xB3FF, 0xFE1E, 0x8329};
#define IPV6_FIELDS kIPv6[0], kIPv6[1], kIPv6[2], kIPv6[3], kIPv6[4], kIPv6[5], kIPv6[6], kIPv6[7]

// One printer format: the engine's form with its arguments, the C form and
// {fmt}'s, whose two calls write a terminator as snprintf does. Each side is
// a function of its own, called directly from the timed loop.
#define ARGS(...) __VA_ARGS__
// Pci becomes the struct PciFormat with the label "Pci"; ARGS carries a list with commas through
// as one macro argument. format_to_n adds no terminator, so it may write Size - 1 characters at
// most, and Result.out, one past the last character written, still lies inside the buffer for the
// zero. Result.size is the full length even if the text was cut, so Size must be at least 1 and a
// cut text shows up in the length.
#define FORMAT_CASE(Name, EngineFormat, EngineArguments, CFormat, CArguments, FmtFormat, FmtArguments)     \
  struct Name##Format {                                                                                    \
    static constexpr const char *Label = #Name;                                                            \
    static UINTN Engine(CHAR16 *Buffer, UINTN Size, UINTN Flags) {                                         \
      return FormatWithFlags(Buffer, Size, Flags, EngineFormat, EngineArguments);                          \
    }                                                                                                      \
    static int Snprintf(char *Buffer, size_t Size) { return snprintf(Buffer, Size, CFormat, CArguments); } \
    static size_t Fmt(char *Buffer, size_t Size) {                                                         \
      auto Result = fmt::format_to_n(Buffer, Size - 1, FmtFormat, FmtArguments);                           \
      *Result.out = 0;                                                                                     \
      return Result.size;                                                                                  \
    }                                                                                                      \
    static size_t FmtCompiled(char *Buffer, size_t Size) {                                                 \
      auto Result = fmt::format_to_n(Buffer, Size - 1, FMT_COMPILE(FmtFormat), FmtArguments);              \
      *Result.out = 0;                                                                                     \
      return Result.size;                                                                                  \
    }                                                                                                      \
  };

// The engine's lower-case %x stands against the C library's %X, as both give upper-case digits:
// the text is Pci(0x1F,0x2) on every side. A new case also needs a line in RegisterFormats.
FORMAT_CASE(Pci, u"Pci(0x%x,0x%x)", ARGS(0x1F, 0x2), "Pci(0x%X,0x%X)", ARGS(0x1F, 0x2), "Pci(0x{:X},0x{:X})",
            ARGS(0x1F, 0x2))
FORMAT_CASE(HardDrive, u"HD(%d,%s,%g,", ARGS(1, u"GPT", &kGuid), "HD(%d,%s," GUID_C_FORMAT ",",
            ARGS(1, "GPT", GUID_C_FIELDS), "HD({},{}," GUID_FMT_FORMAT ",", ARGS(1, "GPT", GUID_C_FIELDS))
FORMAT_CASE(Bluetooth, u"Bluetooth(%02x%02x%02x%02x%02x%02x)",
            ARGS(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5]), "Bluetooth(%02X%02X%02X%02X%02X%02X)",
            ARGS(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5]),
            "Bluetooth({:02X}{:02X}{:02X}{:02X}{:02X}{:02X})",
            ARGS(kMac[0], kMac[1], kMac[2], kMac[3], kMac[4], kMac[5]))
FORMAT_CASE(Acpi, u"Acpi(0x%08x,0x%x)", ARGS(0x0A0341D0u, 0), "Acpi(0x%08X,0x%X)", ARGS(0x0A0341D0u, 0),
            "Acpi(0x{:08X},0x{:X})", ARGS(0x0A0341D0u, 0))
FORMAT_CASE(IPv4, u"%d.%d.%d.%d", ARGS(192, 168, 0, 1), "%d.%d.%d.%d", ARGS(192, 168, 0, 1), "{}.{}.{}.{}",
            ARGS(192, 168, 0, 1))
FORMAT_CASE(IPv6, u"%04x:%04x:%04x:%04x:%04x:%04x:%04x:%04x", ARGS(IPV6_FIELDS),
            "%04X:%04X:%04X:%04X:%04X:%04X:%04X:%04X", ARGS(IPV6_FIELDS),
            "{:04X}:{:04X}:{:04X}:{:04X}:{:04X}:{:04X}:{:04X}:{:04X}", ARGS(IPV6_FIELDS))
FORMAT_CASE(Media, u"Media(%g)", ARGS(&kGuid), "Media(" GUID_C_FORMAT ")", ARGS(GUID_C_FIELDS),
            "Media(" GUID_FMT_FORMAT ")", ARGS(GUID_C_FIELDS))
FORMAT_CASE(RamDisk, u"RamDisk(0x%lx,0x%lx,%d,%g)", ARGS(0x10000000ull, 0x1FFFFFFFull, 0, &kGuid),
            "RamDisk(0x%llX,0x%llX,%d," GUID_C_FORMAT ")",
            ARGS(0x10000000ull, 0x1FFFFFFFull, 0, GUID_C_FIELDS),
            "RamDisk(0x{:X},0x{:X},{}," GUID_FMT_FORMAT ")",
            ARGS(0x10000000ull, 0x1FFFFFFFull, 0, GUID_C_FIELDS))
FORMAT_CASE(NVMe, u"NVMe(0x%x,%02x-%02x-%02x-%02x-%02x-%02x-%02x-%02x)",
            ARGS(1, kNamespace[0], kNamespace[1], kNamespace[2], kNamespace[3], kNamespace[4], kNamespace[5],
                 kNamespace[6], kNamespace[7]),
            "NVMe(0x%X,%02X-%02X-%02X-%02X-%02X-%02X-%02X-%02X)",
            ARGS(1, kNamespace[0], kNamespace[1], kNamespace[2], kNamespace[3], kNamespace[4], kNamespace[5],
                 kNamespace[6], kNamespace[7]),
            "NVMe(0x{:X},{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X})",
            ARGS(1, kNamespace[0], kNamespace[1], kNamespace[2], kNamespace[3], kNamespace[4], kNamespace[5],
                 kNamespace[6], kNamespace[7]))
FORMAT_CASE(Uri, u"Uri(%a)", ARGS("http://192.168.0.1/boot/bootx64.efi"), "Uri(%s)",
            ARGS("http://192.168.0.1/boot/bootx64.efi"), "Uri({})",
            ARGS("http://192.168.0.1/boot/bootx64.efi"))

template <typename Case>
void RegisterFormat() {
  // The engine's text in Ours is the reference for snprintf, for the counting call and for both
  // {fmt} forms. Registration follows only when all of them agree.
  CHAR16 Ours[kBufferSize];
  char Theirs[kBufferSize];
  // The length in units without the terminator. Were the terminator counted, Narrow would put a
  // zero character at the end and the comparison with the C string would fail.
  UINTN Written = Case::Engine(Ours, kBufferSize, kWrite);
  Case::Snprintf(Theirs, kBufferSize);
  std::string Name = Case::Label;
  if (Narrow(Ours, Written) != Theirs) {
    Mismatch("format " + Name, Narrow(Ours, Written), Theirs);
  }
  // With the count flag there is no buffer and a size of zero, and the result must still be the
  // length just written. The count / write ratio would mean nothing if the two disagreed.
  if (Case::Engine(nullptr, 0, kCount) != Written) {
    Mismatch("count and write of " + Name, std::to_string(Case::Engine(nullptr, 0, kCount)),
             std::to_string(Written));
  }
  // Both functions have the same signature, so one loop checks them. The text is built from the
  // returned size, not up to the terminator, so a wrong length is caught as well as wrong
  // characters.
  for (auto *Fmt : {&Case::Fmt, &Case::FmtCompiled}) {
    char Text[kBufferSize];
    size_t Size = Fmt(Text, kBufferSize);
    if (Narrow(Ours, Written) != std::string(Text, Size)) {
      Mismatch("{fmt} of " + Name, Narrow(Ours, Written), std::string(Text, Size));
    }
  }
  // The lambda captures nothing: Case is a template argument, so the timed loop names the function
  // directly and no call through a pointer is added. DoNotOptimize keeps the result alive and
  // ClobberMemory makes the compiler treat the buffer as read, so the writes cannot be dropped or
  // moved out of the loop.
  Register("format/engine/" + Name, [](benchmark::State &State) {
    CHAR16 Buffer[kBufferSize];
    for (auto _ : State) {
      benchmark::DoNotOptimize(Case::Engine(Buffer, kBufferSize, kWrite));
      benchmark::ClobberMemory();
    }
  });
  // No memory is clobbered here because a count writes no text; keeping the returned length alive
  // is enough.
  Register("format/count/" + Name, [](benchmark::State &State) {
    for (auto _ : State) {
      benchmark::DoNotOptimize(Case::Engine(nullptr, 0, kCount));
    }
  });
  Register("format/snprintf/" + Name, [](benchmark::State &State) {
    char Buffer[kBufferSize];
    for (auto _ : State) {
      benchmark::DoNotOptimize(Case::Snprintf(Buffer, kBufferSize));
      benchmark::ClobberMemory();
    }
  });
  Register("format/fmt/" + Name, [](benchmark::State &State) {
    char Buffer[kBufferSize];
    for (auto _ : State) {
      benchmark::DoNotOptimize(Case::Fmt(Buffer, kBufferSize));
      benchmark::ClobberMemory();
    }
  });
  Register("format/fmt-compile/" + Name, [](benchmark::State &State) {
    char Buffer[kBufferSize];
    for (auto _ : State) {
      benchmark::DoNotOptimize(Case::FmtCompiled(Buffer, kBufferSize));
      benchmark::ClobberMemory();
    }
  });
  // The other side is the numerator, so the ratio says how many times faster the engine is. With
  // snprintf at 90 ns and the engine at 30 ns it is 3.00 and the goal is just met.
  Goals().push_back({"format " + Name + ": snprintf / engine",
                     {"format/snprintf/" + Name},
                     "format/engine/" + Name,
                     3.0,
                     true});
  // PrintTable takes the smaller time of the two numerators. With 80 ns parsed at run time, 50 ns
  // compiled and 20 ns for the engine, the ratio is 50 / 20 = 2.50.
  Goals().push_back({"format " + Name + ": faster {fmt} / engine",
                     {"format/fmt/" + Name, "format/fmt-compile/" + Name},
                     "format/engine/" + Name,
                     2.0,
                     true});
  // Here lower is better, hence false: counting at 10 ns against writing at 20 ns gives 0.50,
  // within the 0.6 allowed.
  Goals().push_back(
      {"format " + Name + ": count / write", {"format/count/" + Name}, "format/engine/" + Name, 0.6, false});
}

// A format is checked and timed only if its struct is named here, and the table lists the formats
// in this order.
void RegisterFormats() {
  RegisterFormat<PciFormat>();
  RegisterFormat<HardDriveFormat>();
  RegisterFormat<BluetoothFormat>();
  RegisterFormat<AcpiFormat>();
  RegisterFormat<IPv4Format>();
  RegisterFormat<IPv6Format>();
  RegisterFormat<MediaFormat>();
  RegisterFormat<RamDiskFormat>();
  RegisterFormat<NVMeFormat>();
  RegisterFormat<UriFormat>();
}

// --- "%s" by length --------------------------------------------------------------

// Each length as UTF-16 ("%s") and 8-bit ("%a") text into UTF-16 output; the
// physical limit is memcpy of the bytes the engine writes, twice the units.
void RegisterStrings() {
  // The buffers of one length are held by shared pointers, which the lambdas below copy. The runs
  // start after this loop has ended, so plain locals captured by reference would be gone by then.
  for (size_t Length : {16, 256, 4096, 65536}) {
    auto Wide = std::make_shared<std::u16string>();
    auto Narrow8 = std::make_shared<std::string>();
    // Both strings take the same letters and start again at 'a' after 26, so one 8-bit result can
    // serve as the reference for "%s" and for "%a".
    for (size_t Index = 0; Index < Length; Index++) {
      *Wide += static_cast<char16_t>('a' + Index % 26);
      *Narrow8 += static_cast<char>('a' + Index % 26);
    }
    // One unit more than the text, for the terminator; the engine and snprintf are given this same
    // capacity.
    auto Ours = std::make_shared<std::vector<CHAR16>>(Length + 1);
    auto Theirs = std::make_shared<std::vector<char>>(Length + 1);
    auto Copied = std::make_shared<std::vector<CHAR16>>(Length + 1);
    // This fills the reference before the comparisons below read it.
    snprintf(Theirs->data(), Length + 1, "%s", Narrow8->c_str());
    for (const char16_t *Format : {u"%s", u"%a"}) {
      // "%s" takes the UTF-16 text and "%a" the 8-bit text. Passing the wrong one would make the
      // engine read units of the wrong width. The cast gives both branches one pointer type, so a
      // single call serves both formats.
      const void *String = Format[1] == u's' ? static_cast<const void *>(Wide->c_str()) : Narrow8->c_str();
      UINTN Written = FormatWithFlags(Ours->data(), Length + 1, kWrite, Format, String);
      if (Narrow(Ours->data(), Written) != Theirs->data()) {
        Mismatch(Narrow(Format) + " of " + std::to_string(Length), Narrow(Ours->data(), Written),
                 Theirs->data());
      }
    }
    std::string Name = std::to_string(Length);
    Register("string/engine/" + Name, [=](benchmark::State &State) {
      for (auto _ : State) {
        benchmark::DoNotOptimize(FormatWithFlags(Ours->data(), Length + 1, kWrite, u"%s", Wide->c_str()));
        benchmark::ClobberMemory();
      }
    });
    Register("string/engine-a/" + Name, [=](benchmark::State &State) {
      for (auto _ : State) {
        benchmark::DoNotOptimize(FormatWithFlags(Ours->data(), Length + 1, kWrite, u"%a", Narrow8->c_str()));
        benchmark::ClobberMemory();
      }
    });
    Register("string/snprintf/" + Name, [=](benchmark::State &State) {
      for (auto _ : State) {
        benchmark::DoNotOptimize(snprintf(Theirs->data(), Length + 1, "%s", Narrow8->c_str()));
        benchmark::ClobberMemory();
      }
    });
    // The copy leaves the terminator out: 4096 units are 8192 bytes. The same run is the limit for
    // "%s" and "%a", since both produce the same UTF-16 output.
    Register("string/memcpy/" + Name, [=](benchmark::State &State) {
      for (auto _ : State) {
        benchmark::DoNotOptimize(std::memcpy(Copied->data(), Wide->data(), Length * sizeof(CHAR16)));
        benchmark::ClobberMemory();
      }
    });
    // A goal at all four lengths: the engine, although it writes twice the bytes, must be no
    // slower than snprintf.
    Goals().push_back({"%s of " + Name + " units: snprintf / engine",
                       {"string/snprintf/" + Name},
                       "string/engine/" + Name,
                       1.0,
                       true});
    // "%a" is timed at every length but measured against snprintf at these two only. At 65536
    // units its one goal is the memcpy limit below, and at 16 its time feeds no goal.
    if (Length == 256 || Length == 4096) {
      Goals().push_back({"%a of " + Name + " units: snprintf / engine",
                         {"string/snprintf/" + Name},
                         "string/engine-a/" + Name,
                         1.0,
                         true});
    }
    // The engine is the numerator now, so the ratio is its cost over a plain copy: 1.5 allows half
    // as much again. The 16-unit strings, a copy of 32 bytes, have no such goal.
    if (Length >= 256) {
      Goals().push_back({"%s of " + Name + " units: engine / memcpy",
                         {"string/engine/" + Name},
                         "string/memcpy/" + Name,
                         1.5,
                         false});
      Goals().push_back({"%a of " + Name + " units: engine / memcpy",
                         {"string/engine-a/" + Name},
                         "string/memcpy/" + Name,
                         1.5,
                         false});
    }
  }
}

// --- nodes: printer rows and keywords ---------------------------------------

// A field of a node as its text names it, in text order.
struct Field {
  // In bytes from the start of the node, its four-byte header included. Text order need not be
  // node order: Pci(0x1C,0x2) names the byte at offset 5 first and the byte at offset 4 second.
  size_t Offset;
  // In bytes, 8 at most, because FieldValues gathers a field in one unsigned long long.
  size_t Size;
  // True where the first byte in the node is the most significant. The data 12AB34CD of a generic
  // node lies as the bytes 12 AB 34 CD, so it is read as one big-endian field to equal what %llx
  // makes of the text.
  bool BigEndian;
};

// One node: built by its keyword from Parameters (or given as bytes), printed
// by its row as PrintFormat prints the fields, its parameters read by sscanf
// with ScanFormat. A family adds its nodes here as it lands; a row or keyword
// without a case is reported in the table as not measured.
struct NodeCase {
  // Null for a node given as bytes. Otherwise NodeOf builds the node with this keyword, and
  // CaseOfKeyword finds the case by it.
  const char16_t *Keyword;
  // The text between the parentheses, which is also what sscanf reads after narrowing.
  const char16_t *Parameters;
  devpath::Bytes Node;      // when there is no keyword
  // Its conversions take the fields in order and must be of the ll kind, since Snprintf passes
  // unsigned long long values. CPrint, where set, is used instead, as for IPv4, which has both.
  const char *PrintFormat;  // null: no printer row
  // It must assign as many values as there are Fields. Conversions with %* assign nothing and do
  // not count.
  const char *ScanFormat;   // null: no keyword
  // Used in both directions: the values printed by PrintFormat and the values sscanf is expected
  // to read. There may be at most kMostFields of them.
  std::vector<Field> Fields;
  // For a row whose text holds strings or derived values: the C library's
  // side written out, its arguments ready as a caller of snprintf has them.
  std::function<int(char *, size_t)> CPrint = nullptr;
};

// The text form of raw bytes, two digits each. Byte order has no meaning for a single byte, so the
// flag is simply false.
std::vector<Field> ByteFields(size_t Offset, size_t Count) {
  std::vector<Field> Fields;
  for (size_t Index = 0; Index < Count; Index++) {
    Fields.push_back({Offset + Index, 1, false});
  }
  return Fields;
}

// A GUID's text fields: the 32-bit and two 16-bit fields, then eight bytes.
std::vector<Field> GuidFields(size_t Offset) {
  // The first three fields are little-endian in the node: the bytes 61 DF E4 8B are read as
  // 8BE4DF61. The last eight keep their order, so the result is 11 fields over 16 bytes, matching
  // GUID_PRINT and GUID_SCAN.
  std::vector<Field> Fields = {{Offset, 4, false}, {Offset + 4, 2, false}, {Offset + 6, 2, false}};
  for (const Field &Byte : ByteFields(Offset + 8, 8)) {
    Fields.push_back(Byte);
  }
  return Fields;
}

// The parts must be given in text order. VenHw with three data bytes joins 11 GUID fields and 3
// byte fields into the 14 values its formats expect.
std::vector<Field> Join(std::initializer_list<std::vector<Field>> Parts) {
  std::vector<Field> Fields;
  for (const auto &Part : Parts) {
    Fields.insert(Fields.end(), Part.begin(), Part.end());
  }
  return Fields;
}

// The ll length is needed even for single bytes, because the values arrive as unsigned long long.
#define GUID_PRINT "%08llX-%04llX-%04llX-%02llX%02llX-%02llX%02llX%02llX%02llX%02llX%02llX"
// The widths do the splitting where the text has no separator: %2llx%2llx reads AA0D as AA and 0D,
// while a conversion without a width would take all the digits at once.
#define GUID_SCAN "%8llx-%4llx-%4llx-%2llx%2llx-%2llx%2llx%2llx%2llx%2llx%2llx"
#define HEX6_PRINT "%02llX%02llX%02llX%02llX%02llX%02llX"
#define HEX6_SCAN "%2llx%2llx%2llx%2llx%2llx%2llx"
#define IP4_PRINT "%llu.%llu.%llu.%llu"
#define IP6_PRINT "%04llX:%04llX:%04llX:%04llX:%04llX:%04llX:%04llX:%04llX"
#define IP6_SCAN "%4llx:%4llx:%4llx:%4llx:%4llx:%4llx:%4llx:%4llx"
// An EISA id: the three letters, which the node holds compressed, read into
// nothing, then the product number.
#define EISA_SCAN "%*3c%llx"
// The SAS topology: three names, then the drive bay, which the node holds as
// bay - 1 in the topology word, read into nothing.
#define SAS_TOPOLOGY_SCAN "%*[^,],%*[^,],%*[^,],0x%*llx"
// The node holds these eight bytes last first. The NVMe case therefore lists the offsets 15 down
// to 8: in 00-25-38-5A-91-B0-4C-12 the leading 00 is at offset 15 and the 12 at offset 8.
#define EUI64_PRINT "%02llX-%02llX-%02llX-%02llX-%02llX-%02llX-%02llX-%02llX"
#define EUI64_SCAN "%2llx-%2llx-%2llx-%2llx-%2llx-%2llx-%2llx-%2llx"

// Words of an IPv6 address in network order, two bytes apart: FE80 lies as FE 80, so the fields
// are big-endian.
std::vector<Field> WordFields(size_t Offset, size_t Count) {
  std::vector<Field> Fields;
  for (size_t Index = 0; Index < Count; Index++) {
    Fields.push_back({Offset + 2 * Index, 2, true});
  }
  return Fields;
}

// The arguments are captured by value and expanded into the variadic call, so their types have to
// fit the format as written by the caller: 115200ull for %llu, 8u for %u. Strings are kept as
// pointers, which is enough for the literals passed here.
template <typename... Args>
std::function<int(char *, size_t)> CPrinter(const char *Format, Args... Arguments) {
  return [=](char *Buffer, size_t Size) { return snprintf(Buffer, Size, Format, Arguments...); };
}

// A keyword that reads no parameter builds a node with nothing from its text:
// the C library's side scans the same empty text with an empty format, so the
// pair weighs the fixed costs of a node (lookup, creation, release) alone.
NodeCase NoParameters(const char16_t *Keyword) {
  // The null print format makes CaseOfRow pass over this case. The scan format is a pointer that
  // is not null, which is what lets CaseOfKeyword accept it.
  return {Keyword, u"", {}, nullptr, "", {}};
}

// A USB class shortcut: vendor and product ids, then subclass and protocol,
// or the protocol alone where the keyword fixes the subclass too.
NodeCase UsbClassShortcut(const char16_t *Keyword, const char16_t *Parameters) {
  std::u16string_view Text(Parameters);
  // Two commas mean three parameters: 0x0483,0xDF11,0x2 fills the fields at offsets 4, 6 and 10.
  // Text with another number of commas, such as 0x0D8C,0x0014,0x1,0x0 with three, takes the form
  // below, which adds the subclass at offset 9.
  if (std::count(Text.begin(), Text.end(), u',') == 2) {
    return {Keyword,
            Parameters,
            {},
            nullptr,
            "0x%llx,0x%llx,0x%llx",
            {{4, 2, false}, {6, 2, false}, {10, 1, false}}};
  }
  return {Keyword,
          Parameters,
          {},
          nullptr,
          "0x%llx,0x%llx,0x%llx,0x%llx",
          {{4, 2, false}, {6, 2, false}, {9, 1, false}, {10, 1, false}}};
}

// The table is static and never changes after the first call, so pointers and references to its
// cases stay valid for the whole run; RegisterRow depends on that. Order matters for printer rows,
// because CaseOfRow takes the first case with a printed form whose node has the row's type and
// subtype.
const std::vector<NodeCase> &NodeCases() {
  const std::vector<Field> GenericFields = {{1, 1, false}, {4, 4, true}};
  const std::vector<Field> AcpiUid = {{8, 4, false}};
  static const std::vector<NodeCase> Cases = {
      // Hardware and generic nodes.
      {u"Pci", u"0x1C,0x2", {}, "Pci(0x%llX,0x%llX)", "0x%llx,0x%llx", {{5, 1, false}, {4, 1, false}}},
      {u"PcCard", u"0x1", {}, "PcCard(0x%llX)", "0x%llx", {{4, 1, false}}},
      {u"MemoryMapped",
       u"0xB,0xFED00000,0xFED003FF",
       {},
       "MemoryMapped(0x%llX,0x%llX,0x%llX)",
       "0x%llx,0x%llx,0x%llx",
       {{4, 4, false}, {8, 8, false}, {16, 8, false}}},
      {u"Ctrl", u"0x1", {}, "Ctrl(0x%llX)", "0x%llx", {{4, 4, false}}},
      {u"BMC", u"0x1,0xCA2", {}, "BMC(0x%llX,0x%llX)", "0x%llx,0x%llx", {{4, 1, false}, {5, 8, false}}},
      {nullptr, nullptr, {0x7F, 0x01, 0x04, 0x00}, ",", nullptr, {}},
      {u"Path",
       u"0x3,0x20,12AB34CD",
       {},
       nullptr,
       "0x%llx,0x%llx,%llx",
       {{0, 1, false}, {1, 1, false}, {4, 4, true}}},
      {u"HardwarePath", u"0x20,12AB34CD", {}, nullptr, "0x%llx,%llx", GenericFields},
      {u"AcpiPath", u"0x20,12AB34CD", {}, nullptr, "0x%llx,%llx", GenericFields},
      {u"Msg", u"0x20,12AB34CD", {}, nullptr, "0x%llx,%llx", GenericFields},
      {u"MediaPath", u"0x20,12AB34CD", {}, nullptr, "0x%llx,%llx", GenericFields},
      {u"BbsPath", u"0x20,12AB34CD", {}, nullptr, "0x%llx,%llx", GenericFields},
      // Vendor nodes: the GUID and the data bytes.
      {u"VenHw",
       u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0102AB",
       {},
       "VenHw(" GUID_PRINT ",%02llX%02llX%02llX)",
       GUID_SCAN ",%2llx%2llx%2llx",
       Join({GuidFields(4), ByteFields(20, 3)})},
      {u"VenMsg",
       u"12345678-9ABC-DEF0-1234-56789ABCDEF0,00FF",
       {},
       "VenMsg(" GUID_PRINT ",%02llX%02llX)",
       GUID_SCAN ",%2llx%2llx",
       Join({GuidFields(4), ByteFields(20, 2)})},
      {u"VenMedia",
       u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C,DEADBEEF",
       {},
       "VenMedia(" GUID_PRINT ",%02llX%02llX%02llX%02llX)",
       GUID_SCAN ",%2llx%2llx%2llx%2llx",
       Join({GuidFields(4), ByteFields(20, 4)})},
      // ACPI nodes: the shortcuts keep the UID.
      {u"PciRoot", u"0x0", {}, "PciRoot(0x%llX)", "0x%llx", AcpiUid},
      {u"PcieRoot", u"0x1", {}, nullptr, "0x%llx", AcpiUid},
      {u"Floppy", u"0x1", {}, nullptr, "0x%llx", AcpiUid},
      {u"Keyboard", u"0x0", {}, nullptr, "0x%llx", AcpiUid},
      {u"Serial", u"0x1", {}, nullptr, "0x%llx", AcpiUid},
      {u"ParallelPort", u"0x0", {}, nullptr, "0x%llx", AcpiUid},
      {u"AcpiAdr", u"0x80010100", {}, "AcpiAdr(0x%llX)", "0x%llx", {{4, 4, false}}},
      {u"Acpi", u"PNP0C09,0x0", {}, nullptr, EISA_SCAN ",0x%llx", {{6, 2, false}, {8, 4, false}}},
      {u"AcpiExp",
       u"PNP0A08,PNP0A03,PCI1",
       {},
       nullptr,
       EISA_SCAN "," EISA_SCAN ",%*s",
       {{6, 2, false}, {14, 2, false}}},
      // Storage and bus messaging nodes; the names of the ATAPI channel and
      // drive and of the UART parity and stop bits are read into nothing.
      {u"Ata",
       u"Primary,Slave,0x0",
       {},
       nullptr,
       "%*[^,],%*[^,],0x%llx",
       {{6, 2, false}},
       CPrinter("Ata(%s,%s,0x%X)", "Primary", "Slave", 0x0)},
      {u"Scsi", u"0x1,0x0", {}, "Scsi(0x%llX,0x%llX)", "0x%llx,0x%llx", {{4, 2, false}, {6, 2, false}}},
      {u"Fibre",
       u"0x21000024FF3A4B5C,0x1",
       {},
       "Fibre(0x%llX,0x%llX)",
       "0x%llx,0x%llx",
       {{8, 8, false}, {16, 8, false}}},
      {u"FibreEx",
       u"0x21000024FF3A4B5C,0x0001000000000000",
       {},
       "FibreEx(0x%016llX,0x%016llX)",
       "0x%llx,0x%llx",
       {{8, 8, true}, {16, 8, true}}},
      {u"I1394", u"00A0B8000001E9E5", {}, "I1394(%016llX)", "%llx", {{8, 8, false}}},
      {u"I2O", u"0x10", {}, "I2O(0x%llX)", "0x%llx", {{4, 4, false}}},
      {u"Infiniband",
       u"0x1,FE800000-0000-0000-0002-C90300A1B2C3,0x2C90300A1B2C3,0x1,0x0",
       {},
       "Infiniband(0x%llX," GUID_PRINT ",0x%llX,0x%llX,0x%llX)",
       "0x%llx," GUID_SCAN ",0x%llx,0x%llx,0x%llx",
       Join({{{4, 4, false}}, GuidFields(8), {{24, 8, false}, {32, 8, false}, {40, 8, false}}})},
      {u"Uart",
       u"115200,8,N,1",
       {},
       nullptr,
       "%llu,%llu,%*[^,],%*s",
       {{8, 8, false}, {16, 1, false}},
       CPrinter("Uart(%llu,%u,%c,%s)", 115200ull, 8u, 'N', "1")},
      {u"Unit", u"0x1", {}, "Unit(0x%llX)", "0x%llx", {{4, 1, false}}},
      {u"Sata",
       u"0x0,0xFFFF,0x0",
       {},
       "Sata(0x%llX,0x%llX,0x%llX)",
       "0x%llx,0x%llx,0x%llx",
       {{4, 2, false}, {6, 2, false}, {8, 2, false}}},
      {u"NVMe",
       u"0x1,00-25-38-5A-91-B0-4C-12",
       {},
       "NVMe(0x%llX," EUI64_PRINT ")",
       "0x%llx," EUI64_SCAN,
       Join({{{4, 4, false}},
             {{15, 1, false}, {14, 1, false}, {13, 1, false}, {12, 1, false}},
             {{11, 1, false}, {10, 1, false}, {9, 1, false}, {8, 1, false}}})},
      {u"UFS", u"0x0,0x3", {}, "UFS(0x%llX,0x%llX)", "0x%llx,0x%llx", {{4, 1, false}, {5, 1, false}}},
      {u"SD", u"0x1", {}, "SD(0x%llX)", "0x%llx", {{4, 1, false}}},
      {u"eMMC", u"0x0", {}, "eMMC(0x%llX)", "0x%llx", {{4, 1, false}}},
      // Messaging vendor shortcuts (printed through the VenMsg row) and SAS.
      NoParameters(u"VenPcAnsi"),
      NoParameters(u"VenVt100"),
      NoParameters(u"VenVt100Plus"),
      NoParameters(u"VenUtf8"),
      NoParameters(u"DebugPort"),
      {u"UartFlowCtrl", u"Hardware", {}, nullptr, "%*[^,]", {}},
      {u"SAS",
       u"0x5000C500ABCDEF01,0x0,0x2,SATA,Internal,Direct,0x5,0x0",
       {},
       nullptr,
       "0x%llx,0x%llx,0x%llx," SAS_TOPOLOGY_SCAN ",0x%llx",
       {{24, 8, false}, {32, 8, false}, {42, 2, false}, {20, 4, false}}},
      // USB nodes: class 3 prints as its shortcut, UsbHID; the serial number
      // is read into nothing.
      {u"USB", u"0x3,0x0", {}, "USB(0x%llX,0x%llX)", "0x%llx,0x%llx", {{4, 1, false}, {5, 1, false}}},
      {u"UsbClass",
       u"0x1234,0x5678,0x3,0x1,0x1",
       {},
       nullptr,
       "0x%llx,0x%llx,0x%llx,0x%llx,0x%llx",
       {{4, 2, false}, {6, 2, false}, {8, 1, false}, {9, 1, false}, {10, 1, false}},
       CPrinter("UsbHID(0x%X,0x%X,0x%X,0x%X)", 0x1234, 0x5678, 0x1, 0x1)},
      UsbClassShortcut(u"UsbAudio", u"0x0D8C,0x0014,0x1,0x0"),
      UsbClassShortcut(u"UsbCDCControl", u"0x2341,0x0043,0x2,0x1"),
      UsbClassShortcut(u"UsbHID", u"0x046D,0xC077,0x1,0x2"),
      UsbClassShortcut(u"UsbImage", u"0x04A9,0x3218,0x1,0x1"),
      UsbClassShortcut(u"UsbPrinter", u"0x03F0,0x0C17,0x1,0x2"),
      UsbClassShortcut(u"UsbMassStorage", u"0x0781,0x5581,0x6,0x50"),
      UsbClassShortcut(u"UsbHub", u"0x05E3,0x0610,0x0,0x1"),
      UsbClassShortcut(u"UsbCDCData", u"0x2341,0x0043,0x0,0x0"),
      UsbClassShortcut(u"UsbSmartCard", u"0x076B,0x3021,0x0,0x0"),
      UsbClassShortcut(u"UsbVideo", u"0x046D,0x0825,0x1,0x0"),
      UsbClassShortcut(u"UsbDiagnostic", u"0x0483,0x3748,0x1,0x1"),
      UsbClassShortcut(u"UsbWireless", u"0x8087,0x0A2B,0x1,0x1"),
      UsbClassShortcut(u"UsbDeviceFirmwareUpdate", u"0x0483,0xDF11,0x2"),
      UsbClassShortcut(u"UsbIrdaBridge", u"0x066F,0x4200,0x0"),
      UsbClassShortcut(u"UsbTestAndMeasurement", u"0x0957,0x1755,0x1"),
      {u"UsbWwid",
       u"0x781,0x5581,0x0,\"4C530001231120115142\"",
       {},
       nullptr,
       "0x%llx,0x%llx,0x%llx,\"%*[^\"]\"",
       {{6, 2, false}, {8, 2, false}, {4, 2, false}},
       CPrinter("UsbWwid(0x%X,0x%X,0x%X,\"%s\")", 0x781, 0x5581, 0x0, "4C530001231120115142")},
      // Network and wireless nodes.
      {u"MAC",
       u"001122334455,0x1",
       {},
       "MAC(" HEX6_PRINT ",0x%llX)",
       HEX6_SCAN ",0x%llx",
       Join({ByteFields(4, 6), {{36, 1, false}}})},
      {u"Vlan", u"100", {}, "Vlan(%llu)", "%llu", {{4, 2, false}}},
      {u"Bluetooth", u"0123456789AB", {}, "Bluetooth(" HEX6_PRINT ")", HEX6_SCAN, ByteFields(4, 6)},
      {u"BluetoothLE",
       u"C0FFEE123456,0x01",
       {},
       "BluetoothLE(" HEX6_PRINT ",0x%02llX)",
       HEX6_SCAN ",0x%llx",
       Join({ByteFields(4, 6), {{10, 1, false}}})},
      // Media nodes.
      {u"HD",
       u"1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55,0x800,0x100000",
       {},
       "HD(%llu,GPT," GUID_PRINT ",0x%llX,0x%llX)",
       "%llu,GPT," GUID_SCAN ",0x%llx,0x%llx",
       Join({{{4, 4, false}}, GuidFields(24), {{8, 8, false}, {16, 8, false}}})},
      {u"CDROM",
       u"0x1,0x1A4,0x2D00",
       {},
       "CDROM(0x%llX,0x%llX,0x%llX)",
       "0x%llx,0x%llx,0x%llx",
       {{4, 4, false}, {8, 8, false}, {16, 8, false}}},
      {u"Media",
       u"1D4C8E72-9A3B-4F05-B6E1-7C2D59A0F3E8",
       {},
       "Media(" GUID_PRINT ")",
       GUID_SCAN,
       GuidFields(4)},
      {u"Fv", u"8F3B1C2A-5D47-4E19-A6B0-2C9E7D415F83", {}, "Fv(" GUID_PRINT ")", GUID_SCAN, GuidFields(4)},
      {u"FvFile",
       u"3E6D9A10-B42C-4F7E-9D15-60A8C3F2E4B7",
       {},
       "FvFile(" GUID_PRINT ")",
       GUID_SCAN,
       GuidFields(4)},
      {u"Offset",
       u"0x0,0xFFFF",
       {},
       "Offset(0x%llX,0x%llX)",
       "0x%llx,0x%llx",
       {{8, 8, false}, {16, 8, false}}},
      {u"RamDisk",
       u"0x100000000,0x10FFFFFFF,1,12345678-9ABC-DEF0-1234-56789ABCDEF0",
       {},
       "RamDisk(0x%llX,0x%llX,%llu," GUID_PRINT ")",
       "0x%llx,0x%llx,%llu," GUID_SCAN,
       Join({{{4, 8, false}, {12, 8, false}, {36, 2, false}}, GuidFields(20)})},
      {u"VirtualDisk",
       u"0x7E000000,0x7E9FFFFF,0",
       {},
       nullptr,
       "0x%llx,0x%llx,%llu",
       {{4, 8, false}, {12, 8, false}, {36, 2, false}}},
      {u"VirtualCD",
       u"0x7E000000,0x7E9FFFFF,0",
       {},
       nullptr,
       "0x%llx,0x%llx,%llu",
       {{4, 8, false}, {12, 8, false}, {36, 2, false}}},
      {u"PersistentVirtualDisk",
       u"0x7E000000,0x7E9FFFFF,0",
       {},
       nullptr,
       "0x%llx,0x%llx,%llu",
       {{4, 8, false}, {12, 8, false}, {36, 2, false}}},
      {u"PersistentVirtualCD",
       u"0x7E000000,0x7E9FFFFF,0",
       {},
       nullptr,
       "0x%llx,0x%llx,%llu",
       {{4, 8, false}, {12, 8, false}, {36, 2, false}}},
      // Rows whose texts hold strings, names or EISA IDs; sscanf reads the
      // numbers and reads the names and strings into nothing.
      {u"AcpiEx",
       u"HWP0002,PNP0A03,0x5,MyHid,MyCid,MyUid",
       {},
       nullptr,
       EISA_SCAN "," EISA_SCAN ",0x%llx,%*[^,],%*[^,],%*s",
       {{6, 2, false}, {14, 2, false}, {8, 4, false}},
       CPrinter("AcpiEx(%c%c%c%04X,%c%c%c%04X,0x%X,%s,%s,%s)", 'H', 'W', 'P', 0x0002, 'P', 'N', 'P', 0x0A03,
                0x5, "MyHid", "MyCid", "MyUid")},
      {u"SasEx",
       u"0x5000C500ABCDEF01,0x0000000000000001,0x2,SATA,Internal,Direct,0x5",
       {},
       nullptr,
       "0x%llx,0x%llx,0x%llx," SAS_TOPOLOGY_SCAN,
       {{4, 8, true}, {12, 8, true}, {22, 2, false}},
       CPrinter("SasEx(0x%016llX,0x%016llX,0x%X,%s,%s,%s,0x%X)", 0x5000C500ABCDEF01ull, 0x1ull, 0x2, "SATA",
                "Internal", "Direct", 0x5)},
      {u"IPv4",
       u"192.168.1.20,TCP,Static,192.168.1.10,192.168.1.1,255.255.255.0",
       {},
       "IPv4(" IP4_PRINT ",TCP,Static," IP4_PRINT "," IP4_PRINT "," IP4_PRINT ")",
       "%llu.%llu.%llu.%llu,TCP,Static,%llu.%llu.%llu.%llu,%llu.%llu.%llu.%llu,%llu.%llu.%llu.%llu",
       Join({ByteFields(8, 4), ByteFields(4, 4), ByteFields(19, 4), ByteFields(23, 4)}),
       CPrinter("IPv4(" IP4_PRINT ",%s,%s," IP4_PRINT "," IP4_PRINT "," IP4_PRINT ")", 192ull, 168ull, 1ull,
                20ull, "TCP", "Static", 192ull, 168ull, 1ull, 10ull, 192ull, 168ull, 1ull, 1ull, 255ull,
                255ull, 255ull, 0ull)},
      {u"IPv6",
       u"FE80:0000:0000:0000:0000:0000:0000:0001,TCP,StatefulAutoConfigure,FD00:0000:0000:0000:0000:0000:"
       u"0000:"
       u"0002,0x40,FE80:0000:0000:0000:0000:0000:0000:0003",
       {},
       nullptr,
       "%4llx:%4llx:%4llx:%4llx:%4llx:%4llx:%4llx:%4llx,TCP,StatefulAutoConfigure," IP6_SCAN
       ",0x%llx," IP6_SCAN,
       Join({WordFields(20, 8), WordFields(4, 8), {{43, 1, false}}, WordFields(44, 8)}),
       CPrinter("IPv6(" IP6_PRINT ",%s,%s," IP6_PRINT ",0x%llX," IP6_PRINT ")", 0xFE80ull, 0ull, 0ull, 0ull,
                0ull, 0ull, 0ull, 1ull, "TCP", "StatefulAutoConfigure", 0xFD00ull, 0ull, 0ull, 0ull, 0ull,
                0ull, 0ull, 2ull, 0x40ull, 0xFE80ull, 0ull, 0ull, 0ull, 0ull, 0ull, 0ull, 3ull)},
      {u"iSCSI",
       u"iqn.2024-01.com.example:storage.disk1,0x1,0x0000000000000000,None,None,None,TCP",
       {},
       nullptr,
       "%*[^,],0x%llx,0x%llx,%*[^,],%*[^,],%*[^,],%*s",
       {{16, 2, false}, {8, 8, true}},
       CPrinter("iSCSI(%s,0x%X,0x%016llX,%s,%s,%s,%s)", "iqn.2024-01.com.example:storage.disk1", 0x1, 0ull,
                "None", "None", "None", "TCP")},
      {u"Dns",
       u"192.168.10.1,8.8.8.8",
       {},
       "Dns(" IP4_PRINT "," IP4_PRINT ")",
       "%llu.%llu.%llu.%llu,%llu.%llu.%llu.%llu",
       Join({ByteFields(5, 4), ByteFields(21, 4)})},
      {u"Uri",
       u"http://192.168.1.1/boot/bootx64.efi",
       {},
       nullptr,
       "%*[^,]",
       {},
       CPrinter("Uri(%s)", "http://192.168.1.1/boot/bootx64.efi")},
      {u"Wi-Fi", u"HomeNet", {}, nullptr, "%*[^,]", {}, CPrinter("Wi-Fi(%s)", "HomeNet")},
      {nullptr,
       nullptr,
       {0x04, 0x04, 0x30, 0x00, '\\', 0, 'E',  0, 'F', 0, 'I', 0, '\\', 0, 'B', 0,
        'O',  0,    'O',  0,    'T',  0, '\\', 0, 'B', 0, 'O', 0, 'O',  0, 'T', 0,
        'X',  0,    '6',  0,    '4',  0, '.',  0, 'E', 0, 'F', 0, 'I',  0, 0,   0},
       nullptr,
       nullptr,
       {},
       CPrinter("%s", "\\EFI\\BOOT\\BOOTX64.EFI")},
      {u"BBS",
       u"HD,SATA Disk 0,0x0",
       {},
       nullptr,
       "%*[^,],%*[^,],0x%llx",
       {{6, 2, false}},
       CPrinter("BBS(%s,%s,0x%X)", "HD", "SATA Disk 0", 0)},
  };
  return Cases;
}

// Tied to the argument lists of Snprintf and Sscanf, which index V[0] to V[31]; a change here must
// be made there too. The case with the most fields is IPv6, with 8 + 8 + 1 + 8 = 25.
constexpr size_t kMostFields = 32;

// The result has kMostFields entries whatever the case uses, with zeros after the last field, so
// the two wrappers can pass all of them and RegisterKeyword can compare whole vectors. Bytes are
// read one at a time, so a field at an odd offset, like the eight bytes at offset 5 in BMC, needs
// no alignment.
std::vector<unsigned long long> FieldValues(const devpath::Bytes &Node, const std::vector<Field> &Fields) {
  std::vector<unsigned long long> Values(kMostFields, 0);
  for (size_t Index = 0; Index < Fields.size(); Index++) {
    for (size_t Byte = 0; Byte < Fields[Index].Size; Byte++) {
      // The most significant byte goes first. For a little-endian field at offset 4 with the bytes
      // 34 12, offset 5 is read first and then offset 4, giving 0x12 << 8 | 0x34 = 0x1234. A
      // big-endian field is read upwards from its offset.
      size_t At = Fields[Index].BigEndian ? Fields[Index].Offset + Byte
                                          : Fields[Index].Offset + Fields[Index].Size - 1 - Byte;
      // The checked access throws when a case describes a field beyond the end of its node.
      Values[Index] = Values[Index] << 8 | Node.at(At);
    }
  }
  return Values;
}

// One call serves all the print formats: C evaluates the arguments a format does not use and
// ignores them. Buffer must hold kBufferSize characters.
int Snprintf(char *Buffer, const char *Format, const std::vector<unsigned long long> &V) {
  return snprintf(Buffer, kBufferSize, Format, V[0], V[1], V[2], V[3], V[4], V[5], V[6], V[7], V[8], V[9],
                  V[10], V[11], V[12], V[13], V[14], V[15], V[16], V[17], V[18], V[19], V[20], V[21], V[22],
                  V[23], V[24], V[25], V[26], V[27], V[28], V[29], V[30], V[31]);
}

// The result is the number of values assigned. Entries the format does not reach keep what they
// held, so a caller that compares the whole vector must start it with zeros.
int Sscanf(const char *Text, const char *Format, std::vector<unsigned long long> &V) {
  return sscanf(Text, Format, &V[0], &V[1], &V[2], &V[3], &V[4], &V[5], &V[6], &V[7], &V[8], &V[9], &V[10],
                &V[11], &V[12], &V[13], &V[14], &V[15], &V[16], &V[17], &V[18], &V[19], &V[20], &V[21],
                &V[22], &V[23], &V[24], &V[25], &V[26], &V[27], &V[28], &V[29], &V[30], &V[31]);
}

devpath::Bytes NodeOf(const NodeCase &Case) {
  if (Case.Keyword == nullptr) {
    return Case.Node;
  }
  // The row found is used at once, so the keyword of a case has to be one that FindParserRow
  // knows. An empty result ends the program in the check below, which is why the value can be
  // returned without a further test.
  std::optional<devpath::Bytes> Node =
      devpath::ParseNodeWith(devpath::FindParserRow(Case.Keyword)->Parser, Case.Parameters);
  if (!Node) {
    Mismatch("node " + Narrow(Case.Keyword), "no node", "a node");
  }
  return *Node;
}

// Type and subtype are known only from the finished bytes, so the node of each candidate is built
// until one matches. Null means that the row has no case.
const NodeCase *CaseOfRow(const NodePrinterRow &Row) {
  for (const NodeCase &Case : NodeCases()) {
    // Cases that exist for their keyword alone are passed over. PcieRoot, for one, has no text
    // form here, since the PciRoot case covers its printer row.
    if (Case.PrintFormat != nullptr || Case.CPrint) {
      devpath::Bytes Node = NodeOf(Case);
      if (Node[0] == Row.Type && Node[1] == Row.SubType) {
        return &Case;
      }
    }
  }
  return nullptr;
}

// The comparison is of the text, not of the pointers, and respects case. Node cases given as bytes
// have no keyword and are skipped before a view is made from a null pointer.
const NodeCase *CaseOfKeyword(const CHAR16 *Keyword) {
  for (const NodeCase &Case : NodeCases()) {
    if (Case.Keyword != nullptr && Case.ScanFormat != nullptr &&
        std::u16string_view(Case.Keyword) == std::u16string_view(Keyword)) {
      return &Case;
    }
  }
  return nullptr;
}

// Type and subtype as two hex digits each, so 4 and 4 give 04.04. This keeps the benchmark names
// of different rows apart even where their texts begin alike.
std::string RowName(const NodePrinterRow &Row) {
  char Name[16];
  snprintf(Name, sizeof(Name), "%02X.%02X", Row.Type, Row.SubType);
  return Name;
}

// The accumulator is reused from node to node, as the whole-path walk does.
void RegisterRow(const NodePrinterRow &Row, const NodeCase &Case) {
  // The node and its values are shared with the lambdas below, which run after this function has
  // returned.
  auto Node = std::make_shared<devpath::Bytes>(NodeOf(Case));
  auto Values = std::make_shared<std::vector<unsigned long long>>(FieldValues(*Node, Case.Fields));
  // The deleter releases the text through the pool before the struct itself. It runs when the last
  // lambda holding the accumulator is gone.
  std::shared_ptr<TextAccumulator> Accumulator(new TextAccumulator{}, [](TextAccumulator *Done) {
    FreeBootPool(Done->Text);
    delete Done;
  });
  const auto *Header = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data());
  // The first print provides the text for the check and also leaves a buffer in the accumulator.
  // The timed loop depends on that, as it writes to Text[0] before it prints.
  Row.Printer(Accumulator.get(), Header, FALSE, TRUE);
  // The case may be captured by reference because it lives in the static table, while the values
  // are kept alive by the shared pointer. A C library side written out by hand goes before the
  // print format.
  auto Print = [&Case, Values](char *Buffer) {
    return Case.CPrint ? Case.CPrint(Buffer, kBufferSize) : Snprintf(Buffer, Case.PrintFormat, *Values);
  };
  char Theirs[kBufferSize];
  Print(Theirs);
  if (Narrow(Accumulator->Text, Accumulator->TextLength) != Theirs) {
    Mismatch("row " + RowName(Row), Narrow(Accumulator->Text, Accumulator->TextLength), Theirs);
  }
  // The text up to the first parenthesis: Pci(0x1C,0x2) gives Pci. Without a parenthesis find
  // returns npos and the whole text is kept, which suits the row that prints a comma; text with a
  // backslash is replaced by FilePath to keep a path out of the benchmark name.
  std::string Shown = std::string(Theirs).substr(0, std::string(Theirs).find('('));
  std::string Name = RowName(Row) + "(" + (Shown.find('\\') == std::string::npos ? Shown : "FilePath") + ")";
  // The timed loop holds the node itself and reads it through a pointer of its own.
  Register("row/printer/" + Name, [=](benchmark::State &State) {
    const auto *Timed = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node->data());
    for (auto _ : State) {
      // The printer appends, so without this reset the text would grow with every iteration and
      // later ones would cost more. Only the length and the first unit are cleared; the buffer
      // stays for reuse.
      Accumulator->TextLength = 0;
      Accumulator->Text[0] = 0;
      Row.Printer(Accumulator.get(), Timed, FALSE, TRUE);
      benchmark::DoNotOptimize(Accumulator->Text);
      benchmark::ClobberMemory();
    }
  });
  Register("row/snprintf/" + Name, [=](benchmark::State &State) {
    char Buffer[kBufferSize];
    for (auto _ : State) {
      benchmark::DoNotOptimize(Print(Buffer));
      benchmark::ClobberMemory();
    }
  });
  // The printer has to be at least twice as fast as the single snprintf call.
  Goals().push_back(
      {"row " + Name + ": snprintf / printer", {"row/snprintf/" + Name}, "row/printer/" + Name, 2.0, true});
}

void RegisterKeyword(const NodeCase &Case) {
  std::string Keyword = Narrow(Case.Keyword);
  auto Parameters = std::make_shared<std::u16string>(Case.Parameters);
  auto Parameters8 = std::make_shared<std::string>(Narrow(Case.Parameters));
  devpath::Bytes Node = NodeOf(Case);
  // Starting from zeros matters: entries that sscanf does not fill must equal the zeros
  // FieldValues puts after the last field.
  std::vector<unsigned long long> Scanned(kMostFields, 0);
  int Read = Sscanf(Parameters8->c_str(), Case.ScanFormat, Scanned);
  std::vector<unsigned long long> Stored = FieldValues(Node, Case.Fields);
  for (size_t Index = 0; Index < Case.Fields.size(); Index++) {
    // The scanned value is cut to the width of its field: for two bytes the mask is (1 << 16) - 1
    // = 0xFFFF. Eight-byte fields are left alone, because a shift by 64 bits is undefined and
    // nothing would be cut anyway.
    if (Case.Fields[Index].Size < 8) {
      Scanned[Index] &= (1ull << (8 * Case.Fields[Index].Size)) - 1;
    }
  }
  // The count catches a scan that stopped early even if the values it missed happen to be zero.
  // Suppressed names and strings are not in it, so a keyword with such parameters alone expects 0.
  if (Read != static_cast<int>(Case.Fields.size()) || Scanned != Stored) {
    Mismatch("keyword " + Keyword, "the node's fields", "the fields sscanf reads");
  }
  // The parser takes a pointer to writable text, so it works on this copy and Parameters stays as
  // the source.
  auto Writable = std::make_shared<std::u16string>(*Parameters);
  Register("keyword/parser/" + Keyword, [=](benchmark::State &State) {
    // Built outside the loop, so the time covers the lookup of the name but not the making of the
    // string.
    std::u16string Name(Case.Keyword);
    for (auto _ : State) {
      const NodeParserRow *Row = devpath::FindParserRow(Name);
      // The text is restored before each call, so whatever a parser did to it cannot reach the
      // next iteration. Both strings have the same length, and the copy is part of the time
      // charged to the parser.
      std::copy(Parameters->begin(), Parameters->end(), Writable->begin());
      EFI_DEVICE_PATH_PROTOCOL *Built = Row->Parser(reinterpret_cast<CHAR16 *>(Writable->data()));
      benchmark::DoNotOptimize(Built);
      // Each iteration gives its node back; without this the loop would use up more memory as it
      // runs, and the release would be missing from the measured cost.
      FreeBootPool(Built);
    }
  });
  Register("keyword/sscanf/" + Keyword, [=](benchmark::State &State) {
    std::vector<unsigned long long> Values(kMostFields, 0);
    for (auto _ : State) {
      benchmark::DoNotOptimize(Sscanf(Parameters8->c_str(), Case.ScanFormat, Values));
      benchmark::ClobberMemory();
    }
  });
  // Lookup, copy, parse and release together must take at most a third of the time of sscanf
  // alone.
  Goals().push_back({"keyword " + Keyword + ": sscanf / parser",
                     {"keyword/sscanf/" + Keyword},
                     "keyword/parser/" + Keyword,
                     3.0,
                     true});
}

// Both host tables end with a marker row, a null Printer in the one and a null Keyword in the
// other, and the walks rely on it to stop.
void RegisterNodes() {
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    if (const NodeCase *Case = CaseOfRow(*Row)) {
      RegisterRow(*Row, *Case);
    } else {
      // A goal without numerators can never get a time, so the table shows "-" and "no" for it and
      // the row counts against the total.
      Goals().push_back({"row " + RowName(*Row) + ": no node case", {}, "", 2.0, true});
    }
  }
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    if (const NodeCase *Case = CaseOfKeyword(Row->Keyword)) {
      RegisterKeyword(*Case);
    } else {
      Goals().push_back({"keyword " + Narrow(Row->Keyword) + ": no node case", {}, "", 3.0, true});
    }
  }
}

// --- the closing table ----------------------------------------------------------

class Fastest : public benchmark::ConsoleReporter {
 public:
  using ConsoleReporter::ConsoleReporter;

  // The base class prints first, so the usual console output is kept. Only the "min" aggregate is
  // stored, under function_name, which is the name given to Register without the suffixes the
  // library adds for repetitions and minimum time. The value is CPU time per iteration; as both
  // sides of a pair use the same unit, it cancels in the ratio.
  void ReportRuns(const std::vector<Run> &Runs) override {
    ConsoleReporter::ReportRuns(Runs);
    for (const Run &R : Runs) {
      if (R.run_type == Run::RT_Aggregate && R.aggregate_name == "min" && !R.error_occurred) {
        Times[R.run_name.function_name] = R.GetAdjustedCPUTime();
      }
    }
  }

  // Meant to be called after the benchmarks have run, since it only reads what ReportRuns has
  // gathered and the list of goals.
  void PrintTable() const {
    size_t Width = 0;
    for (const Goal &G : Goals()) {
      Width = std::max(Width, G.Measure.size());
    }
    std::printf("\nfastest of %d interleaved repetitions\n%-*s %8s %8s %4s\n", kRepetitions,
                static_cast<int>(Width), "measure", "ratio", "goal", "met");
    int Met = 0;
    for (const Goal &G : Goals()) {
      // Zero stands for no time found yet. A numerator that did not run is skipped, so if only one
      // of the two {fmt} runs has a time, the ratio is taken from that one.
      double Numerator = 0.0;
      for (const std::string &Name : G.Numerators) {
        auto Time = Times.find(Name);
        if (Time != Times.end() && (Numerator == 0.0 || Time->second < Numerator)) {
          Numerator = Time->second;
        }
      }
      auto Denominator = Times.find(G.Denominator);
      std::string Target = std::string(G.AtLeast ? ">=" : "<=") + Format(G.Target);
      // This happens when a run was filtered out or ended with an error, and for goals without a
      // case. The line is still printed and stays in the total, so it lowers the share of goals
      // met; the test also keeps the division below from having a zero divisor.
      if (Numerator == 0.0 || Denominator == Times.end() || Denominator->second == 0.0) {
        std::printf("%-*s %8s %8s %4s\n", static_cast<int>(Width), G.Measure.c_str(), "-", Target.c_str(),
                    "no");
        continue;
      }
      double Ratio = Numerator / Denominator->second;
      // Decided before rounding: a ratio of 2.996 prints as 3.00x and still misses a goal of 3.0.
      bool Ok = G.AtLeast ? Ratio >= G.Target : Ratio <= G.Target;
      Met += Ok;
      std::printf("%-*s %7.2fx %8s %4s\n", static_cast<int>(Width), G.Measure.c_str(), Ratio, Target.c_str(),
                  Ok ? "yes" : "no");
    }
    std::printf("%d of %zu goals met\n", Met, Goals().size());
  }

 private:
  // With the sign put before it, 3.0 becomes >=3.0x, which fits the eight columns of the goal.
  static std::string Format(double Value) {
    char Text[16];
    snprintf(Text, sizeof(Text), "%.1fx", Value);
    return Text;
  }

  // Keyed by run name, as in Goal. A run without a "min" aggregate has no entry.
  std::map<std::string, double> Times;
};

}  // namespace

int main(int argc, char **argv) {
  // This comes before the registration, because the registering functions already build nodes,
  // print them and free pool memory.
  devpath::UsePlainPool();
  RegisterFormats();
  RegisterStrings();
  RegisterNodes();
  // Interleaved unless the caller says otherwise: a slow moment of a shared
  // machine then hits both sides of a pair alike.
  std::vector<char *> Arguments(argv, argv + argc);
  // The argument list holds a pointer into this string, so it must live as long as that list is
  // used.
  std::string Interleave = "--benchmark_enable_random_interleaving=true";
  // Placed right after the program name and before the caller's own arguments. Flags are read in
  // order and the last one wins, so a caller's setting of the same flag overrides it.
  Arguments.insert(Arguments.begin() + 1, Interleave.data());
  int Count = static_cast<int>(Arguments.size());
  // The library removes the flags it knows from the list and lowers Count to match. It works on
  // the copied pointers, so argv keeps the full command line.
  benchmark::Initialize(&Count, Arguments.data());
  // What is left was not recognized, and the program stops before any timing. The output checks
  // have already run by then, as they belong to the registration.
  if (benchmark::ReportUnrecognizedArguments(Count, Arguments.data())) {
    return 1;
  }
  // Given the original argc and argv, not the copied list: --benchmark_color has been taken out of
  // the copy by now, and ConsoleOptions needs to see it.
  Fastest Reporter(ConsoleOptions(argc, argv));
  benchmark::RunSpecifiedBenchmarks(&Reporter);
  benchmark::Shutdown();
  // The table is printed last, when the times are complete. The exit status is 0 whether or not
  // the goals are met, so the result has to be read from the table.
  Reporter.PrintTable();
  return 0;
}
