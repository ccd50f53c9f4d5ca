#include "devicepath/print/accumulator.h"

#include <gtest/gtest.h>

#include <string>

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

class Accumulator : public SimFirmwareTest {
 protected:
  void TearDown() override {
    if (Text.Text != nullptr) {
      FreeBootPool(Text.Text);
    }
    SimFirmwareTest::TearDown();
  }

  std::u16string Contents() const { return std::u16string(Text.Text, Text.TextLength); }

  // Appends and reports whether the pool was asked for memory.
  bool AppendAllocates(const CHAR16 *Format) {
    size_t CallsBefore = Firmware.GetPool().AllocationCalls();
    EXPECT_EQ(AppendFormatted(&Text, Format), Text.Text);
    return Firmware.GetPool().AllocationCalls() != CallsBefore;
  }

  TextAccumulator Text = {};
};

TEST_F(Accumulator, FirstAppendAllocatesTwiceTheTextAndATerminator) {
  EXPECT_TRUE(AppendAllocates(u","));
  EXPECT_EQ(Text.AllocatedSize, 8u);
  EXPECT_EQ(Text.TextLength, 1u);
  EXPECT_EQ(Contents(), u",");
  EXPECT_EQ(Text.Text[1], 0);
}

struct GrowthStep {
  const char16_t *Piece;
  bool Allocates;
  UINTN AllocatedSize;
};

// Growth sizes the buffer (TextLength + 2n + 2) * 2 bytes for an append of n
// code units that does not fit.
constexpr GrowthStep kGrowth[] = {
    {u"Pci(0x1,0x2)", true, UINTN{0 + 24 + 2} * 2},
    {u",", false, 52},
    {u"Ctrl(0x5)", false, 52},
    {u"PcCard(0x1)", true, UINTN{22 + 22 + 2} * 2},
    {u"", false, 92},
    {u"0123456789", false, 92},
    {u"xy", false, 92},  // 45 code units and the terminator fill it exactly
    {u"!", true, UINTN{45 + 2 + 2} * 2},
};

TEST_F(Accumulator, GrowsOnlyWhenThePieceDoesNotFit) {
  std::u16string Expected;
  for (const GrowthStep &Step : kGrowth) {
    SCOPED_TRACE(Printable(Step.Piece));
    EXPECT_EQ(AppendAllocates(Step.Piece), Step.Allocates);
    Expected += Step.Piece;
    EXPECT_EQ(Text.AllocatedSize, Step.AllocatedSize);
    EXPECT_EQ(Text.TextLength, Expected.size());
    EXPECT_EQ(Contents(), Expected);
    // Everything after the text is zero, terminator included.
    for (UINTN Index = Text.TextLength; Index < Text.AllocatedSize / 2; Index++) {
      ASSERT_EQ(Text.Text[Index], 0) << "code unit " << Index;
    }
  }
  EXPECT_EQ(Firmware.GetPool().LiveCount(), 1u);
}

TEST_F(Accumulator, EmptyFormatAllocatesOnlyTheTerminator) {
  EXPECT_TRUE(AppendAllocates(u""));
  EXPECT_EQ(Text.AllocatedSize, 4u);
  EXPECT_EQ(Text.TextLength, 0u);
  EXPECT_EQ(Text.Text[0], 0);
}

TEST_F(Accumulator, BothPassesReadTheArgumentsFromTheFirst) {
  AppendFormatted(&Text, u"%d:%s:0x%lx", -42, u"ab", 0x123456789ull);
  EXPECT_EQ(Printable(Contents()), "-42:ab:0x123456789");
}

TEST_F(Accumulator, FailedGrowthLeavesEverythingAsItWas) {
  AppendFormatted(&Text, u"abc");
  const TextAccumulator Before = Text;
  Firmware.GetPool().FailNthAllocation(1);
  EXPECT_EQ(AppendFormatted(&Text, u"defghij"), Before.Text);
  EXPECT_EQ(Text.Text, Before.Text);
  EXPECT_EQ(Text.TextLength, Before.TextLength);
  EXPECT_EQ(Text.AllocatedSize, Before.AllocatedSize);
  EXPECT_EQ(Contents(), u"abc");
  EXPECT_EQ(Text.Text[3], 0);
  // Later appends go on: one that fits, then one that grows.
  AppendFormatted(&Text, u"d");
  AppendFormatted(&Text, u"efghijkl");
  EXPECT_EQ(Contents(), u"abcdefghijkl");
  EXPECT_EQ(Firmware.GetPool().LiveCount(), 1u);
}

TEST_F(Accumulator, FailedFirstAllocationLeavesAnEmptyAccumulator) {
  Firmware.GetPool().FailNthAllocation(1);
  EXPECT_EQ(AppendFormatted(&Text, u","), nullptr);
  EXPECT_EQ(Text.Text, nullptr);
  EXPECT_EQ(Text.TextLength, 0u);
  EXPECT_EQ(Text.AllocatedSize, 0u);
}

// A grown buffer leaves a write room of 2n + 2 code units, which the format
// engine accepts up to 1,000,000: 499,999 code units are appended, 500,000
// are refused before anything is allocated.
// A literal's length is known, so the engine skips measuring it; a format
// reached through a pointer is still measured and refused when too long.
TEST_F(Accumulator, OnlyLiteralFormatsSkipTheLengthTest) {
  static_assert(LiteralFormatFlags<CHAR16[4]>::Value == FMT_BOUNDED_FORMAT);
  static_assert(LiteralFormatFlags<const CHAR16 *>::Value == 0);
  AppendFormatted(&Text, u"ab");
  const std::u16string Long(FormatMaximumSize + 1, u'x');
  const CHAR16 *Format = Long.c_str();
  EXPECT_EQ(AppendFormatted(&Text, Format), Text.Text);
  EXPECT_EQ(Contents(), u"ab");
  const std::u16string Short(5, u'x');
  Format = Short.c_str();
  AppendFormatted(&Text, Format);
  EXPECT_EQ(Contents(), u"abxxxxx");
}

TEST_F(Accumulator, AppendNeedingARoomBeyondTheEngineLimitIsRefused) {
  size_t CallsBefore = Firmware.GetPool().AllocationCalls();
  EXPECT_EQ(AppendFormatted(&Text, u"%*c", 500000, u'x'), nullptr);
  EXPECT_EQ(Firmware.GetPool().AllocationCalls(), CallsBefore);
  EXPECT_EQ(Text.TextLength, 0u);
  EXPECT_EQ(Text.AllocatedSize, 0u);

  AppendFormatted(&Text, u"%*c", 499999, u'x');
  ASSERT_NE(Text.Text, nullptr);
  EXPECT_EQ(Text.AllocatedSize, 2000000u);
  EXPECT_EQ(Text.TextLength, 499999u);
  EXPECT_EQ(Text.Text[0], u' ');
  EXPECT_EQ(Text.Text[499998], u'x');
  EXPECT_EQ(Text.Text[499999], 0);
}

TEST_F(Accumulator, EndOfInstancePrinterAppendsAComma) {
  const UINT8 Bare[] = {0x7F, 0x01, 0x04, 0x00};
  const UINT8 WithData[] = {0x7F, 0x01, 0x08, 0x00, 0xAA, 0xBB, 0xCC, 0xDD};
  std::u16string Expected;
  for (const UINT8 *Node : {Bare, WithData}) {
    for (BOOLEAN DisplayOnly : {FALSE, TRUE}) {
      for (BOOLEAN AllowShortcuts : {FALSE, TRUE}) {
        PrintEndInstanceNode(&Text, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node), DisplayOnly,
                             AllowShortcuts);
        Expected += u",";
      }
    }
  }
  EXPECT_EQ(Contents(), Expected);
}

}  // namespace
