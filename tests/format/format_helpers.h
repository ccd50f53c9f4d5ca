// Helpers of the format suites: run the engine in any of its four width
// combinations through a buffer with guard bytes behind it, and report what it
// wrote, what it counted and whether anything outside the written text moved.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/printable.h"
#include "format/engine.h"

namespace format_test {

using Slots = std::vector<UINT64>;

constexpr UINTN kWide = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT;
constexpr UINTN kModes[] = {kWide, FMT_WIDE_FORMAT, FMT_WIDE_OUTPUT, 0};
constexpr UINT8 kGuardByte = 0xA5;
constexpr size_t kGuardBytes = 16;

inline UINT64 Address(const void *Pointer) {
  return reinterpret_cast<UINT64>(Pointer);
}

inline std::string ModeName(UINTN Mode) {
  return std::string((Mode & FMT_WIDE_FORMAT) ? "16-bit format" : "8-bit format") + " into " +
         ((Mode & FMT_WIDE_OUTPUT) ? "16-bit output" : "8-bit output");
}

// The format as the engine reads it: 16-bit units or their low bytes, then a terminator.
inline std::vector<UINT8> FormatBytes(std::u16string_view Format, UINTN Mode) {
  std::vector<UINT8> Bytes;
  for (char16_t Unit : Format) {
    Bytes.push_back(static_cast<UINT8>(Unit));
    if (Mode & FMT_WIDE_FORMAT) {
      Bytes.push_back(static_cast<UINT8>(Unit >> 8));
    }
  }
  Bytes.insert(Bytes.end(), (Mode & FMT_WIDE_FORMAT) ? 2 : 1, 0);
  return Bytes;
}

// The text that 8-bit output keeps of a UTF-16 rendering: the low byte of each unit.
inline std::u16string LowBytes(std::u16string_view Text) {
  std::u16string Out;
  for (char16_t Unit : Text) {
    Out += static_cast<char16_t>(Unit & 0xFF);
  }
  return Out;
}

struct Printed {
  std::u16string Text;  // the characters the result counts, 8-bit output widened
  UINTN Result;
  bool Terminated;  // a zero character right after them, inside the buffer
  bool Untouched;   // every byte after the terminator, guard bytes included, as it was
};

// Promises (FMT_BOUNDED_FORMAT, FMT_MEASURED_STRINGS) go through the
// Promised entries, which alone read them.
inline UINTN Count(std::u16string_view Format, UINTN Mode, const Slots &Arguments, UINTN Promises = 0) {
  std::vector<UINT8> Bytes = FormatBytes(Format, Mode);
  FormatArguments List{Arguments.data(), Arguments.size()};
  return Promises != 0
             ? FormatToBufferPromised(nullptr, 0, Mode | FMT_COUNT_ONLY | Promises, Bytes.data(), List)
             : FormatToBuffer(nullptr, 0, Mode | FMT_COUNT_ONLY, Bytes.data(), List);
}

// CountOn: through FormatToBufferAndCount, whose result is the whole count;
// the text is then as long as what fits.
inline Printed Print(std::u16string_view Format, UINTN Mode, const Slots &Arguments, UINTN Size,
                     bool CountOn = false, UINTN Promises = 0) {
  std::vector<UINT8> Bytes = FormatBytes(Format, Mode);
  size_t Step = (Mode & FMT_WIDE_OUTPUT) ? 2 : 1;
  std::vector<UINT8> Buffer(Size * Step + kGuardBytes, kGuardByte);
  Printed Out;
  FormatArguments List{Arguments.data(), Arguments.size()};
  if (Promises != 0) {
    Out.Result =
        CountOn ? FormatToBufferAndCountPromised(Buffer.data(), Size, Mode | Promises, Bytes.data(), List)
                : FormatToBufferPromised(Buffer.data(), Size, Mode | Promises, Bytes.data(), List);
  } else {
    Out.Result = CountOn ? FormatToBufferAndCount(Buffer.data(), Size, Mode, Bytes.data(), List)
                         : FormatToBuffer(Buffer.data(), Size, Mode, Bytes.data(), List);
  }
  size_t Written = CountOn && Size > 0 ? std::min<size_t>(Out.Result, Size - 1) : Out.Result;
  auto UnitAt = [&](size_t Index) -> char16_t {
    return static_cast<char16_t>(Buffer[Index * Step] | (Step == 2 ? Buffer[Index * Step + 1] << 8 : 0));
  };
  // An 8-bit rendering may hold zero bytes of its own (the low byte of U+0100),
  // so the text is as long as the result says.
  Out.Terminated = Written < Size && UnitAt(Written) == 0;
  for (size_t Index = 0; Index < Written && Index < Size; Index++) {
    Out.Text += UnitAt(Index);
  }
  Out.Untouched = true;
  for (size_t Index = (Written + 1) * Step; Index < Buffer.size(); Index++) {
    Out.Untouched = Out.Untouched && Buffer[Index] == kGuardByte;
  }
  return Out;
}

// The UTF-16 rendering of a UTF-16 format, checked to be terminated and to
// touch nothing after its terminator.
inline std::u16string Wide(std::u16string_view Format, const Slots &Arguments, UINTN Size = 512) {
  Printed Out = Print(Format, kWide, Arguments, Size);
  EXPECT_TRUE(Out.Terminated && Out.Untouched) << Printable(Format);
  EXPECT_EQ(Out.Result, Out.Text.size()) << Printable(Format);
  return Out.Text;
}

}  // namespace format_test
