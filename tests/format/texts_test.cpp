/*
 * Checks the texts the formatter makes for status codes, GUIDs and times, and the typed calls that
 * pass ordinary C++ arguments to it. Expected texts come from literal tables and worked examples,
 * while the GUID and time tests also compare against snprintf on pseudo-random bytes. Conversions
 * are mostly run through Narrow, with 8-bit format and output, and a few through Wide, which also
 * checks the terminator and guard bytes. The last tests cover buffer sizes, flags and the widening
 * of each argument to a 64-bit slot.
 */
#include "format/texts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "format_helpers.h"

namespace {

using format_test::Address;
using format_test::Wide;

// An 8-bit rendering of an 8-bit format, the way the engine renders its own texts.
template <typename... Args>
std::string Narrow(const char *Format, Args... args) {
  // Holds 127 characters and the terminator; a longer rendering would be cut, so expected texts
  // must stay below that.
  char Buffer[128];
  UINTN Length = FormatWithFlags(Buffer, sizeof(Buffer), 0, Format, args...);
  // Built from the returned length rather than up to the first zero, so a wrong count shows up as
  // a wrong string.
  return std::string(Buffer, Length);
}

// Row order matters: success, warnings 1 to 5, then errors from 1. The array takes its size from
// StatusTextRows, so an extra text does not compile and a lacking one leaves a null entry that
// fails the comparison.
const char *const kStatusTexts[StatusTextRows] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
    "Load Error",
    "Invalid Parameter",
    "Unsupported",
    "Bad Buffer Size",
    "Buffer Too Small",
    "Not Ready",
    "Device Error",
    "Write Protected",
    "Out of Resources",
    "Volume Corrupt",
    "Volume Full",
    "No Media",
    "Media changed",
    "Not Found",
    "Access Denied",
    "No Response",
    "No mapping",
    "Time out",
    "Not started",
    "Already started",
    "Aborted",
    "ICMP Error",
    "TFTP Error",
    "Protocol Error",
    "Incompatible Version",
    "Security Violation",
    "CRC Error",
    "End of Media",
    "Reserved (29)",
    "Reserved (30)",
    "End of File",
    "Invalid Language",
    "Compromised Data",
};

TEST(StatusTextTable, RowsSpelledExactly) {
  for (UINTN Row = 0; Row < StatusTextRows; Row++) {
    EXPECT_STREQ(StatusTextTable[Row], kStatusTexts[Row]) << "row " << Row;
  }
}

TEST(StatusText, EveryCodeWithARowPrintsThatRow) {
  CHAR8 Scratch[FormatScratchSize];
  for (UINTN Code = 0; Code <= 5; Code++) {
    // EXPECT_EQ on character pointers compares addresses: a code with a row must return the
    // table's own string, not a copy in Scratch.
    EXPECT_EQ(StatusText(Scratch, Code), StatusTextTable[Code]) << "warning " << Code;
  }
  for (UINTN Code = 1; Code <= 33; Code++) {
    // Errors follow the six rows of success and warnings: error 1 is row 6, "Load Error", and
    // error 33 is row 38, the last.
    EXPECT_EQ(StatusText(Scratch, EFIERR(Code)), StatusTextTable[5 + Code]) << "error " << Code;
  }
  EXPECT_STREQ(StatusText(Scratch, EFI_VOLUME_CORRUPTED), "Volume Corrupt");
  EXPECT_STREQ(StatusText(Scratch, EFI_COMPROMISED_DATA), "Compromised Data");
}

struct StatusCase {
  const char *Format;
  EFI_STATUS Status;
  const char *Expected;
};

// A row is chosen only by an exact code. 0x8000000000000000 is error 0, which must not fall on row
// 5, and 0xC000000000000003 has a second high bit, so it is not error 3. Width pads but never cuts
// ("%5r" prints all of its text), while precision cuts: "%.3r" gives "Inv".
constexpr StatusCase kStatuses[] = {
    {"%r", 0, "Success"},
    {"%r", 5, "Warning Stale Data"},
    {"%r", 6, "00000006"},
    {"%r", 0x8000000000000002, "Invalid Parameter"},
    {"%r", 0x800000000000001D, "Reserved (29)"},
    {"%r", 0x8000000000000021, "Compromised Data"},
    {"%r", 0x8000000000000022, "00000022"},
    {"%r", 0x8000000000000000, "00000000"},
    {"%r", 100, "00000064"},
    // Only the low 32 bits of a status without a row appear.
    {"%r", 0x00000001ABCDEF01, "ABCDEF01"},
    {"%r", 0xC000000000000003, "00000003"},
    {"%-12r|", 0, "Success     |"},
    {"%.3r", 0x8000000000000002, "Inv"},
    {"%5r", 2, "Warning Delete Failure"},
    {"%10r", 0x8000000000000040, "  00000040"},
};

TEST(StatusText, ConversionR) {
  for (const auto &c : kStatuses) {
    EXPECT_EQ(Narrow(c.Format, c.Status), c.Expected) << c.Format << " of " << std::hex << c.Status;
  }
}

TEST(GuidText, Examples) {
  const UINT8 kGuid[16] = {0x61, 0xDF, 0xE4, 0x8B, 0xCA, 0x93, 0xD2, 0x11,
                           0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C};
  const UINT8 kZero[16] = {};
  // The first three fields are little-endian, so 61 DF E4 8B prints as 8BE4DF61; the last eight
  // bytes print in memory order.
  EXPECT_EQ(Narrow("%g", kGuid), "8BE4DF61-93CA-11D2-AA0D-00E098032B8C");
  EXPECT_EQ(Narrow("%g", kZero), "00000000-0000-0000-0000-000000000000");
  EXPECT_EQ(Wide(u"Fv(%g)", {Address(kGuid)}), u"Fv(8BE4DF61-93CA-11D2-AA0D-00E098032B8C)");
  EXPECT_EQ(Narrow("%g", nullptr), "<null guid>");
}

// The GUID of a packed node lies at any offset; it is read byte by byte.
TEST(GuidText, MatchesSnprintfAtEveryOffset) {
  // The fixed seed gives the same bytes on each run, so a failing round can be repeated.
  std::mt19937_64 Random(7);
  for (int Round = 0; Round < 500; Round++) {
    UINT8 Bytes[24];
    for (UINT8 &Byte : Bytes) {
      Byte = static_cast<UINT8>(Random());
    }
    // Offsets run from 0 to 7; the 16 bytes read from the largest end at byte 23 of 24.
    const UINT8 *G = Bytes + Round % 8;
    char Expected[40];
    // G[3] promotes to int, where a byte of 0x80 or more would reach the sign bit; the cast keeps
    // the value unsigned, as %X expects.
    snprintf(Expected, sizeof(Expected), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X",
             G[0] | G[1] << 8 | G[2] << 16 | static_cast<unsigned>(G[3]) << 24, G[4] | G[5] << 8,
             G[6] | G[7] << 8, G[8], G[9], G[10], G[11], G[12], G[13], G[14], G[15]);
    CHAR8 Scratch[FormatScratchSize];
    ASSERT_STREQ(GuidText(Scratch, reinterpret_cast<const EFI_GUID *>(G)), Expected);
    ASSERT_EQ(std::string(Expected).size(), GuidTextLength);
    // The same text as the engine's own directives over the same fields.
    ASSERT_EQ(
        Narrow("%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", G[0] | G[1] << 8 | G[2] << 16 | G[3] << 24,
               G[4] | G[5] << 8, G[6] | G[7] << 8, G[8], G[9], G[10], G[11], G[12], G[13], G[14], G[15]),
        Expected);
  }
}

TEST(TimeText, Examples) {
  const EFI_TIME kNewYear = {2021, 12, 31, 23, 59, 30, 0, 999, -60, 1, 0};
  const EFI_TIME kEarly = {33, 1, 2, 4, 5, 0, 0, 0, 0, 0, 0};
  // Field values are not range-checked, and the widths are minimums: month 255 and year 10000
  // print in full.
  const EFI_TIME kWide = {10000, 255, 100, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Narrow("%t", &kNewYear), "12/31/2021  23:59");
  EXPECT_EQ(Narrow("%t", &kEarly), "01/02/0033  04:05");
  EXPECT_EQ(Narrow("%t", &kWide), "255/100/10000  00:00");
  EXPECT_EQ(Narrow("%t", nullptr), "<null time>");
}

TEST(TimeText, MatchesSnprintfAtEveryOffset) {
  std::mt19937_64 Random(8);
  for (int Round = 0; Round < 500; Round++) {
    UINT8 Bytes[24];
    for (UINT8 &Byte : Bytes) {
      Byte = static_cast<UINT8>(Random());
    }
    const UINT8 *T = Bytes + Round % 8;
    char Expected[40];
    // The year is little-endian in the first two bytes; random bytes also give impossible months
    // and hours, which must print as plain numbers.
    snprintf(Expected, sizeof(Expected), "%02u/%02u/%04u  %02u:%02u", T[2], T[3], T[0] | T[1] << 8, T[4],
             T[5]);
    CHAR8 Scratch[FormatScratchSize];
    ASSERT_STREQ(TimeText(Scratch, reinterpret_cast<const EFI_TIME *>(T)), Expected);
  }
}

// The size is in bytes, but Result counts characters without the terminator. 23 bytes hold 11
// whole units, the same as 22; 8 bytes hold 4, so "PNP" and its terminator; 2 bytes hold the
// terminator alone.
struct UnicodeCase {
  UINTN BufferSizeInBytes;
  const char16_t *Expected;
  UINTN Result;
};

constexpr UnicodeCase kUnicodeSizes[] = {
    {22, u"PNP0A03", 7},
    {23, u"PNP0A03", 7},
    {8, u"PNP", 3},
    {2, u"", 0},
};

TEST(FormatUnicode, SizeInBytes) {
  for (const auto &c : kUnicodeSizes) {
    CHAR16 Buffer[16];
    std::fill(std::begin(Buffer), std::end(Buffer), 0xA5A5);
    UINTN Result = FormatUnicode(Buffer, c.BufferSizeInBytes, u"%c%c%c%04X", u'P', u'N', u'P', 0x0A03);
    EXPECT_EQ(Result, c.Result) << c.BufferSizeInBytes;
    EXPECT_EQ(std::u16string(Buffer, Result), c.Expected) << c.BufferSizeInBytes;
    EXPECT_EQ(Buffer[Result], 0) << c.BufferSizeInBytes;
    // With 8 bytes this is Buffer[4], the first unit past the stated size.
    EXPECT_EQ(Buffer[Result + 1], 0xA5A5) << c.BufferSizeInBytes;
  }
  // Below two bytes the size is 0: nothing at all is written, not even a terminator.
  for (UINTN Size : {UINTN{0}, UINTN{1}}) {
    CHAR16 Buffer[2] = {0xA5A5, 0xA5A5};
    EXPECT_EQ(FormatUnicode(Buffer, Size, u"%c", u'P'), 0u);
    EXPECT_EQ(Buffer[0], 0xA5A5);
  }
}

TEST(FormatUnicode, NoArguments) {
  CHAR16 Buffer[8];
  EXPECT_EQ(FormatUnicode(Buffer, sizeof(Buffer), u"100%%"), 4u);
  EXPECT_EQ(std::u16string(Buffer), u"100%");
}

TEST(FormatWithFlags, PassesItsFlagsThrough) {
  EXPECT_EQ(FormatWithFlags(nullptr, 0, FMT_COUNT_ONLY, "%a-%d", "abc", -12), 7u);
  CHAR16 Wide16[16];
  // Here the size is in characters, 16 for 16 units, unlike the byte size FormatUnicode takes.
  EXPECT_EQ(FormatWithFlags(Wide16, 16, FMT_WIDE_OUTPUT, "%a-%d", "abc", -12), 7u);
  EXPECT_EQ(std::u16string(Wide16), u"abc--12");
  char Narrow8[4];
  // Without counting, the result is what was written: 3 of the 7 characters, as the fourth place
  // goes to the terminator.
  EXPECT_EQ(FormatWithFlags(Narrow8, 4, 0, "%a-%d", "abc", -12), 3u);
  EXPECT_STREQ(Narrow8, "abc");
}

// Arguments of any integer width, signed or not, and enums, go into 64-bit slots.
TEST(ToFormatSlot, WidensAsItsTypeSays) {
  enum class Small : INT8 { Minus = -2 };
  enum Plain { Seven = 7 };
  EXPECT_EQ(ToFormatSlot(static_cast<INT8>(-1)), ~0ull);
  EXPECT_EQ(ToFormatSlot(static_cast<UINT8>(0xFF)), 0xFFull);
  // Characters widen without a sign; sign extension would turn 0xE9 into 0xFFFFFFFFFFFFFFE9.
  EXPECT_EQ(ToFormatSlot(static_cast<CHAR8>(0xE9)), 0xE9ull);
  EXPECT_EQ(ToFormatSlot(static_cast<INT32>(-42)), static_cast<UINT64>(-42ll));
  EXPECT_EQ(ToFormatSlot(0xFFFFFFFFu), 0xFFFFFFFFull);
  EXPECT_EQ(ToFormatSlot(u'\u0142'), 0x142ull);
  EXPECT_EQ(ToFormatSlot(Small::Minus), static_cast<UINT64>(-2ll));
  EXPECT_EQ(ToFormatSlot(Seven), 7ull);
  EXPECT_EQ(ToFormatSlot(true), 1ull);
  EXPECT_EQ(ToFormatSlot(nullptr), 0ull);
  const CHAR16 *Text = u"x";
  // A pointer's slot holds only the address, so the text must outlive the formatting call.
  EXPECT_EQ(ToFormatSlot(Text), reinterpret_cast<UINT64>(Text));
  // The slot of Small::Minus is sign-extended to 64 bits, yet %x prints only its low 32, and in
  // capitals.
  EXPECT_EQ(Narrow("%d %u %x", static_cast<INT16>(-3), static_cast<UINT16>(0xFFFF), Small::Minus),
            "-3 65535 FFFFFFFE");
  EXPECT_EQ(Printable(Wide(u"%s", {ToFormatSlot(Text)})), "x");
  CHAR16 Character[4];
  EXPECT_EQ(FormatUnicode(Character, sizeof(Character), u"%c", static_cast<CHAR8>(0xE9)), 1u);
  EXPECT_EQ(Character[0], 0x00E9);
}

}  // namespace
