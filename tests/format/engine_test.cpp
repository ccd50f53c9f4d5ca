#include "format/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "format/texts.h"
#include "format_helpers.h"

namespace {

using format_test::Address;
using format_test::Count;
using format_test::kModes;
using format_test::kWide;
using format_test::LowBytes;
using format_test::ModeName;
using format_test::Print;
using format_test::Printed;
using format_test::Slots;
using format_test::Wide;

const char kHello8[] = "hello";
const char16_t kHello16[] = u"hello";
const UINT8 kGuidBytes[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                              0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
const EFI_TIME kTime = {2021, 12, 31, 23, 59, 58, 0, 0, 0, 0, 0};

struct DirectiveCase {
  const char16_t *Format;
  Slots Arguments;
  const char16_t *Expected;
};

// Every case also runs in the three other width combinations (where the 8-bit
// output keeps the low byte of each character) and is counted as well.
const DirectiveCase kDirectives[] = {
    {u"Pci(0x%x,0x%x)", {31, 2}, u"Pci(0x1F,0x2)"},
    // Width, alignment and zero fill.
    {u"%8x", {0xAB}, u"      AB"},
    {u"%8X", {0xAB}, u"000000AB"},
    {u"%-8x", {0xAB}, u"AB      "},
    {u"%X", {0xab}, u"AB"},
    {u"%08X", {0xFFFFFFFF12345678}, u"12345678"},
    {u"%05d", {ToFormatSlot(-42)}, u"-0042"},
    {u"%5.3d", {7}, u"  007"},
    {u"%-5d", {3}, u"3    "},
    {u"%-05d", {7}, u"7    "},
    {u"%05.2d", {7}, u"   07"},
    {u"%05.d", {7}, u"    7"},
    {u"%.05d", {7}, u"00007"},
    {u"%5-3d", {7}, u"7  "},
    {u"%3d", {123456}, u"123456"},
    {u"%020lu", {~0ull}, u"18446744073709551615"},
    // Value widths: 32 bits unless "l" or "L".
    {u"%d", {0xFFFFFFD6}, u"-42"},
    {u"%u", {0xFFFFFFD6}, u"4294967254"},
    {u"%d", {0x80000000}, u"-2147483648"},
    {u"%d", {0x1FFFFFFFF}, u"-1"},
    {u"%lu", {~0ull}, u"18446744073709551615"},
    {u"%Ld", {0x8000000000000000}, u"-9223372036854775808"},
    {u"%x", {0x123456789}, u"23456789"},
    {u"%lx", {0x123456789}, u"123456789"},
    // Signs.
    {u"%+d", {5}, u"+5"},
    {u"% d", {5}, u" 5"},
    {u"% +d", {5}, u"+5"},
    {u"%+05d", {7}, u"+0007"},
    {u"%+x", {31}, u"+1F"},
    {u"% X", {31}, u" 1F"},
    {u"%+u", {5}, u"5"},
    {u"% u", {5}, u" 5"},
    {u"%+p", {0xAB}, u"AB"},
    {u"% p", {0xAB}, u"AB"},
    {u"%+d", {ToFormatSlot(-5)}, u"-5"},
    // Precision 0 with the value 0.
    {u"%.0d", {0}, u""},
    {u"%.0x", {0}, u""},
    {u"%.d", {0}, u"0"},
    {u"%+.0d", {0}, u"+"},
    {u"%3.0d", {0}, u"   "},
    {u"%.0d", {1}, u"1"},
    // Grouping: decimal only, and it turns zero fill and precision off.
    {u"%,d", {1234567}, u"1,234,567"},
    {u"%,d", {ToFormatSlot(-1234)}, u"-1,234"},
    {u"%,d", {0}, u"0"},
    {u"%,d", {100}, u"100"},
    {u"%,d", {1000}, u"1,000"},
    {u"%,010d", {12345}, u"    12,345"},
    {u"%,.8d", {7}, u"7"},
    {u"%,.0d", {0}, u"0"},
    {u"%+,d", {1234}, u"+1,234"},
    {u"%-,8d", {1234}, u"1,234   "},
    {u"%,x", {0x123456}, u"123456"},
    {u"%,ld", {0x8000000000000000}, u"-9,223,372,036,854,775,808"},
    {u"%,lu", {~0ull}, u"18,446,744,073,709,551,615"},
    // "p": 64 bits and zero fill.
    {u"%p", {0x1234ABCD}, u"1234ABCD"},
    {u"%016p", {0xAB}, u"00000000000000AB"},
    {u"%p", {0xFEDCBA9876543210}, u"FEDCBA9876543210"},
    // Width and precision from the arguments, all 64 bits.
    {u"%*d", {5, 42}, u"   42"},
    {u"%-*d", {5, 42}, u"42   "},
    {u"%.*d", {4, 7}, u"0007"},
    {u"%0*d", {6, 9}, u"000009"},
    {u"%*.*d", {6, 3, 9}, u"   009"},
    // Width digits are read modulo 2^64: 18446744073709551617 is 1.
    {u"%18446744073709551617d", {7}, u"7"},
    // Conversions that print themselves.
    {u"%i", {}, u"i"},
    {u"%%", {}, u"%"},
    {u"%5%", {}, u"    %"},
    {u"%-3%|", {}, u"%  |"},
    {u"%#x", {}, u"#x"},
    {u"%hd", {}, u"hd"},
    {u"%.0%", {}, u""},
    // The terminator ends a directive with only the fill to its width.
    {u"ab%5", {}, u"ab     "},
    {u"ab%-5", {}, u"ab     "},
    {u"ab%", {}, u"ab"},
    {u"ab%.5", {}, u"ab"},
    {u"ab%5.2", {}, u"ab     "},
    // Line breaks, literal and as conversions.
    {u"a\nb\n\rc\r\nd\re", {}, u"a\r\nb\r\nc\r\nd\re"},
    {u"\r\r\n\n\n", {}, u"\r\r\n\r\n\r\n"},
    {u"%5\n", {}, u"   \r\n"},
    {u"%5\n\rx", {}, u"   \r\nx"},
    {u"%-4\r|", {}, u"\r   |"},
    {u"%\r\nx", {}, u"\r\nx"},
    // Characters.
    {u"%c", {0}, u" "},
    {u"%5c", {'B'}, u"    B"},
    {u"%-3c|", {'B'}, u"B  |"},
    {u"%c", {0x10041}, u"A"},
    {u"%.0c", {'B'}, u""},
    // Strings.
    {u"%a", {Address(kHello8)}, u"hello"},
    {u"%.3a", {Address(kHello8)}, u"hel"},
    {u"%.a", {Address(kHello8)}, u"h"},
    {u"%.8a", {Address(kHello8)}, u"   hello"},
    {u"%-8a|", {Address(kHello8)}, u"hello   |"},
    {u"%5.2a", {Address(kHello8)}, u"   he"},
    {u"%.0a|", {Address(kHello8)}, u"|"},
    {u"%2a|", {Address(kHello8)}, u"hello|"},
    {u"%-2a|", {Address(kHello8)}, u"hello|"},
    {u"%s", {Address(kHello16)}, u"hello"},
    {u"%ls", {Address(kHello16)}, u"hello"},
    {u"%S", {Address(kHello16)}, u"hello"},
    {u"%7.4s|", {Address(kHello16)}, u"   hell|"},
    {u"%s", {Address(u"")}, u""},
    // Null pointers print their placeholders, under the same width and precision.
    {u"%a", {0}, u"<null string>"},
    {u"%s", {0}, u"<null string>"},
    {u"%.5s", {0}, u"<null"},
    {u"%g", {0}, u"<null guid>"},
    {u"%t", {0}, u"<null time>"},
    // GUID, time and status texts under width and precision.
    {u"%g", {Address(kGuidBytes)}, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
    {u"%40g", {Address(kGuidBytes)}, u"    8BE4DF61-93CA-11D2-AA0D-00E098032B8C"},
    {u"%-38g|", {Address(kGuidBytes)}, u"8BE4DF61-93CA-11D2-AA0D-00E098032B8C  |"},
    {u"%.8g", {Address(kGuidBytes)}, u"8BE4DF61"},
    {u"%t", {Address(&kTime)}, u"12/31/2021  23:59"},
    {u"%5.1t", {Address(&kTime)}, u"    1"},
    {u"%r", {EFI_INVALID_PARAMETER}, u"Invalid Parameter"},
    // A format that wants more slots than it was given reads zeros.
    {u"%d,%d", {5}, u"5,0"},
    {u"%s|%a|%g|%t", {}, u"<null string>|<null string>|<null guid>|<null time>"},
    {u"%*d|%.*d|%r", {}, u"0||Success"},
    // The printers' short forms, which the host build reads without the
    // general reader: the same text as the full rules give.
    {u"%016lx|%02x|%010d|%ld",
     {0xABC, 0x1FF, ToFormatSlot(-42), ToFormatSlot(-5ll)},
     u"0000000000000ABC|1FF|-000000042|-5"},
    {u"%lu|%ld|%05lX",
     {~0ull, 0x8000000000000000, 0x123456789},
     u"18446744073709551615|-9223372036854775808|123456789"},
    {u"%02x%02x%02x|%02X", {0x5, 0xAB, 0, 0x100}, u"05AB00|100"},
    {u"%.*a|%.*s|%.*S|",
     {8, Address(kHello8), 3, Address(kHello16), 0, Address(kHello16)},
     u"   hello|hel||"},
    {u"%.*a|%.*s", {15, 0, 2, 0}, u"  <null string>|<n"},
    {u"%c%c%c", {'x', 0, 0x10079}, u"x y"},
    // Mixed flags in any order.
    {u"%-+ ,lL012.3d|", {1234567}, u"+1,234,567  |"},
    {u"%l5d", {ToFormatSlot(-7ll)}, u"   -7"},
};

TEST(FormatToBuffer, DirectivesInEveryWidthCombination) {
  for (const auto &c : kDirectives) {
    for (UINTN Mode : kModes) {
      std::u16string Expected = (Mode & FMT_WIDE_OUTPUT) ? std::u16string(c.Expected) : LowBytes(c.Expected);
      Printed Out = Print(c.Format, Mode, c.Arguments, 256);
      EXPECT_EQ(Printable(Out.Text), Printable(Expected)) << Printable(c.Format) << ", " << ModeName(Mode);
      EXPECT_EQ(Out.Result, Expected.size()) << Printable(c.Format) << ", " << ModeName(Mode);
      EXPECT_TRUE(Out.Terminated && Out.Untouched) << Printable(c.Format) << ", " << ModeName(Mode);
      EXPECT_EQ(Count(c.Format, Mode, c.Arguments), Expected.size())
          << Printable(c.Format) << ", " << ModeName(Mode);
    }
  }
}

// What one entry did: its result and every byte of its buffer, guard bytes
// included, so that a stray bit that changes the text, its terminator, a byte
// behind it or the result shows.
struct Outcome {
  UINTN Result;
  std::vector<UINT8> Buffer;
  bool operator==(const Outcome &) const = default;
};

enum class Entry { Print, Count, PrintAndCount };

Outcome RunEntry(Entry Kind, const std::vector<UINT8> &Format, UINTN Flags, const Slots &Arguments,
                 UINTN Size) {
  Outcome Out = {0, std::vector<UINT8>(2 * Size + format_test::kGuardBytes, format_test::kGuardByte)};
  FormatArguments List{Arguments.data(), Arguments.size()};
  switch (Kind) {
    case Entry::Print:
      Out.Result = FormatToBuffer(Out.Buffer.data(), Size, Flags, Format.data(), List);
      break;
    case Entry::Count:
      Out.Result = FormatToBuffer(nullptr, 0, Flags | FMT_COUNT_ONLY, Format.data(), List);
      break;
    case Entry::PrintAndCount:
      Out.Result = FormatToBufferAndCount(Out.Buffer.data(), Size, Flags, Format.data(), List);
      break;
  }
  return Out;
}

// The caller sets three bits of the flag word; every other bit, alone or all
// together, changes nothing: not the directives' state bits, not the promises
// that only the library's own callers may make (a string as long as its
// precision, a format within the length limit), not the bits above them.
TEST(FormatToBuffer, BitsOtherThanTheCallersHaveNoEffect) {
  constexpr UINTN kCallerBits = FMT_WIDE_OUTPUT | FMT_WIDE_FORMAT | FMT_COUNT_ONLY;
  // Heap blocks of exactly their strings' units, so that a string copied to
  // its precision as if measured is a read past the block.
  std::unique_ptr<char[]> Short8(new char[3]{'A', 'B', 0});
  std::unique_ptr<char16_t[]> Short16(new char16_t[3]{u'A', u'B', 0});
  struct BitCase {
    std::u16string Format;
    Slots Arguments;
    UINTN Size;
  };
  std::vector<BitCase> Cases = {
      {u"%.*a|%.*s|%.*S",
       {5, Address(Short8.get()), 4, Address(Short16.get()), 3, Address(Short16.get())},
       32},
      {u"%a%s%5.1a%-4s|",
       {Address(Short8.get()), Address(Short16.get()), Address(Short8.get()), Address(Short16.get())},
       32},
      {std::u16string(FormatMaximumSize + 1, u'x'), {}, 10},
      {std::u16string(FormatMaximumSize, u'x'), {}, 10},
      {u"%g|%t|%r|%40g|%.3r", {Address(kGuidBytes), Address(&kTime), 0x8000000000000002, 0, 5}, 128},
      {u"%c%5c%-3c|%p|%016p|%\n\r%5", {0x0142, 'B', 'C', 0x1234ABCD, 0xAB}, 64},
      {u"abc", {}, 2},
  };
  for (const DirectiveCase &c : kDirectives) {
    Cases.push_back({c.Format, c.Arguments, 64});
  }
  std::vector<UINTN> Noise = {~kCallerBits};
  for (UINTN Bit = 0; Bit < 64; Bit++) {
    if (((UINTN{1} << Bit) & kCallerBits) == 0) {
      Noise.push_back(UINTN{1} << Bit);
    }
  }
  for (const BitCase &c : Cases) {
    for (UINTN Mode : kModes) {
      std::vector<UINT8> Format = format_test::FormatBytes(c.Format, Mode);
      for (Entry Kind : {Entry::Print, Entry::Count, Entry::PrintAndCount}) {
        Outcome Plain = RunEntry(Kind, Format, Mode, c.Arguments, c.Size);
        for (UINTN Bits : Noise) {
          ASSERT_EQ(RunEntry(Kind, Format, Mode | Bits, c.Arguments, c.Size), Plain)
              << Printable(c.Format.substr(0, 40)) << ", " << ModeName(Mode) << ", entry "
              << static_cast<int>(Kind) << ", bits 0x" << std::hex << Bits;
        }
      }
    }
  }
}

// The caller's word goes to the engine unchanged, so FormatWithFlags too reads
// only the three bits: a precision longer than its string pads it with blanks,
// and a format above the length limit is refused.
TEST(FormatWithFlags, ReadsOnlyTheCallersBits) {
  std::unique_ptr<char[]> Short(new char[3]{'A', 'B', 0});
  char Buffer[16];
  EXPECT_EQ(FormatWithFlags(Buffer, 16, FMT_MEASURED_STRINGS, "%.*a", 5, Short.get()), 5u);
  EXPECT_STREQ(Buffer, "   AB");
  std::string Long(FormatMaximumSize + 1, 'x');
  std::fill(std::begin(Buffer), std::end(Buffer), 'z');
  EXPECT_EQ(FormatWithFlags(Buffer, 10, FMT_BOUNDED_FORMAT, Long.c_str()), 0u);
  EXPECT_EQ(std::string(Buffer, 16), std::string(16, 'z'));
}

TEST(FormatToBuffer, CharacterWidthsCross) {
  // 8-bit format into 16-bit output: 8-bit text gets a zero high byte.
  const char Bytes[] = {static_cast<char>(0xE9), 0x7A, 0};
  Printed Out = Print(u"%a", FMT_WIDE_OUTPUT, {Address(Bytes)}, 8);
  EXPECT_EQ(Out.Text, (std::u16string{0x00E9, 0x007A}));
  Out = Print(u"%c", FMT_WIDE_OUTPUT, {0x0142}, 8);
  EXPECT_EQ(Out.Text, std::u16string{0x0142});
  // 16-bit format into 8-bit output: a UTF-16 character keeps its low byte.
  Out = Print(u"%c", FMT_WIDE_FORMAT, {0x0142}, 8);
  EXPECT_EQ(Out.Text, std::u16string{0x42});
  Out = Print(u"\u0142", FMT_WIDE_FORMAT, {}, 8);
  EXPECT_EQ(Out.Text, std::u16string{0x42});
  // 16-bit format into 16-bit output keeps every character whole.
  Out = Print(u"\u0142%c%s", kWide, {0xFFFF, Address(u"\u20AC")}, 8);
  EXPECT_EQ(Out.Text, (std::u16string{0x0142, 0xFFFF, 0x20AC}));
  // An 8-bit format byte above 0x7F is a character of its own, not a sign.
  Out = Print(u"\u00FF", FMT_WIDE_OUTPUT, {}, 8);
  EXPECT_EQ(Out.Text, std::u16string{0x00FF});
}

// A UTF-16 string inside a packed node may start at an odd address.
TEST(FormatToBuffer, StringsAtAnyAlignment) {
  alignas(2) UINT8 Node[8] = {0xEE, 'O', 0, 'K', 0, 0, 0};
  EXPECT_EQ(Wide(u"%s", {Address(Node + 1)}), u"OK");
  EXPECT_EQ(Wide(u"%.1s", {Address(Node + 1)}), u"O");
}

// A UTF-16 format may lie at an odd address as well.
TEST(FormatToBuffer, FormatsAtAnyAlignment) {
  const char16_t kFormat[] = u"Pci(0x%x,0x%x)";
  for (size_t Offset = 0; Offset < 4; Offset++) {
    std::vector<UINT8> Storage(Offset + sizeof(kFormat));
    std::memcpy(Storage.data() + Offset, kFormat, sizeof(kFormat));
    const UINT64 Slots[] = {31, 2};
    CHAR16 Out[32];
    EXPECT_EQ(FormatToBuffer(Out, 32, kWide, Storage.data() + Offset, FormatArguments{Slots, 2}), 13u);
    EXPECT_EQ(std::u16string(Out), u"Pci(0x1F,0x2)");
    EXPECT_EQ(FormatToBuffer(nullptr, 0, kWide | FMT_COUNT_ONLY, Storage.data() + Offset,
                             FormatArguments{Slots, 2}),
              13u);
  }
}

// Strings of every length from every offset, each in a heap block of its
// exact size: whole, cut at the end position, and counted.
TEST(FormatToBuffer, StringsOfEveryLengthAndOffset) {
  for (size_t Step : {1, 2}) {
    for (size_t Length = 0; Length < 70; Length++) {
      for (size_t Offset = 0; Offset < 17; Offset++) {
        std::vector<UINT8> Storage(Offset + (Length + 1) * Step);
        std::u16string Expected;
        for (size_t Index = 0; Index < Length; Index++) {
          char16_t Unit = static_cast<char16_t>(Step == 2 ? 0x0141 + Index : 'a' + Index % 26);
          Expected += Unit;
          Storage[Offset + Index * Step] = static_cast<UINT8>(Unit);
          if (Step == 2) {
            Storage[Offset + Index * Step + 1] = static_cast<UINT8>(Unit >> 8);
          }
        }
        const char16_t *Format = Step == 2 ? u"%s" : u"%a";
        Slots Arguments = {Address(Storage.data() + Offset)};
        ASSERT_EQ(Wide(Format, Arguments), Expected) << Length << " at " << Offset;
        ASSERT_EQ(Count(Format, kWide, Arguments), Length) << Length << " at " << Offset;
        UINTN Size = 1 + Length / 2;
        ASSERT_EQ(Print(Format, kWide, Arguments, Size).Text, Expected.substr(0, Size - 1));
        ASSERT_EQ(Print(Format, kWide, Arguments, Size, true).Result, Length);
      }
    }
  }
}

// Measured strings: each lies in a heap block of exactly its precision's
// units, with no terminator, so a look past them is a read past the block.
// They print, cut and count as the same strings terminated and unmeasured.
TEST(FormatToBuffer, MeasuredStringsAreTheirPrecisionsUnits) {
  for (size_t Length = 0; Length < 40; Length++) {
    std::string Narrow8;
    std::u16string Wide16;
    for (size_t Index = 0; Index < Length; Index++) {
      Narrow8 += static_cast<char>('a' + Index % 26);
      Wide16 += static_cast<char16_t>(0x0141 + Index);
    }
    // new[] of no units still gives a pointer that is not null.
    std::unique_ptr<char[]> Bare8(new char[Length]);
    std::unique_ptr<char16_t[]> Bare16(new char16_t[Length]);
    std::copy(Narrow8.begin(), Narrow8.end(), Bare8.get());
    std::copy(Wide16.begin(), Wide16.end(), Bare16.get());
    Slots Measured = {Length, Address(Bare8.get()), Length, Address(Bare16.get())};
    Slots Terminated = {Length, Address(Narrow8.c_str()), Length, Address(Wide16.c_str())};
    for (UINTN Mode : kModes) {
      for (const char16_t *Format : {u"<%.*a|%.*s>", u"%.*a%.*S"}) {
        UINTN Counted = Count(Format, Mode, Terminated);
        ASSERT_EQ(Count(Format, Mode, Measured, FMT_MEASURED_STRINGS), Counted);
        for (UINTN Size = 1; Size <= Counted + 2; Size++) {
          for (bool CountOn : {false, true}) {
            Printed Plain = Print(Format, Mode, Terminated, Size, CountOn);
            Printed Fast = Print(Format, Mode, Measured, Size, CountOn, FMT_MEASURED_STRINGS);
            ASSERT_EQ(Fast.Text, Plain.Text) << Length << ", size " << Size << ", " << ModeName(Mode);
            ASSERT_EQ(Fast.Result, Plain.Result) << Length << ", size " << Size << ", " << ModeName(Mode);
            ASSERT_TRUE(Fast.Terminated && Fast.Untouched) << Length << ", size " << Size;
          }
        }
      }
    }
  }
  // A null string is still its placeholder, padded to the precision.
  EXPECT_EQ(Print(u"%.*a|%.*s", kWide, {15, 0, 2, 0}, 64, false, FMT_MEASURED_STRINGS).Text,
            u"  <null string>|<n");
}

struct PreconditionCase {
  const char *Name;
  bool HasBuffer;
  UINTN Size;
  UINTN Flags;
  bool HasFormat;
};

constexpr PreconditionCase kPreconditions[] = {
    {"printing without a buffer", false, 10, kWide, true},
    {"printing without a format", true, 10, kWide, false},
    {"counting without a format", false, 0, kWide | FMT_COUNT_ONLY, false},
    {"counting with a buffer and no format", true, 10, kWide | FMT_COUNT_ONLY, false},
    {"printing into a size of 0", true, 0, kWide, true},
    {"printing into a size of 0 without a format", true, 0, kWide, false},
    {"printing into more than 1,000,000", true, 1000001, kWide, true},
    {"counting with a size above 1,000,000", false, 1000001, kWide | FMT_COUNT_ONLY, true},
    {"counting into a buffer of one character", true, 1, kWide | FMT_COUNT_ONLY, true},
    {"counting with a size of one and no buffer", false, 1, kWide | FMT_COUNT_ONLY, true},
};

TEST(FormatToBuffer, FailedPreconditionsReturnZeroAndWriteNothing) {
  for (const auto &c : kPreconditions) {
    std::vector<CHAR16> Buffer(16, 0xA5A5);
    UINT64 Slots[] = {7};
    UINTN Result = FormatToBuffer(c.HasBuffer ? Buffer.data() : nullptr, c.Size, c.Flags,
                                  c.HasFormat ? u"abc%d" : nullptr, FormatArguments{Slots, 1});
    EXPECT_EQ(Result, 0u) << c.Name;
    EXPECT_EQ(Buffer, std::vector<CHAR16>(16, 0xA5A5)) << c.Name;
  }
}

TEST(FormatToBuffer, FormatLengthLimit) {
  // The limit may fall inside a directive or a line break: a format one
  // character too long is refused whatever its last directive is.
  struct EdgeCase {
    std::u16string Tail;
    size_t Padding;  // literal characters in front of the tail
    UINTN Counted;   // 0: refused
  };
  const EdgeCase kEdges[] = {
      {u"%d", FormatMaximumSize - 2, FormatMaximumSize - 1},   {u"%d", FormatMaximumSize - 1, 0},
      {u"%02x", FormatMaximumSize - 4, FormatMaximumSize - 2}, {u"%02x", FormatMaximumSize - 2, 0},
      {u"\n\r", FormatMaximumSize - 2, FormatMaximumSize},     {u"\n\r", FormatMaximumSize - 1, 0},
      {u"%5", FormatMaximumSize - 2, FormatMaximumSize + 3},
  };
  for (const EdgeCase &c : kEdges) {
    for (UINTN Mode : {kWide, UINTN{0}}) {
      std::u16string Format = std::u16string(c.Padding, u'x') + c.Tail;
      EXPECT_EQ(Count(Format, Mode, {0}), c.Counted) << Printable(c.Tail) << " after " << c.Padding;
      EXPECT_EQ(Print(Format, Mode, {0}, 8).Result, c.Counted == 0 ? 0u : 7u) << Printable(c.Tail);
    }
  }
  for (UINTN Mode : {kWide, UINTN{0}}) {
    for (size_t Length : {size_t{1000000}, size_t{1000001}}) {
      std::u16string Format(Length, u'x');
      bool Accepted = Length <= FormatMaximumSize;
      EXPECT_EQ(Count(Format, Mode, {}), Accepted ? Length : 0) << Length << ", " << ModeName(Mode);
      Printed Out = Print(Format, Mode, {}, FormatMaximumSize);
      EXPECT_EQ(Out.Result, Accepted ? FormatMaximumSize - 1 : 0) << Length << ", " << ModeName(Mode);
      EXPECT_TRUE(Accepted ? Out.Terminated : !Out.Terminated && Out.Untouched)
          << Length << ", " << ModeName(Mode);
    }
  }
}

TEST(FormatToBuffer, SmallBuffersCutTheText) {
  Printed Out = Print(u"abcdefgh", kWide, {}, 5);
  EXPECT_EQ(Out.Text, u"abcd");
  EXPECT_EQ(Out.Result, 4u);
  EXPECT_TRUE(Out.Terminated && Out.Untouched);
  Out = Print(u"abcdefgh", kWide, {}, 1);
  EXPECT_EQ(Out.Result, 0u);
  EXPECT_TRUE(Out.Terminated && Out.Untouched);
  // A fill that meets the end is cut like any other character.
  Out = Print(u"%10d|", 0, {7}, 4);
  EXPECT_EQ(Out.Text, u"   ");
  EXPECT_TRUE(Out.Terminated && Out.Untouched);
  // The two digits of "%02x" are cut between them, while counting on too.
  for (bool CountingOn : {false, true}) {
    Out = Print(u"x%02x", kWide, {0xAB}, 3, CountingOn);
    EXPECT_EQ(Out.Text, u"xA");
    EXPECT_EQ(Out.Result, CountingOn ? 3u : 2u);
    EXPECT_TRUE(Out.Terminated && Out.Untouched);
  }
}

TEST(FormatToBuffer, CountingWithABuffer) {
  CHAR16 Buffer[4] = {1, 2, 3, 4};
  EXPECT_EQ(FormatToBuffer(Buffer, 2, kWide | FMT_COUNT_ONLY, u"abcdefgh", FormatArguments{nullptr, 0}), 8u);
  EXPECT_EQ(FormatToBuffer(Buffer, 1, kWide | FMT_COUNT_ONLY, u"abcdefgh", FormatArguments{nullptr, 0}), 0u);
  EXPECT_EQ(FormatToBuffer(nullptr, FormatMaximumSize, kWide | FMT_COUNT_ONLY, u"abcdefgh",
                           FormatArguments{nullptr, 0}),
            8u);
  EXPECT_EQ(Buffer[0], 1);
  EXPECT_EQ(Buffer[1], 2);
}

// A fill of width - precision (or precision - count) characters is a signed
// count. Below 2^63 it is huge: counting saturates instead of wrapping to a
// small number, and printing stops at the end position instead of running a
// fill for 2^63 characters. From 2^63 on it is negative and fills nothing.
TEST(FormatToBuffer, HugeWidthsAndPrecisions) {
  struct HugeCase {
    const char16_t *Format;
    const char16_t *Unfilled;  // the text when the fill is negative
  };
  const HugeCase kHuge[] = {{u"%*d", u"0"},
                            {u"%-*d", u"0"},
                            {u"%.*d", u"0"},
                            {u"%+.*d", u"+0"},
                            {u"%*a", u"<null string>"},
                            {u"%-*s|", u"<null string>|"},
                            {u"%.*x", u"0"}};
  for (const HugeCase &c : kHuge) {
    const UINT64 kPositive = 0x7FFFFFFFFFFFFFFF;
    EXPECT_GE(Count(c.Format, kWide, {kPositive, 0}), kPositive - 13) << Printable(c.Format);
    Printed Out = Print(c.Format, kWide, {kPositive, 0}, 64);
    EXPECT_EQ(Out.Result, 63u) << Printable(c.Format);
    EXPECT_TRUE(Out.Terminated && Out.Untouched) << Printable(c.Format);
    for (UINT64 Negative : {~0ull, 0x8000000000000014ull}) {
      EXPECT_EQ(Count(c.Format, kWide, {Negative, 0}), std::u16string(c.Unfilled).size())
          << Printable(c.Format);
      EXPECT_EQ(Wide(c.Format, {Negative, 0}), c.Unfilled) << Printable(c.Format);
    }
  }
  EXPECT_EQ(Print(u"%*d", kWide, {~0ull, 1}, 6).Text, u"1");
  EXPECT_EQ(Count(u"%*d%*d", kWide, {~0ull, 1, ~0ull, 1}), 2u);
  const UINT64 kPositive = 0x7FFFFFFFFFFFFFFF;
  EXPECT_EQ(Count(u"%*d%*d%*d", kWide, {kPositive, 1, kPositive, 1, kPositive, 1}), ~0ull);
  // "*" takes all 64 bits of its slot.
  EXPECT_EQ(Count(u"%*d", kWide, {0x100000003, 1}), 0x100000003u);
  // The precision is a 64-bit number: a sign makes the largest one 0.
  EXPECT_EQ(Wide(u"%+5.*d", {~0ull, 7}), u"   +7");
}

TEST(FillRepeated, WritesOnlyBeforeTheEnd) {
  UINT8 Bytes[8];
  auto Reset = [&] { std::fill(std::begin(Bytes), std::end(Bytes), 0xA5); };
  Reset();
  EXPECT_EQ(FillRepeated(Bytes, Bytes + 6, 2, 0x0142, 2), Bytes + 4);
  EXPECT_EQ(std::vector<UINT8>(Bytes, Bytes + 5), (std::vector<UINT8>{0x42, 0x01, 0x42, 0x01, 0xA5}));
  Reset();
  EXPECT_EQ(FillRepeated(Bytes, Bytes + 6, 100, 'x', 2), Bytes + 6);
  EXPECT_EQ(Bytes[6], 0xA5);
  Reset();
  EXPECT_EQ(FillRepeated(Bytes, Bytes + 5, 100, 'x', 2), Bytes + 4);
  EXPECT_EQ(Bytes[4], 0xA5);
  Reset();
  EXPECT_EQ(FillRepeated(Bytes, Bytes + 6, 3, 0x0142, 1), Bytes + 3);
  EXPECT_EQ(std::vector<UINT8>(Bytes, Bytes + 4), (std::vector<UINT8>{0x42, 0x42, 0x42, 0xA5}));
  for (INTN Count : {INTN{0}, INTN{-1}, INTN{LLONG_MIN}}) {
    Reset();
    EXPECT_EQ(FillRepeated(Bytes, Bytes + 6, Count, 'x', 1), Bytes);
    EXPECT_EQ(Bytes[0], 0xA5);
  }
  EXPECT_EQ(FillRepeated(Bytes, Bytes, 5, 'x', 1), Bytes);
  EXPECT_EQ(FillRepeated(Bytes, Bytes + 6, 5, 'x', 4), Bytes);
}

// The digit count is computed from the value's bits, so the values either side
// of every power of ten are where it could be one off: written and counted.
TEST(FormatToBuffer, DecimalDigitsAtEveryPowerOfTen) {
  UINT64 Power = 1;
  for (int Exponent = 0; Exponent <= 19; Exponent++, Power *= 10) {
    for (UINT64 Value : {Power - 1, Power, Power + 1}) {
      char Plain[32];
      snprintf(Plain, sizeof(Plain), "%llu", static_cast<unsigned long long>(Value));
      std::string Grouped = Plain;
      for (int At = static_cast<int>(Grouped.size()) - 3; At > 0; At -= 3) {
        Grouped.insert(static_cast<size_t>(At), ",");
      }
      char Padded[32];
      snprintf(Padded, sizeof(Padded), "%5llu", static_cast<unsigned long long>(Value));
      const UINT64 Slots[] = {Value};
      for (const auto &[Format, Expected] :
           {std::pair<const char *, std::string>{"%lu", Plain}, {"%5lu", Padded}, {"%,lu", Grouped}}) {
        char Actual[64];
        FormatToBuffer(Actual, sizeof(Actual), 0, Format, FormatArguments{Slots, 1});
        EXPECT_EQ(std::string(Actual), Expected) << Format << " of " << Value;
        EXPECT_EQ(FormatToBuffer(nullptr, 0, FMT_COUNT_ONLY, Format, FormatArguments{Slots, 1}),
                  Expected.size())
            << Format << " of " << Value;
      }
    }
  }
}

// 32-bit values at every bit length and around every power of ten, "%u" and
// "%d" (the latter negative from 2^31 on), written and counted.
TEST(FormatToBuffer, DecimalDigitsOfEvery32BitLength) {
  std::vector<UINT32> Values = {0, 0xFFFFFFFFu};
  for (int Bit = 0; Bit < 32; Bit++) {
    Values.push_back((1u << Bit) - 1);
    Values.push_back(1u << Bit);
  }
  for (UINT64 Power = 1; Power < (1ull << 32); Power *= 10) {
    for (UINT64 Value : {Power - 1, Power, Power + 1}) {
      Values.push_back(static_cast<UINT32>(Value));
    }
  }
  for (UINT32 Value : Values) {
    const UINT64 Slots[] = {Value};
    for (const char *Format : {"%u", "%d"}) {
      char Expected[16];
      if (Format[1] == 'u') {
        snprintf(Expected, sizeof(Expected), "%u", Value);
      } else {
        snprintf(Expected, sizeof(Expected), "%d", static_cast<INT32>(Value));
      }
      char Actual[16];
      FormatToBuffer(Actual, sizeof(Actual), 0, Format, FormatArguments{Slots, 1});
      EXPECT_EQ(std::string(Actual), Expected) << Format << " of " << Value;
      EXPECT_EQ(FormatToBuffer(nullptr, 0, FMT_COUNT_ONLY, Format, FormatArguments{Slots, 1}),
                std::string(Expected).size())
          << Format << " of " << Value;
    }
  }
}

// Numbers against the C library where the two directive languages agree: no
// blank or "+" for "u" and "x", no "." without digits, upper-case hexadecimal.
TEST(FormatToBuffer, NumbersMatchSnprintf) {
  const UINT64 kValues[] = {0,
                            1,
                            7,
                            9,
                            10,
                            99,
                            100,
                            999,
                            1000,
                            12345,
                            0x7FFFFFFF,
                            0x80000000,
                            0xFFFFFFFF,
                            0x100000000,
                            0xFFFFFFFFFFFFFFFF,
                            0x8000000000000000,
                            0x7FFFFFFFFFFFFFFF,
                            static_cast<UINT64>(-1234567),
                            0x123456789ABCDEF0};
  const char *const kFlagSets[] = {"", "-", "0", "-0", "+", " ", "+0", " 0", "-+", "- "};
  const char *const kWidths[] = {"", "1", "5", "12", "25"};
  const char *const kPrecisions[] = {"", ".0", ".1", ".3", ".12", ".22"};
  const struct {
    char Ours;
    const char *Theirs;
    bool Signed;
  } kConversions[] = {{'d', "d", true}, {'u', "u", false}, {'x', "X", false}};
  int Compared = 0;
  for (const auto &Conversion : kConversions) {
    for (bool Long : {false, true}) {
      for (const char *Flags : kFlagSets) {
        std::string FlagText = Flags;
        if (!Conversion.Signed && FlagText.find_first_of("+ ") != std::string::npos) {
          continue;
        }
        for (const char *Width : kWidths) {
          for (const char *Precision : kPrecisions) {
            std::string Body = FlagText + Width + Precision;
            std::string Ours = "%" + Body + (Long ? "l" : "") + Conversion.Ours;
            std::string Theirs = "%" + Body + (Long ? "ll" : "") + Conversion.Theirs;
            for (UINT64 Value : kValues) {
              char Expected[64];
              if (Long) {
                snprintf(Expected, sizeof(Expected), Theirs.c_str(), Value);
              } else {
                snprintf(Expected, sizeof(Expected), Theirs.c_str(), static_cast<unsigned>(Value));
              }
              char Actual[64];
              const UINT64 Slots[] = {Value};
              FormatToBuffer(Actual, sizeof(Actual), 0, Ours.c_str(), FormatArguments{Slots, 1});
              ASSERT_STREQ(Actual, Expected) << Ours << " of " << Value;
              Compared++;
            }
          }
        }
      }
    }
  }
  EXPECT_GT(Compared, 10000);
}

// Grouping has no C counterpart without a locale: the reference is the C
// library's digits with a comma put before every third one from the right.
TEST(FormatToBuffer, GroupingMatchesCommasInSnprintfDigits) {
  std::mt19937_64 Random(4);
  for (int Round = 0; Round < 3000; Round++) {
    INT64 Value = static_cast<INT64>(Random() >> (Random() % 64));
    if (Round % 2 != 0) {
      Value = -Value;
    }
    char Digits[32];
    snprintf(Digits, sizeof(Digits), "%lld", Value);
    std::string Grouped = Digits;
    size_t First = Grouped[0] == '-' ? 1 : 0;
    for (size_t Cut = Grouped.size(); Cut > First + 3; Cut -= 3) {
      Grouped.insert(Cut - 3, ",");
    }
    int Width = static_cast<int>(Random() % 32);
    bool Left = Random() % 2 != 0;
    char Expected[64];
    snprintf(Expected, sizeof(Expected), Left ? "%-*s" : "%*s", Width, Grouped.c_str());
    std::string Ours = std::string("%") + (Left ? "-" : "0") + ",*ld";
    const UINT64 Slots[] = {static_cast<UINT64>(Width), static_cast<UINT64>(Value)};
    char Actual[64];
    FormatToBuffer(Actual, sizeof(Actual), 0, Ours.c_str(), FormatArguments{Slots, 2});
    ASSERT_STREQ(Actual, Expected) << Ours << " of " << Value << " width " << Width;
  }
}

// Generated formats: every flag, width and precision source, and conversion,
// with arguments that fit each conversion. Trailing slots are sometimes left
// out, so that missing slots read as zeros.
class FormatGenerator {
 public:
  explicit FormatGenerator(UINT64 Seed) : Random(Seed) {}

  void Next(std::u16string &Format, Slots &Arguments) {
    Format.clear();
    Arguments.clear();
    int Pieces = Below(6) + 1;
    for (int Piece = 0; Piece < Pieces; Piece++) {
      if (Below(3) == 0) {
        Literal(Format);
      } else if (!Directive(Format, Arguments)) {
        break;
      }
    }
    if (Below(8) == 0) {
      Arguments.resize(Below(static_cast<int>(Arguments.size()) + 1));
    }
  }

 private:
  int Below(int Limit) { return static_cast<int>(Random() % static_cast<UINT64>(Limit)); }

  template <typename T, size_t N>
  const T &Pick(const T (&Choices)[N]) {
    return Choices[Below(N)];
  }

  void Literal(std::u16string &Format) {
    static const char16_t kCharacters[] = {u'a',  u'Z',  u'(',      u',',      u' ',
                                           u'\n', u'\r', u'\u00E9', u'\u0142', u'\uFFFF'};
    int Length = Below(5) + 1;
    for (int Index = 0; Index < Length; Index++) {
      Format += Pick(kCharacters);
    }
  }

  UINT64 Small() { return Below(10) == 0 ? Below(300) : Below(24); }

  // False when the format ends inside the directive.
  bool Directive(std::u16string &Format, Slots &Arguments) {
    static const char16_t kFlags[] = {u'-', u'+', u' ', u',', u'0', u'l', u'L'};
    static const char16_t kConversions[] = {u'a', u's', u'S', u'c', u'd', u'u', u'x',  u'X',  u'p',
                                            u'g', u't', u'r', u'%', u'i', u'#', u'\n', u'\r', u'h'};
    Format += u'%';
    for (int Flag = Below(4); Flag > 0; Flag--) {
      Format += Pick(kFlags);
    }
    Number(Format, Arguments);
    if (Below(2) == 0) {
      Format += u'.';
      Number(Format, Arguments);
    }
    if (Below(40) == 0) {
      return false;
    }
    char16_t Conversion = Pick(kConversions);
    Format += Conversion;
    Argument(Conversion, Arguments);
    return true;
  }

  void Number(std::u16string &Format, Slots &Arguments) {
    switch (Below(3)) {
      case 0:
        break;
      case 1:
        for (char Digit : std::to_string(Small())) {
          Format += static_cast<char16_t>(Digit);
        }
        break;
      default:
        Format += u'*';
        Arguments.push_back(Small());
        break;
    }
  }

  UINT64 Value() {
    static const UINT64 kValues[] = {
        0, 1, 9, 10, 999, 1000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x8000000000000000, ~0ull};
    return Below(2) == 0 ? Pick(kValues) : Random() >> Below(64);
  }

  void Argument(char16_t Conversion, Slots &Arguments) {
    static const char *const kStrings8[] = {"", "x", "hello", "\xE9\x7F", nullptr};
    static const char16_t *const kStrings16[] = {u"", u"GPT", u"\u0142\u0100z", u"long enough text", nullptr};
    static const EFI_TIME kTimes[] = {{2021, 12, 31, 23, 59, 0, 0, 0, 0, 0, 0},
                                      {65535, 255, 0, 255, 7, 0, 0, 0, 0, 0, 0}};
    static const EFI_STATUS kStatuses[] = {
        0, 5, 6, EFI_INVALID_PARAMETER, EFIERR(29), EFIERR(34), EFI_ERROR_BIT, 0x123456789};
    switch (Conversion) {
      case u'a':
        Arguments.push_back(Address(Pick(kStrings8)));
        break;
      case u's':
      case u'S':
        Arguments.push_back(Address(Pick(kStrings16)));
        break;
      case u'c':
        Arguments.push_back(Below(4) == 0 ? 0 : Random() & 0x1FFFF);
        break;
      case u'd':
      case u'u':
      case u'x':
      case u'X':
      case u'p':
        Arguments.push_back(Value());
        break;
      case u'g':
        Arguments.push_back(Below(5) == 0 ? 0 : Address(Guids[Below(4)]));
        break;
      case u't':
        Arguments.push_back(Below(5) == 0 ? 0 : Address(&Pick(kTimes)));
        break;
      case u'r':
        Arguments.push_back(Pick(kStatuses));
        break;
      default:
        break;
    }
  }

  std::mt19937_64 Random;
  UINT8 Guids[4][16] = {
      {0},
      {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
      {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11, 0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C},
      {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
};

// What the accumulator relies on: a counting call returns exactly what a
// printing call writes into a buffer of that many characters plus one.
TEST(FormatToBuffer, CountEqualsWriteOverGeneratedFormats) {
  FormatGenerator Generator(1);
  std::u16string Format;
  Slots Arguments;
  for (int Round = 0; Round < 20000; Round++) {
    Generator.Next(Format, Arguments);
    for (UINTN Mode : kModes) {
      UINTN Counted = Count(Format, Mode, Arguments);
      Printed Out = Print(Format, Mode, Arguments, Counted + 1);
      ASSERT_EQ(Out.Result, Counted) << Printable(Format) << ", " << ModeName(Mode);
      ASSERT_TRUE(Out.Terminated && Out.Untouched) << Printable(Format) << ", " << ModeName(Mode);
      // A larger buffer changes nothing.
      Printed Roomy = Print(Format, Mode, Arguments, Counted + 9);
      ASSERT_EQ(Roomy.Text, Out.Text) << Printable(Format) << ", " << ModeName(Mode);
    }
  }
}

// Every buffer size from 1 to the full length cuts the same text at the end
// position, terminates it, and leaves the guard bytes after it alone.
TEST(FormatToBuffer, EveryBufferSizeCutsAtTheEnd) {
  FormatGenerator Generator(2);
  std::u16string Format;
  Slots Arguments;
  for (int Round = 0; Round < 600; Round++) {
    Generator.Next(Format, Arguments);
    for (UINTN Mode : kModes) {
      UINTN Counted = Count(Format, Mode, Arguments);
      std::u16string Full = Print(Format, Mode, Arguments, Counted + 1).Text;
      for (UINTN Size = 1; Size <= Counted + 1; Size++) {
        Printed Out = Print(Format, Mode, Arguments, Size);
        ASSERT_EQ(Out.Result, Size - 1) << Printable(Format) << ", size " << Size << ", " << ModeName(Mode);
        ASSERT_EQ(Out.Text, Full.substr(0, Size - 1)) << Printable(Format) << ", size " << Size;
        ASSERT_TRUE(Out.Terminated && Out.Untouched) << Printable(Format) << ", size " << Size;
        // Writing while counting on cuts the same text and returns the whole count.
        Printed CountedOn = Print(Format, Mode, Arguments, Size, true);
        ASSERT_EQ(CountedOn.Result, Counted)
            << Printable(Format) << ", size " << Size << ", " << ModeName(Mode);
        ASSERT_EQ(CountedOn.Text, Out.Text) << Printable(Format) << ", size " << Size;
        ASSERT_TRUE(CountedOn.Terminated && CountedOn.Untouched) << Printable(Format) << ", size " << Size;
      }
    }
  }
}

}  // namespace
