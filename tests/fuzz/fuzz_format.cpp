// Arbitrary format text in any of the four width combinations, with argument
// slots that suit the directives: a counting call must return what a printing
// call into a buffer of that many characters plus one writes, no printing
// call may touch the bytes after its buffer, and writing while counting on
// writes what printing writes and returns the count. A printing call into
// output at another alignment writes the same text.
//
// Input: one byte of mode, then the format (pairs of bytes for a 16-bit
// format). The slot values come from the input too: each directive's slots are
// read from the format the way the engine reads them, so that a slot that a
// conversion takes as a pointer points at a text, GUID or time of ours.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "format/engine.h"
#include "uefi/base.h"

namespace {

constexpr UINTN kModes[] = {FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT, FMT_WIDE_FORMAT, FMT_WIDE_OUTPUT, 0};
constexpr UINT8 kGuard = 0xA5;
constexpr UINTN kLargestChecked = 4096;

const char kText8[] = "text\xE9";
const char16_t kText16[] = u"Text\u0142";
const UINT8 kGuid[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                         0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
const EFI_TIME kTime = {2021, 12, 31, 23, 59, 0, 0, 0, 0, 0, 0};

// Texts long enough for the host's copy past a string's head and its lines.
constexpr size_t kLongText = 700;

template <typename Unit>
const Unit *LongText() {
  static const std::vector<Unit> Text = [] {
    std::vector<Unit> Units(kLongText + 1, 0);
    for (size_t Index = 0; Index < kLongText; Index++) {
      Units[Index] = static_cast<Unit>(Index % 97 == 96 ? 0xE9 : 'a' + Index % 26);
    }
    return Units;
  }();
  return Text.data();
}

// A text of ours at one of the pointer slots: null, short, or long from one
// of its first units.
template <typename Unit>
UINT64 TextSlot(UINT64 Choice, const Unit *Short) {
  switch (Choice % 4) {
    case 0:
      return 0;
    case 1:
      return reinterpret_cast<UINT64>(LongText<Unit>() + Choice / 4 % 64);
    default:
      return reinterpret_cast<UINT64>(Short);
  }
}

UINTN Unit(const std::vector<UINT8> &Format, size_t Index, size_t Step) {
  return Step == 2 ? Format[Index * 2] | Format[Index * 2 + 1] << 8 : Format[Index];
}

bool IsFlag(UINTN Character) {
  return (Character >= '0' && Character <= '9') || Character == '-' || Character == '+' || Character == ' ' ||
         Character == ',' || Character == 'l' || Character == 'L' || Character == '.';
}

// One slot per "*" and per conversion that takes one, in order.
std::vector<UINT64> SlotsFor(const std::vector<UINT8> &Format, size_t Step, UINT64 Seed) {
  std::vector<UINT64> Slots;
  auto Next = [&Seed] {
    Seed = Seed * 6364136223846793005ull + 1442695040888963407ull;
    return Seed;
  };
  for (size_t Index = 0; Unit(Format, Index, Step) != 0; Index++) {
    if (Unit(Format, Index, Step) != '%') {
      continue;
    }
    UINTN Character = Unit(Format, ++Index, Step);
    for (; IsFlag(Character) || Character == '*'; Character = Unit(Format, ++Index, Step)) {
      if (Character == '*') {
        Slots.push_back(Next() % 80);
      }
    }
    switch (Character) {
      case 0:
        return Slots;
      case 'a':
        Slots.push_back(TextSlot(Next(), reinterpret_cast<const UINT8 *>(kText8)));
        break;
      case 's':
      case 'S':
        Slots.push_back(TextSlot(Next(), kText16));
        break;
      case 'g':
        Slots.push_back(Next() % 4 == 0 ? 0 : reinterpret_cast<UINT64>(kGuid));
        break;
      case 't':
        Slots.push_back(Next() % 4 == 0 ? 0 : reinterpret_cast<UINT64>(&kTime));
        break;
      case 'c':
      case 'd':
      case 'u':
      case 'x':
      case 'X':
      case 'p':
      case 'r':
        Slots.push_back(Next() >> (Next() % 64));
        break;
      default:
        break;
    }
  }
  return Slots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *Data, size_t Size) {
  if (Size < 1) {
    return 0;
  }
  UINTN Mode = kModes[Data[0] & 3];
  size_t Step = (Mode & FMT_WIDE_FORMAT) != 0 ? 2 : 1;
  std::vector<UINT8> Format(Data + 1, Data + 1 + (Size - 1) / Step * Step);
  Format.insert(Format.end(), Step, 0);
  std::vector<UINT64> Slots = SlotsFor(Format, Step, Size);
  // Sometimes fewer slots than the format wants: the missing ones read as 0.
  if ((Data[0] & 4) != 0 && !Slots.empty()) {
    Slots.pop_back();
  }
  FormatArguments Arguments = {Slots.data(), Slots.size()};

  UINTN Counted = FormatToBuffer(nullptr, 0, Mode | FMT_COUNT_ONLY, Format.data(), Arguments);
  size_t OutStep = (Mode & FMT_WIDE_OUTPUT) != 0 ? 2 : 1;
  UINTN Largest = Counted < kLargestChecked ? Counted + 1 : kLargestChecked;
  for (UINTN BufferSize : {UINTN{1}, Largest / 2 + 1, Largest}) {
    std::vector<UINT8> Buffer(BufferSize * OutStep + 16, kGuard);
    UINTN Written = FormatToBuffer(Buffer.data(), BufferSize, Mode, Format.data(), Arguments);
    UINTN Expected = Counted < BufferSize ? Counted : BufferSize - 1;
    if (Written != Expected) {
      __builtin_trap();
    }
    for (size_t Index = (Written + 1) * OutStep; Index < Buffer.size(); Index++) {
      if (Buffer[Index] != kGuard) {
        __builtin_trap();
      }
    }
    for (size_t Index = Written * OutStep; Index < (Written + 1) * OutStep; Index++) {
      if (Buffer[Index] != 0) {
        __builtin_trap();
      }
    }
    // Output at another byte offset: the same bytes.
    std::vector<UINT8> Shifted(Buffer.size() + 31, kGuard);
    size_t Shift = 1 + Size % 31;
    if (FormatToBuffer(Shifted.data() + Shift, BufferSize, Mode, Format.data(), Arguments) != Written ||
        !std::equal(Buffer.begin(), Buffer.end(), Shifted.begin() + static_cast<std::ptrdiff_t>(Shift)) ||
        !std::all_of(Shifted.begin(), Shifted.begin() + static_cast<std::ptrdiff_t>(Shift),
                     [](UINT8 Byte) { return Byte == kGuard; })) {
      __builtin_trap();
    }
    // Writing while counting on: the same bytes, and the whole count.
    std::vector<UINT8> CountedOn(Buffer.size(), kGuard);
    if (FormatToBufferAndCount(CountedOn.data(), BufferSize, Mode, Format.data(), Arguments) != Counted ||
        CountedOn != Buffer) {
      __builtin_trap();
    }
  }
  return 0;
}
