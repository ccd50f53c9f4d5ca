// The hardware family's tests: the example that every family's test copies.
// One round-trip table per keyword: the text in, the exact node bytes, the
// text printed (ShortText where DisplayOnly and AllowShortcuts change it), and
// whether that text parses back to the same node. The rows go through the
// tables with the host library's lookups, so a row missing from
// NodeParserTable or NodePrinterTable fails here. What every family gets
// without code of its own: tables_test.cpp runs each parser and printer with
// the pool failing at each allocation in turn, and the fuzz targets
// fuzz_node_parsers and fuzz_node_printers walk every row.
#include "devicepath/layout/hardware.h"
#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::RoundTrip;

class HardwareNodes : public SimFirmwareTest {};

const RoundTrip kPci[] = {
    {u"Pci(0x1F,0x2)", "01 01 06 00 02 1F", u"Pci(0x1F,0x2)"},
    {u"Pci(0xff,0XaB)", "01 01 06 00 AB FF", u"Pci(0xFF,0xAB)"},
    // Decimal in, hexadecimal out.
    {u"Pci(31,7)", "01 01 06 00 07 1F", u"Pci(0x1F,0x7)"},
    // Missing parameters read as 0; extra ones are never split.
    {u"Pci()", "01 01 06 00 00 00", u"Pci(0x0,0x0)"},
    {u"Pci(,)", "01 01 06 00 00 00", u"Pci(0x0,0x0)"},
    {u"Pci(0x3)", "01 01 06 00 00 03", u"Pci(0x3,0x0)"},
    {u"Pci(1,2,3)", "01 01 06 00 02 01", u"Pci(0x1,0x2)"},
    // Truncation to the 8-bit fields.
    {u"Pci(0x100,0x1)", "01 01 06 00 01 00", u"Pci(0x0,0x1)"},
    {u"Pci(99999999999999999999,257)", "01 01 06 00 01 FF", u"Pci(0xFF,0x1)"},
    // Without "0x" the digits are decimal and stop at the first letter; a tab
    // hides the prefix, blanks do not.
    {u"Pci(1F,0)", "01 01 06 00 00 01", u"Pci(0x1,0x0)"},
    {u"Pci(\t0x1F,  0x2)", "01 01 06 00 02 00", u"Pci(0x0,0x2)"},
    {u"Pci(x1F,0012abc)", "01 01 06 00 0C 00", u"Pci(0x0,0xC)"},
};

const RoundTrip kPcCard[] = {
    {u"PcCard(0x5)", "01 02 05 00 05", u"PcCard(0x5)"},
    {u"PcCard(300)", "01 02 05 00 2C", u"PcCard(0x2C)"},
    {u"PcCard()", "01 02 05 00 00", u"PcCard(0x0)"},
};

const RoundTrip kMemoryMapped[] = {
    {u"MemoryMapped(11,0x100,0x1FF)",
     "01 03 18 00  0B 00 00 00  00 01 00 00 00 00 00 00  FF 01 00 00 00 00 00 00",
     u"MemoryMapped(0xB,0x100,0x1FF)"},
    {u"MemoryMapped(0x4,0xFFFFFFFFFFFFFFFF,18446744073709551615)",
     "01 03 18 00  04 00 00 00  FF FF FF FF FF FF FF FF  FF FF FF FF FF FF FF FF",
     u"MemoryMapped(0x4,0xFFFFFFFFFFFFFFFF,0xFFFFFFFFFFFFFFFF)"},
    // The memory type keeps its low 32 bits; a 64-bit overflow reads as all ones.
    {u"MemoryMapped(0x100000007,18446744073709551616,0x123456789ABCDEF0)",
     "01 03 18 00  07 00 00 00  FF FF FF FF FF FF FF FF  F0 DE BC 9A 78 56 34 12",
     u"MemoryMapped(0x7,0xFFFFFFFFFFFFFFFF,0x123456789ABCDEF0)"},
    {u"MemoryMapped(1)", "01 03 18 00  01 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
     u"MemoryMapped(0x1,0x0,0x0)"},
};

const RoundTrip kController[] = {
    {u"Ctrl(0x1)", "01 05 08 00 01 00 00 00", u"Ctrl(0x1)"},
    {u"Ctrl(0xDEADBEEF)", "01 05 08 00 EF BE AD DE", u"Ctrl(0xDEADBEEF)"},
    // 2^32 + 1 keeps its low 32 bits.
    {u"Ctrl(4294967297)", "01 05 08 00 01 00 00 00", u"Ctrl(0x1)"},
    {u"Ctrl(1,2,3)", "01 05 08 00 01 00 00 00", u"Ctrl(0x1)"},
};

const RoundTrip kBmc[] = {
    // The base address starts at offset 5, unaligned, in a 13-byte node.
    {u"BMC(1,0xFE0)", "01 06 0D 00 01  E0 0F 00 00 00 00 00 00", u"BMC(0x1,0xFE0)"},
    // The base address alone is always hexadecimal.
    {u"BMC(1,FE0)", "01 06 0D 00 01  E0 0F 00 00 00 00 00 00", u"BMC(0x1,0xFE0)"},
    {u"BMC(1,10)", "01 06 0D 00 01  10 00 00 00 00 00 00 00", u"BMC(0x1,0x10)"},
    {u"BMC(0x1FF,1122334455667788)", "01 06 0D 00 FF  88 77 66 55 44 33 22 11",
     u"BMC(0xFF,0x1122334455667788)"},
    {u"BMC(2,x10)", "01 06 0D 00 02  00 00 00 00 00 00 00 00", u"BMC(0x2,0x0)"},
    {u"BMC()", "01 06 0D 00 00  00 00 00 00 00 00 00 00", u"BMC(0x0,0x0)"},
};

TEST_F(HardwareNodes, PciRoundTrips) {
  CheckRoundTrips(kPci);
}
TEST_F(HardwareNodes, PcCardRoundTrips) {
  CheckRoundTrips(kPcCard);
}
TEST_F(HardwareNodes, MemoryMappedRoundTrips) {
  CheckRoundTrips(kMemoryMapped);
}
TEST_F(HardwareNodes, ControllerRoundTrips) {
  CheckRoundTrips(kController);
}
TEST_F(HardwareNodes, BmcRoundTrips) {
  CheckRoundTrips(kBmc);
}

// The node bytes come straight from the packed records.
TEST_F(HardwareNodes, ParsersBuildTheRecordsTheyDescribe) {
  std::u16string Text = u"0x12,0x0123456789ABCDEF";
  EFI_DEVICE_PATH_PROTOCOL *Node = devpath_test::FindParserRow(u"BMC")->Parser(Text.data());
  ASSERT_NE(Node, nullptr);
  const auto *Bmc = reinterpret_cast<const BMC_DEVICE_PATH *>(Node);
  // Packed members are read by value: a reference to the base address would
  // be misaligned.
  UINT8 InterfaceType = Bmc->InterfaceType;
  UINT64 BaseAddress = Bmc->BaseAddress;
  EXPECT_EQ(InterfaceType, 0x12);
  EXPECT_EQ(BaseAddress, 0x0123456789ABCDEFull);
  EXPECT_EQ(NodeLength(Node), sizeof(BMC_DEVICE_PATH));
  // The parameter text has been split in place.
  EXPECT_EQ(Text[4], u'\0');
  FreeBootPool(Node);
}

}  // namespace
