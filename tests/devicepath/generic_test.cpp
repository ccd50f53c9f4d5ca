#include "devicepath/layout/generic.h"
#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::RoundTrip;

class GenericNodes : public SimFirmwareTest {};

// A printed text is checked only where the node has a printer and covers its
// layout; the others have no text of their own.
const RoundTrip kGeneric[] = {
    {u"HardwarePath(1,0002)", "01 01 06 00 00 02", u"Pci(0x2,0x0)"},
    {u"Path(1,1,0002)", "01 01 06 00 00 02", u"Pci(0x2,0x0)"},
    {u"HardwarePath(0x5,0A000000)", "01 05 08 00 0A 00 00 00", u"Ctrl(0xA)"},
    {u"HardwarePath(6,01efbeadde00000000)", "01 06 0D 00 01 EF BE AD DE 00 00 00 00", u"BMC(0x1,0xDEADBEEF)"},
    {u"Path(0x7F,1,)", "7F 01 04 00", u",", nullptr, false},
    {u"Path(0x7F,0xFF,)", "7F FF 04 00", nullptr},
    {u"Path()", "00 00 04 00", nullptr},
    // Type and sub-type keep their low 8 bits.
    {u"Path(257,1,)", "01 01 04 00", nullptr},
    {u"Msg(0x10A,)", "03 0A 04 00", nullptr},
    // An odd last digit is ignored; any non-digit among the pairs leaves the
    // data zero, including a "0x" prefix.
    {u"HardwarePath(1,ABC)", "01 01 05 00 AB", nullptr},
    {u"HardwarePath(1,0G)", "01 01 05 00 00", nullptr},
    {u"HardwarePath(1,0x12)", "01 01 06 00 00 00", u"Pci(0x0,0x0)"},
    {u"HardwarePath(1, 102)", "01 01 06 00 00 00", u"Pci(0x0,0x0)"},
    {u"HardwarePath(1)", "01 01 04 00", nullptr},
    {u"HardwarePath(1,0102,zz)", "01 01 06 00 01 02", u"Pci(0x2,0x1)"},
    {u"AcpiPath(3,01020304)", "02 03 08 00 01 02 03 04", nullptr},
    {u"Msg(10,FF)", "03 0A 05 00 FF", nullptr},
    {u"MediaPath(0x4,)", "04 04 04 00", nullptr},
    {u"BbsPath(1,0102)", "05 01 06 00 01 02", nullptr},
};

TEST_F(GenericNodes, RoundTrips) {
  CheckRoundTrips(kGeneric);
}

struct LongDataCase {
  size_t DataTextLength;
  bool Built;
};

// 131,063 code units give 65,531 data bytes and the largest node length; one
// more would need a length the 16-bit field cannot hold, so the parser
// refuses before it allocates.
constexpr LongDataCase kLongData[] = {
    {131062, true},
    {MaximumGenericDataText, true},
    {MaximumGenericDataText + 1, false},
    {200000, false},
};

TEST_F(GenericNodes, DataLongerThanTheLengthFieldIsRefused) {
  for (const LongDataCase &Case : kLongData) {
    SCOPED_TRACE(Case.DataTextLength);
    std::u16string Text = u"2,";
    for (size_t Index = 0; Index < Case.DataTextLength; Index++) {
      Text += u"5A"[Index % 2];
    }
    size_t CallsBefore = Firmware.GetPool().AllocationCalls();
    EFI_DEVICE_PATH_PROTOCOL *Node = ParseMsgNode(Text.data());
    if (!Case.Built) {
      EXPECT_EQ(Node, nullptr);
      EXPECT_EQ(Firmware.GetPool().AllocationCalls(), CallsBefore);
      continue;
    }
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(NodeLength(Node), 0xFFFF);
    const UINT8 *Data = reinterpret_cast<const UINT8 *>(Node) + MinimumNodeLength;
    EXPECT_EQ(Data[0], 0x5A);
    EXPECT_EQ(Data[0xFFFF - MinimumNodeLength - 1], 0x5A);
    FreeBootPool(Node);
  }
}

}  // namespace
