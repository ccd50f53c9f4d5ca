// The SAS family's tests: "SAS" and "SasEx" round trips, the topology word
// read from its four texts and printed back by both printers, and the SAS
// node's generic vendor form without AllowShortcuts.
#include "devicepath/layout/sas.h"

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::Bytes;
using devpath_test::CheckRoundTrips;
using devpath_test::HexBytes;
using devpath_test::HexString;
using devpath_test::PrintNode;
using devpath_test::RoundTrip;

class SasNodes : public SimFirmwareTest {};

#define SAS_HEADER "03 0A 2C 00  B4 DD 87 D4 8B 00 D9 11 AF DC 00 10 83 FF CA 4D"

// Text prints the generic vendor form; ShortText, with AllowShortcuts, the
// SAS form. Where ShortText equals the input, the SAS form parses back.
const RoundTrip kSas[] = {
    {u"SAS(0x5000C500ABCDEF01,0x0,0x2,SATA,Internal,Direct,0x5,0x7)",
     SAS_HEADER " 07 00 00 00  01 EF CD AB 00 C5 00 50  00 00 00 00 00 00 00 00  12 04  02 00",
     u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,0700000001EFCDAB00C50050000000000000000012040200)",
     u"SAS(0x5000C500ABCDEF01,0x0,0x2,SATA,Internal,Direct,0x5,0x7)"},
    {u"SAS(0x1,0x2,0x3,NoTopology,0,0,0,0x0)",
     SAS_HEADER " 00 00 00 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  00 00  03 00",
     u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,000000000100000000000000020000000000000000000300)",
     u"SAS(0x1,0x2,0x3,NoTopology,0,0,0,0x0)"},
    // Missing parameters read as 0: no topology.
    {u"SAS(1,2,3)", SAS_HEADER " 00 00 00 00  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  00 00  03 00",
     u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,000000000100000000000000020000000000000000000300)",
     u"SAS(0x1,0x2,0x3,NoTopology,0,0,0,0x0)"},
    {u"SAS()", SAS_HEADER " 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00  00 00",
     u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,000000000000000000000000000000000000000000000000)",
     u"SAS(0x0,0x0,0x0,NoTopology,0,0,0,0x0)"},
    // Fields keep their low-order bits; the decimal bay prints in hexadecimal.
    {u"SAS(18446744073709551615,0x10,0x12345,SAS,External,Expanded,16,0x1FFFFFFFF)",
     SAS_HEADER " FF FF FF FF  FF FF FF FF FF FF FF FF  10 00 00 00 00 00 00 00  62 0F  45 23",
     u"VenMsg(D487DDB4-008B-11D9-AFDC-001083FFCA4D,FFFFFFFFFFFFFFFFFFFFFFFF1000000000000000620F4523)",
     u"SAS(0xFFFFFFFFFFFFFFFF,0x10,0x2345,SAS,External,Expanded,0x10,0xFFFFFFFF)"},
};

const RoundTrip kSasEx[] = {
    {u"SasEx(0x5000C500ABCDEF01,0x1,0x2,SATA,Internal,Direct,0x5)",
     "03 16 18 00  50 00 C5 00 AB CD EF 01  00 00 00 00 00 00 00 01  12 04  02 00",
     u"SasEx(0x5000C500ABCDEF01,0x0000000000000001,0x2,SATA,Internal,Direct,0x5)"},
    // Decimal numbers; "sas" is no keyword and reads as the number 0.
    {u"SasEx(123456789,0x10,0x2,sas,Internal,Direct,0)",
     "03 16 18 00  00 00 00 00 07 5B CD 15  00 00 00 00 00 00 00 10  00 00  02 00",
     u"SasEx(0x00000000075BCD15,0x0000000000000010,0x2,NoTopology,0,0,0)"},
    {u"SasEx(0x0,0x0,0x0,0x3,0,0,0)",
     "03 16 18 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  03 00  00 00",
     u"SasEx(0x0000000000000000,0x0000000000000000,0x0,0x3,0,0,0)"},
    {u"SasEx()", "03 16 18 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00  00 00",
     u"SasEx(0x0000000000000000,0x0000000000000000,0x0,NoTopology,0,0,0)"},
    // Bay 257 keeps the low 8 bits of 257 - 1: it is stored, and prints, as bay 1.
    {u"SasEx(1,2,3,SAS,Internal,Direct,257)",
     "03 16 18 00  00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 02  02 00  03 00",
     u"SasEx(0x0000000000000001,0x0000000000000002,0x3,SAS,Internal,Direct,0x1)"},
};

TEST_F(SasNodes, SasRoundTrips) {
  CheckRoundTrips(kSas);
}
TEST_F(SasNodes, SasExRoundTrips) {
  CheckRoundTrips(kSasEx);
}

// Link, location, connection and bay texts to the word, the same in both
// parsers.
struct TopologyInput {
  const char16_t *Texts;
  UINT16 Word;
};

const TopologyInput kTopologyInputs[] = {
    {u"NoTopology,External,Expanded,5", 0x0000},
    {u"SATA,Internal,Direct,0", 0x0011},
    {u"SAS,Internal,Direct,", 0x0001},
    {u"SATA,External,Expanded,0x5", 0x0472},
    {u"SATA,1,2,3", 0x02B2},
    {u"SATA,3,3,257", 0x00F2},
    {u"SAS,External,Direct,256", 0xFF22},
    // Location and connection words are exact and case-sensitive: others read
    // as numbers.
    {u"SAS,external,expanded,0", 0x0001},
    // Any other link is the word itself as a number.
    {u"0x81,External,Expanded,5", 0x0081},
    {u"0x10002,x,y,z", 0x0002},
    {u"sata,External,Expanded,5", 0x0000},
    {u",,,", 0x0000},
};

UINT16 TopologyAt(const Bytes &Node, size_t Offset) {
  return static_cast<UINT16>(Node.at(Offset) | Node.at(Offset + 1) << 8);
}

// A fresh accumulator grows as the appends one by one make it grow.
TEST_F(SasNodes, SasExGrowsAsItsAppends) {
  devpath_test::Bytes Node =
      devpath_test::HexBytes("03 16 18 00  50 00 C5 00 AB CD EF 01  00 00 00 00 00 00 00 01  12 04  02 00");
  EXPECT_EQ(devpath_test::SizeAfterPrinting(Node),
            devpath_test::SizeAfterAppends({6, 18, 1, 18, 5, 21, 3, 1}));
}

TEST_F(SasNodes, TopologyWordFromText) {
  for (const TopologyInput &Case : kTopologyInputs) {
    SCOPED_TRACE(Printable(Case.Texts));
    std::optional<Bytes> Sas = devpath::ParseNodeWith(ParseSasNode, u"1,2,3," + std::u16string(Case.Texts));
    std::optional<Bytes> SasEx =
        devpath::ParseNodeWith(ParseSasExNode, u"1,2,3," + std::u16string(Case.Texts));
    ASSERT_TRUE(Sas.has_value() && SasEx.has_value());
    EXPECT_EQ(TopologyAt(*Sas, EFI_OFFSET_OF(SAS_DEVICE_PATH, DeviceTopology)), Case.Word);
    EXPECT_EQ(TopologyAt(*SasEx, EFI_OFFSET_OF(SASEX_DEVICE_PATH, DeviceTopology)), Case.Word);
  }
}

// The word back to its four fields, and whether they read as the same word.
struct TopologyOutput {
  UINT16 Word;
  const char16_t *Fields;
  bool ParsesBack;
};

const TopologyOutput kTopologyOutputs[] = {
    {0x0000, u"NoTopology,0,0,0", true},
    {0x0001, u"SAS,Internal,Direct,0", true},
    {0x0011, u"SATA,Internal,Direct,0", true},
    {0x0071, u"SATA,External,Expanded,0", true},
    {0x0402, u"SAS,Internal,Direct,0x5", true},
    {0xFF32, u"SATA,External,Direct,0x100", true},
    {0x0003, u"0x3,0,0,0", true},
    {0x0081, u"0x81,0,0,0", true},
    {0x00F2, u"0xF2,0,0,0", true},
    // Bits other than 0-3 and 7 alone show as no topology; with one byte of
    // information, bits 8-15 do not show.
    {0x0010, u"NoTopology,0,0,0", false},
    {0x0101, u"SAS,Internal,Direct,0", false},
};

Bytes SasNodeWithTopology(UINT16 Word) {
  Bytes Node =
      HexBytes(SAS_HEADER " 07 00 00 00  01 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00  02 00");
  Node[40] = static_cast<UINT8>(Word);
  Node[41] = static_cast<UINT8>(Word >> 8);
  return Node;
}

Bytes SasExNodeWithTopology(UINT16 Word) {
  Bytes Node = HexBytes("03 16 18 00  00 00 00 00 00 00 00 01  00 00 00 00 00 00 00 00  00 00  02 00");
  Node[20] = static_cast<UINT8>(Word);
  Node[21] = static_cast<UINT8>(Word >> 8);
  return Node;
}

TEST_F(SasNodes, TopologyWordToText) {
  for (const TopologyOutput &Case : kTopologyOutputs) {
    SCOPED_TRACE(testing::Message() << "word 0x" << std::hex << Case.Word);
    std::u16string Fields(Case.Fields);
    Bytes Sas = SasNodeWithTopology(Case.Word);
    Bytes SasEx = SasExNodeWithTopology(Case.Word);
    std::u16string SasText = u"SAS(0x1,0x0,0x2," + Fields + u",0x7)";
    std::u16string SasExText = u"SasEx(0x0000000000000001,0x0000000000000000,0x2," + Fields + u")";
    EXPECT_EQ(Printable(PrintNode(Sas, FALSE, TRUE)), Printable(SasText));
    EXPECT_EQ(Printable(PrintNode(SasEx, FALSE, FALSE)), Printable(SasExText));
    std::optional<Bytes> SasAgain = devpath_test::ParseNodeText(SasText);
    std::optional<Bytes> SasExAgain = devpath_test::ParseNodeText(SasExText);
    ASSERT_TRUE(SasAgain.has_value() && SasExAgain.has_value());
    EXPECT_EQ(HexString(*SasAgain) == HexString(Sas), Case.ParsesBack);
    EXPECT_EQ(HexString(*SasExAgain) == HexString(SasEx), Case.ParsesBack);
  }
}

}  // namespace
