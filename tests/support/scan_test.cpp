/*
 * Checks the decimal and hexadecimal text scanners, the digit lookup and the bounded length
 * functions. Tables pair a text with the expected value, status and stopping place, and one helper
 * runs them through both the measured scanners and their unmeasured counterparts. Output variables
 * start with marker values, which separates a result of zero from a variable that was not written.
 * Further tests place texts exactly at the length limit and one unit beyond it, or in heap blocks
 * with no spare units, to pin down how far the functions read.
 */
#include "support/scan.h"
#include "common/printable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>

namespace {

// The value a scanner stores when the number does not fit in 64 bits; it is also the largest
// number that does fit, so only the status tells the two apart.
constexpr UINT64 kAllOnes = ~0ull;
// Serves as a marker address: the tests compare the pointer itself and do not read the text behind
// it.
const CHAR16 *const kUntouched = u"untouched";

// Units in a heap block of exactly Count code units, so that the sanitizer
// build reports any read past them.
std::unique_ptr<CHAR16[]> ExactUnits(std::u16string_view Units, size_t Count) {
  // The block gets no terminator of its own; a caller that wants one counts it among the units.
  std::unique_ptr<CHAR16[]> Block(new CHAR16[Count]);
  Units.copy(Block.get(), Count);
  return Block;
}

// EndOffset is the distance in code units from Text to the reported end. After an overflow that is
// the position of the digit that did not fit, not the end of the digit run.
struct ScanCase {
  const char16_t *Text;
  UINT64 Value;
  EFI_STATUS Status;
  int EndOffset;
};

// The largest 64-bit number is 18446744073709551615. When its last digit is 6 instead, the first
// 19 digits still fit and the twentieth does not, so the end is at 19. With a further 0 after the
// largest number, 20 digits fit and the end is at 20. Leading zeros do not count towards overflow.
constexpr ScanCase kDecimal[] = {
    {u"  0042abc", 42, EFI_SUCCESS, 6},
    {u"18446744073709551615", kAllOnes, EFI_SUCCESS, 20},
    {u"18446744073709551616", kAllOnes, EFI_UNSUPPORTED, 19},
    {u"184467440737095516150", kAllOnes, EFI_UNSUPPORTED, 20},
    {u"99999999999999999999999", kAllOnes, EFI_UNSUPPORTED, 19},
    {u"00000000000000000000000000000000000000007", 7, EFI_SUCCESS, 41},
    {u"-5", 0, EFI_SUCCESS, 0},
    {u"+5", 0, EFI_SUCCESS, 0},
    {u"", 0, EFI_SUCCESS, 0},
    {u" \t ", 0, EFI_SUCCESS, 3},
    {u"\t9", 9, EFI_SUCCESS, 2},
    {u"000", 0, EFI_SUCCESS, 3},
    {u"00abc", 0, EFI_SUCCESS, 2},
    {u"12 34", 12, EFI_SUCCESS, 2},
    {u"1A", 1, EFI_SUCCESS, 1},
    {u"0x10", 0, EFI_SUCCESS, 1},
    // Only space and tab are blanks; other white space and other digits stop the scan.
    {u"\n5", 0, EFI_SUCCESS, 0},
    {u"\u00A05", 0, EFI_SUCCESS, 0},
    {u"\uFF15", 0, EFI_SUCCESS, 0},
};

// A prefix needs at least one zero before the x and is taken once: "00x5" gives 5, "x1F" stops at
// once, and "0x0x5" stops at the second x, offset 3. A prefix without digits still succeeds with
// value 0 and is counted as consumed.
constexpr ScanCase kHex[] = {
    {u"0x1F", 31, EFI_SUCCESS, 4},
    {u"0X1f", 31, EFI_SUCCESS, 4},
    {u"1F", 31, EFI_SUCCESS, 2},
    {u"001F", 31, EFI_SUCCESS, 4},
    {u"\t0x1F", 31, EFI_SUCCESS, 5},
    {u"00x5", 5, EFI_SUCCESS, 4},
    {u"abcdef", 0xABCDEF, EFI_SUCCESS, 6},
    {u"x1F", 0, EFI_SUCCESS, 0},
    {u"X1F", 0, EFI_SUCCESS, 0},
    {u" x1F", 0, EFI_SUCCESS, 0},
    {u"0 x5", 0, EFI_SUCCESS, 1},
    {u"0x", 0, EFI_SUCCESS, 2},
    {u"0x0x5", 0, EFI_SUCCESS, 3},
    {u"0xg", 0, EFI_SUCCESS, 2},
    {u"0x-1", 0, EFI_SUCCESS, 2},
    {u"-1", 0, EFI_SUCCESS, 0},
    {u"", 0, EFI_SUCCESS, 0},
    {u"  ", 0, EFI_SUCCESS, 2},
    {u"FFFFFFFFFFFFFFFF", kAllOnes, EFI_SUCCESS, 16},
    {u"0x00000000000000000000ffffffffffffffff", kAllOnes, EFI_SUCCESS, 38},
    {u"10000000000000000", kAllOnes, EFI_UNSUPPORTED, 16},
    {u"0x1FFFFFFFFFFFFFFFF", kAllOnes, EFI_UNSUPPORTED, 18},
};

void ExpectScans(EFI_STATUS (*Scan)(const CHAR16 *, const CHAR16 **, UINT64 *), const ScanCase &c) {
  const CHAR16 *End = kUntouched;
  // A nonzero start shows that the scanner stores 0 even when it finds no digit.
  UINT64 Value = 12345;
  EXPECT_EQ(Scan(c.Text, &End, &Value), c.Status) << Printable(c.Text);
  EXPECT_EQ(Value, c.Value) << Printable(c.Text);
  EXPECT_EQ(End - c.Text, c.EndOffset) << Printable(c.Text);

  UINT64 WithoutEnd = 12345;
  // The end pointer is optional, and leaving it out must change neither status nor value.
  EXPECT_EQ(Scan(c.Text, nullptr, &WithoutEnd), c.Status) << Printable(c.Text);
  EXPECT_EQ(WithoutEnd, c.Value) << Printable(c.Text);
}

TEST(ScanDecimal, Table) {
  for (const auto &c : kDecimal) {
    ExpectScans(ScanDecimal, c);
  }
}

TEST(ScanDecimalUnmeasured, SameResultsAsScanDecimal) {
  for (const auto &c : kDecimal) {
    // Running the same table through the unmeasured scanner keeps the two from drifting apart; a
    // new row tests both.
    ExpectScans(ScanDecimalUnmeasured, c);
  }
}

TEST(ScanHex, Table) {
  for (const auto &c : kHex) {
    ExpectScans(ScanHex, c);
  }
}

// Zeros after the prefix are digits of the number, so the digit that does not
// fit may stand at an even or an odd place among them.
TEST(ScanHex, OverflowEndsAtTheFirstDigitThatDoesNotFit) {
  for (size_t Zeros = 0; Zeros < 4; Zeros++) {
    for (size_t Significant : {15, 16, 17}) {
      // With one zero and 17 significant digits the text is "0x0", a 1, sixteen F and a g. Sixteen
      // digits fit, so the end is at 2 + 1 + 16 = 19, the last F.
      const std::u16string Text = u"0x" + std::u16string(Zeros, u'0') + u"1" +
                                  std::u16string(Significant - 1, u'F') + u"g";
      const CHAR16 *End = kUntouched;
      UINT64 Value = 0;
      EFI_STATUS Status = ScanHex(Text.c_str(), &End, &Value);
      if (Significant <= 16) {
        EXPECT_EQ(Status, EFI_SUCCESS) << Printable(Text);
        // A 1 followed by n - 1 digits F equals 2 * 16^(n-1) - 1; for n = 2 that would be 0x1F, or
        // 31.
        EXPECT_EQ(Value, (2ull << 4 * (Significant - 1)) - 1) << Printable(Text);
        // The closing g is not a digit, so a number that fits ends exactly on it.
        EXPECT_EQ(End, Text.c_str() + Text.size() - 1) << Printable(Text);
      } else {
        EXPECT_EQ(Status, EFI_UNSUPPORTED) << Printable(Text);
        EXPECT_EQ(Value, kAllOnes) << Printable(Text);
        EXPECT_EQ(End, Text.c_str() + 2 + Zeros + 16) << Printable(Text);
      }
    }
  }
}

// Digit runs of every length up to 17 that end at the terminator, in blocks of
// exactly their units.
TEST(ScanHex, DigitsThatEndAtTheTerminatorAreAllRead) {
  for (size_t Digits = 1; Digits <= 17; Digits++) {
    // The terminator is appended as an ordinary unit, so Text.size() includes it and the block
    // ends right after it.
    const std::u16string Text = std::u16string(Digits, u'a') + u'\0';
    auto Block = ExactUnits(Text, Text.size());
    const CHAR16 *End = kUntouched;
    UINT64 Value = 0;
    EFI_STATUS Status = ScanHex(Block.get(), &End, &Value);
    EXPECT_EQ(Status, Digits <= 16 ? EFI_SUCCESS : EFI_UNSUPPORTED) << Digits;
    EXPECT_EQ(End, Block.get() + std::min<size_t>(Digits, 16)) << Digits;
    if (Digits <= 16) {
      // Shifting drops the surplus digits: three digits shift by 52 bits and leave 0xAAA.
      EXPECT_EQ(Value, 0xAAAAAAAAAAAAAAAAull >> 4 * (16 - Digits)) << Digits;
    }
  }
}

TEST(ScanHexUnmeasured, SameResultsAsScanHex) {
  for (const auto &c : kHex) {
    ExpectScans(ScanHexUnmeasured, c);
  }
}

TEST(HexTextToUint64, GivesTheValueScanHexReads) {
  for (const auto &c : kHex) {
    // This function returns no status, so the overflow rows are recognisable only by the all-ones
    // value.
    EXPECT_EQ(HexTextToUint64(c.Text), c.Value) << Printable(c.Text);
  }
  EXPECT_EQ(HexTextToUint64(nullptr), 0u);
}

TEST(Scanners, NullArgumentsWriteNothing) {
  for (auto Scan : {ScanDecimal, ScanHex, ScanDecimalUnmeasured, ScanHexUnmeasured}) {
    const CHAR16 *End = kUntouched;
    UINT64 Value = 12345;
    EXPECT_EQ(Scan(nullptr, &End, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(Scan(u"12", &End, nullptr), EFI_INVALID_PARAMETER);
    EXPECT_EQ(End, kUntouched);
    EXPECT_EQ(Value, 12345u);
  }
}

// A number at the start followed by filler up to the given total length.
std::u16string NumberThenFiller(std::u16string_view Number, size_t Length) {
  std::u16string Text(Number);
  // The filler z is a digit in neither base, so the number ends where the filler begins.
  Text.resize(Length, u'z');
  return Text;
}

TEST(Scanners, LimitIsTheWholeTextFromThePositionPassed) {
  for (auto Scan : {ScanDecimal, ScanHex}) {
    const std::u16string AtLimit = NumberThenFiller(u"12", MaximumTextLength);
    const CHAR16 *End = kUntouched;
    UINT64 Value = 0;
    EXPECT_EQ(Scan(AtLimit.c_str(), &End, &Value), EFI_SUCCESS);
    EXPECT_EQ(End, AtLimit.c_str() + 2);
    // The same two characters are 12 in decimal and 18 in hexadecimal.
    EXPECT_EQ(Value, Scan == ScanHex ? 0x12u : 12u);

    const std::u16string OverLimit = NumberThenFiller(u"12", MaximumTextLength + 1);
    End = kUntouched;
    Value = 777;
    // A text over the limit is refused before anything is stored, even though its number is short
    // and comes first.
    EXPECT_EQ(Scan(OverLimit.c_str(), &End, &Value), EFI_INVALID_PARAMETER);
    EXPECT_EQ(End, kUntouched);
    EXPECT_EQ(Value, 777u);

    // One code unit in, the rest of the same text is exactly at the limit.
    EXPECT_EQ(Scan(OverLimit.c_str() + 1, &End, &Value), EFI_SUCCESS);
    // The scan now starts at the second character, so only the 2 is read.
    EXPECT_EQ(Value, 2u);
  }
}

TEST(Scanners, TextOfOnlyDigitsAtTheLimitIsReadToItsEnd) {
  const std::u16string Zeros(MaximumTextLength, u'0');
  const CHAR16 *End = nullptr;
  UINT64 Value = 1;
  EXPECT_EQ(ScanHex(Zeros.c_str(), &End, &Value), EFI_SUCCESS);
  EXPECT_EQ(Value, 0u);
  // The end lies on the terminator, which the limit does not count.
  EXPECT_EQ(End, Zeros.c_str() + MaximumTextLength);
}

TEST(HexTextToUint64, TextOverTheLimitGivesZero) {
  EXPECT_EQ(HexTextToUint64(NumberThenFiller(u"5", MaximumTextLength).c_str()), 5u);
  // Zero here means refusal, and a caller cannot tell it from a text whose number is zero.
  EXPECT_EQ(HexTextToUint64(NumberThenFiller(u"5", MaximumTextLength + 1).c_str()), 0u);
}

TEST(HexDigitValue, EveryCodeUnit) {
  // The counter is wider than a code unit; a 16-bit one would wrap at 0xFFFF and the loop would
  // not end.
  for (UINT32 Unit = 0; Unit <= 0xFFFF; Unit++) {
    // 16 marks a unit that is not a digit, one more than the largest digit value.
    UINTN Expected = 16;
    if (Unit >= '0' && Unit <= '9') {
      Expected = Unit - '0';
    } else if (Unit >= 'A' && Unit <= 'F') {
      Expected = Unit - 'A' + 10;
    } else if (Unit >= 'a' && Unit <= 'f') {
      Expected = Unit - 'a' + 10;
    }
    ASSERT_EQ(HexDigitValue(static_cast<CHAR16>(Unit)), Expected) << Unit;
  }
}

// Count sizes the block and Maximum is what the function is told, so a block of four units with a
// limit of four and no terminator must give 4.
struct LengthCase {
  const char16_t *Units;  // the block holds exactly these code units, no terminator beyond them
  size_t Count;
  UINTN Maximum;
  UINTN Length;
};

// Blocks without a terminator of their own: a read past Count code units is
// reported by the sanitizer build.
constexpr LengthCase kBounded[] = {
    {u"abc", 4, 4, 3}, {u"abcd", 4, 4, 4}, {u"abcdef", 4, 4, 4}, {u"", 1, 4, 0},
    {u"abc", 1, 1, 1}, {u"a\0c", 3, 3, 1}, {u"abc", 0, 0, 0},
};

TEST(BoundedLength, ReadsNothingAtOrPastMaximum) {
  for (const auto &c : kBounded) {
    auto Block = ExactUnits(std::u16string_view(c.Units, c.Count), c.Count);
    EXPECT_EQ(BoundedLength(Block.get(), c.Maximum), c.Length) << Printable(c.Units) << " max " << c.Maximum;
  }
  EXPECT_EQ(BoundedLength(nullptr, 10), 0u);
}

TEST(BoundedLength, TestsTheScannerLimit) {
  for (size_t Length : {MaximumTextLength, MaximumTextLength + 1, MaximumTextLength + 5}) {
    const std::u16string Text(Length, u'a');
    // Passing one more than the limit lets a caller tell a text exactly at the limit from a longer
    // one, for which the result is always the limit plus one.
    EXPECT_EQ(BoundedLength(Text.c_str(), MaximumTextLength + 1),
              Length <= MaximumTextLength ? Length : MaximumTextLength + 1);
  }
}

TEST(BoundedAsciiLength, MeasuresUpToTheLimit) {
  EXPECT_EQ(BoundedAsciiLength(nullptr), 0u);
  EXPECT_EQ(BoundedAsciiLength(""), 0u);
  EXPECT_EQ(BoundedAsciiLength("abc"), 3u);
  for (size_t Length : {MaximumTextLength, MaximumTextLength + 1, MaximumTextLength + 5}) {
    const std::string Text(Length, 'a');
    EXPECT_EQ(BoundedAsciiLength(Text.c_str()), Length <= MaximumTextLength ? Length : MaximumTextLength + 1);
  }
}

TEST(BoundedAsciiLength, ReadsNoByteAfterTheLimit) {
  std::unique_ptr<CHAR8[]> Block(new CHAR8[MaximumTextLength + 1]);
  // The block has no terminator, so index MaximumTextLength is the last byte that may be read.
  std::fill_n(Block.get(), MaximumTextLength + 1, 'a');
  EXPECT_EQ(BoundedAsciiLength(Block.get()), MaximumTextLength + 1);
}

}  // namespace
