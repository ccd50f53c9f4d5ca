#include "devicepath/node.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/sim_fixture.h"
#include "devicepath/node_text.h"
#include "node_helpers.h"

namespace {

using devpath_test::HexString;
using devpath_test::NodeBytes;

class CreateDeviceNodeTest : public SimFirmwareTest {};

TEST_F(CreateDeviceNodeTest, SetsTheHeaderAndZeroFillsTheRest) {
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(1, 1, 6);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(HexString(NodeBytes(Node)), "01 01 06 00 00 00");
  FreeBootPool(Node);

  Node = CreateDeviceNode(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, 4);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(HexString(NodeBytes(Node)), "7F FF 04 00");
  FreeBootPool(Node);
}

TEST_F(CreateDeviceNodeTest, LargestLengthIsStoredLittleEndian) {
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(4, 0x12, 0xFFFF);
  ASSERT_NE(Node, nullptr);
  const UINT8 *Bytes = reinterpret_cast<const UINT8 *>(Node);
  EXPECT_EQ(Bytes[2], 0xFF);
  EXPECT_EQ(Bytes[3], 0xFF);
  EXPECT_EQ(NodeLength(Node), 0xFFFF);
  size_t NonZero = 0;
  for (size_t Index = 4; Index < 0xFFFF; Index++) {
    NonZero += Bytes[Index] != 0;
  }
  EXPECT_EQ(NonZero, 0u);
  FreeBootPool(Node);
}

TEST_F(CreateDeviceNodeTest, LengthBelowTheHeaderAllocatesNothing) {
  for (UINT16 Length : {0, 1, 3}) {
    size_t CallsBefore = Firmware.GetPool().AllocationCalls();
    EXPECT_EQ(CreateDeviceNode(1, 1, Length), nullptr) << Length;
    EXPECT_EQ(Firmware.GetPool().AllocationCalls(), CallsBefore);
  }
}

TEST_F(CreateDeviceNodeTest, PoolFailureGivesNull) {
  Firmware.GetPool().FailNthAllocation(1);
  EXPECT_EQ(CreateDeviceNode(1, 1, 6), nullptr);
  EXPECT_EQ(Firmware.GetPool().LiveCount(), 0u);
}

TEST(NodeHeader, LittleEndianHelpersWorkAtAnyOffset) {
  UINT8 Bytes[11] = {};
  WriteLittleEndian64(Bytes + 1, 0x0102030405060708ull);
  WriteLittleEndian16(Bytes + 9, 0xA1B2);
  EXPECT_EQ(HexString({Bytes, Bytes + 11}), "00 08 07 06 05 04 03 02 01 B2 A1");
  EXPECT_EQ(ReadLittleEndian64(Bytes + 1), 0x0102030405060708ull);
  EXPECT_EQ(ReadLittleEndian32(Bytes + 2), 0x04050607u);
  EXPECT_EQ(ReadLittleEndian16(Bytes + 9), 0xA1B2);
}

using TextLengthFunction = UINTN (*)(const UINT8 *, UINTN);

struct TextLengthSearch {
  const char *Name;
  UINTN Width;
  TextLengthFunction Length;
};

// The public searches, and each kind of step on its own: the image has no
// SSE2 and searches a word a step.
const TextLengthSearch kTextLengthSearches[] = {
    {"NodeByteTextLength", 1, NodeByteTextLength},
    {"NodeUnitTextLength", 2, NodeUnitTextLength},
    {"WordStepTextLength<1>", 1, WordStepTextLength<1>},
    {"WordStepTextLength<2>", 2, WordStepTextLength<2>},
#if defined(__SSE2__)
    {"BlockStepTextLength<1>", 1, BlockStepTextLength<1>},
    {"BlockStepTextLength<2>", 2, BlockStepTextLength<2>},
#endif
};

// Every count to past two sixteen-byte steps, a zero at each position or
// none, at an odd address, in a buffer that ends with the Count units (the
// sanitizer build sees a read past it). The other units are 0x01 bytes
// (which borrow into the lane above a zero one), 0x41 or 0xFF, and a second
// zero follows the first.
TEST(NodeTextLength, StopsAtTheFirstZeroOrTheCount) {
  for (const TextLengthSearch &Search : kTextLengthSearches) {
    UINTN Width = Search.Width;
    for (UINT8 Filler : {0x01, 0x41, 0xFF}) {
      for (UINTN Count = 0; Count <= 40; Count++) {
        for (UINTN Zero = 0; Zero <= Count; Zero++) {
          std::vector<UINT8> Buffer(1 + Count * Width, Filler);
          UINT8 *Text = Buffer.data() + 1;
          for (UINTN Unit : {Zero, Zero + 2}) {
            for (UINTN Byte = 0; Unit < Count && Byte < Width; Byte++) {
              Text[Unit * Width + Byte] = 0;
            }
          }
          // A unit with one zero byte is no terminator.
          if (Width == 2 && Count > 0 && Zero != Count - 1) {
            Text[(Count - 1) * 2] = 0;
            Text[(Count - 1) * 2 + 1] = Filler;
          }
          EXPECT_EQ(Search.Length(Text, Count), Zero)
              << Search.Name << ", filler " << int(Filler) << ", count " << Count << ", zero at " << Zero;
        }
      }
    }
  }
}

// Splits the whole text and returns every parameter, then the next three calls.
std::vector<std::u16string> SplitAll(std::u16string &Text, size_t Parameters) {
  std::vector<std::u16string> Out;
  CHAR16 *Cursor = Text.data();
  for (size_t Index = 0; Index < Parameters + 3; Index++) {
    const CHAR16 *Parameter = NextParameter(&Cursor);
    EXPECT_NE(Parameter, nullptr);
    Out.emplace_back(Parameter);
  }
  return Out;
}

struct SplitCase {
  std::u16string Text;
  std::vector<std::u16string> Parameters;  // then the empty text for ever
};

const SplitCase kSplits[] = {
    {u"a,,b", {u"a", u"", u"b"}}, {u"a,", {u"a"}}, {u",", {u""}}, {u" a , b\t", {u" a ", u" b\t"}},
    {u"(x,y)", {u"(x", u"y)"}},   {u"", {}},
    // Units next to the comma's value, and the lowest unit, split nothing.
    {u"\x01+,-+", {u"\x01+", u"-+"}},
};

TEST(NextParameter, SplitsAtEveryCommaThenGivesEmptyText) {
  for (const SplitCase &Case : kSplits) {
    SCOPED_TRACE(Printable(Case.Text));
    std::u16string Text = Case.Text;
    std::vector<std::u16string> Expected = Case.Parameters;
    Expected.insert(Expected.end(), 3, u"");
    EXPECT_EQ(SplitAll(Text, Case.Parameters.size()), Expected);
  }
}

// The length form splits the same way and gives each parameter's length.
TEST(NextParameter, GivesTheLengthOfEachParameter) {
  for (const SplitCase &Case : kSplits) {
    SCOPED_TRACE(Printable(Case.Text));
    std::u16string Text = Case.Text;
    std::u16string Again = Case.Text;
    CHAR16 *Cursor = Text.data();
    CHAR16 *Plain = Again.data();
    for (size_t Index = 0; Index < Case.Parameters.size() + 3; Index++) {
      UINTN Length = 12345;
      const CHAR16 *Parameter = NextParameter(&Cursor, &Length);
      EXPECT_EQ(Parameter - Text.data(), NextParameter(&Plain) - Again.data());
      EXPECT_EQ(Length, std::u16string_view(Parameter).size());
    }
    EXPECT_EQ(Text, Again);
  }
}

TEST(NextParameter, SplitsInPlaceAndStopsAtTheTerminator) {
  std::u16string Text = u"a,,b";
  CHAR16 *Cursor = Text.data();
  EXPECT_EQ(NextParameter(&Cursor), Text.data());
  EXPECT_EQ(NextParameter(&Cursor), Text.data() + 2);
  EXPECT_EQ(NextParameter(&Cursor), Text.data() + 3);
  EXPECT_EQ(Cursor, Text.data() + 4);
  EXPECT_EQ(NextParameter(&Cursor), Text.data() + 4);
  EXPECT_EQ(Cursor, Text.data() + 4);
  EXPECT_EQ(Text, std::u16string(u"a\0\0b", 4));
}

struct NumberCase {
  std::u16string Text;
  UINT64 Value;
};

const NumberCase kNumbers[] = {
    {u"0x1F", 31},
    {u"0X1f", 31},
    {u"  0x1F", 31},
    {u"00x1F", 31},
    {u"0031", 31},
    {u"1F", 1},
    {u"12abc", 12},
    {u"x1F", 0},
    {u" x1F", 0},
    {u"\t0x1F", 0},
    {u" \t5", 5},
    {u"0x", 0},
    {u"-5", 0},
    {u"", 0},
    {u"18446744073709551615", ~0ull},
    {u"99999999999999999999", ~0ull},
    {u"0xFFFFFFFFFFFFFFFF", ~0ull},
    {u"0x10000000000000000", ~0ull},
    {u"0x8000000000000000", 0x8000000000000000ull},
};

TEST(TextToUintn, PrefixSelectsTheBase) {
  for (const NumberCase &Case : kNumbers) {
    EXPECT_EQ(TextToUintn(Case.Text.c_str()), Case.Value) << Printable(Case.Text);
  }
}

TEST(TextToUint64, AgreesWithTextToUintn) {
  for (const NumberCase &Case : kNumbers) {
    UINT64 Value = 0x5555;
    TextToUint64(Case.Text.c_str(), &Value);
    EXPECT_EQ(Value, Case.Value) << Printable(Case.Text);
  }
}

// The scanners refuse text of more than 1,000,000 code units; both readers
// then give 0, as for a text without digits.
TEST(TextToUintn, TextBeyondTheScannerLimitReadsAsZero) {
  for (const char16_t *Number : {u"7", u"0x7"}) {
    std::u16string Text = Number;
    Text.resize(1000000, u' ');
    EXPECT_EQ(TextToUintn(Text.c_str()), 7u) << Printable(Number);
    Text += u' ';
    EXPECT_EQ(TextToUintn(Text.c_str()), 0u) << Printable(Number);
    UINT64 Value = 0x5555;
    TextToUint64(Text.c_str(), &Value);
    EXPECT_EQ(Value, 0u) << Printable(Number);
  }
}

}  // namespace
