/*
 * Compares the parser, printer and type-name tables with lists written out by hand, row by row and
 * in order, then runs the functions the tables hold. The plain tests only read the tables; the
 * fixture's tests call each parser with four sample texts and each printer with a zeroed node,
 * also with allocations failing. Walks over the parser and printer tables have no count and stop
 * at the null row, so both tables must end with one. A new, removed or moved row needs the same
 * change in the expected list and in the literal counts.
 */
#include "devicepath/tables.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

// One expected parser row. Type is compared with the first byte of the nodes the parser builds,
// since the table itself is read here only for keyword and parser.
struct KeywordRow {
  const char16_t *Keyword;
  UINT8 Type;  // type of the nodes the keyword builds; 0 for "Path", which reads it from the text
};

// Every keyword of the library in table order.
constexpr KeywordRow kAllKeywords[] = {
    {u"Path", 0},
    {u"HardwarePath", 1},
    {u"Pci", 1},
    {u"PcCard", 1},
    {u"MemoryMapped", 1},
    {u"VenHw", 1},
    {u"Ctrl", 1},
    {u"BMC", 1},
    {u"AcpiPath", 2},
    {u"Acpi", 2},
    {u"PciRoot", 2},
    {u"PcieRoot", 2},
    {u"Floppy", 2},
    {u"Keyboard", 2},
    {u"Serial", 2},
    {u"ParallelPort", 2},
    {u"AcpiEx", 2},
    {u"AcpiExp", 2},
    {u"AcpiAdr", 2},
    {u"Msg", 3},
    {u"Ata", 3},
    {u"Scsi", 3},
    {u"Fibre", 3},
    {u"FibreEx", 3},
    {u"I1394", 3},
    {u"USB", 3},
    {u"I2O", 3},
    {u"Infiniband", 3},
    {u"VenMsg", 3},
    {u"VenPcAnsi", 3},
    {u"VenVt100", 3},
    {u"VenVt100Plus", 3},
    {u"VenUtf8", 3},
    {u"UartFlowCtrl", 3},
    {u"SAS", 3},
    {u"SasEx", 3},
    {u"NVMe", 3},
    {u"UFS", 3},
    {u"SD", 3},
    {u"eMMC", 3},
    {u"DebugPort", 3},
    {u"MAC", 3},
    {u"IPv4", 3},
    {u"IPv6", 3},
    {u"Uart", 3},
    {u"UsbClass", 3},
    {u"UsbAudio", 3},
    {u"UsbCDCControl", 3},
    {u"UsbHID", 3},
    {u"UsbImage", 3},
    {u"UsbPrinter", 3},
    {u"UsbMassStorage", 3},
    {u"UsbHub", 3},
    {u"UsbCDCData", 3},
    {u"UsbSmartCard", 3},
    {u"UsbVideo", 3},
    {u"UsbDiagnostic", 3},
    {u"UsbWireless", 3},
    {u"UsbDeviceFirmwareUpdate", 3},
    {u"UsbIrdaBridge", 3},
    {u"UsbTestAndMeasurement", 3},
    {u"UsbWwid", 3},
    {u"Unit", 3},
    {u"iSCSI", 3},
    {u"Vlan", 3},
    {u"Dns", 3},
    {u"Uri", 3},
    {u"Bluetooth", 3},
    {u"Wi-Fi", 3},
    {u"BluetoothLE", 3},
    {u"MediaPath", 4},
    {u"HD", 4},
    {u"CDROM", 4},
    {u"VenMedia", 4},
    {u"Media", 4},
    {u"Fv", 4},
    {u"FvFile", 4},
    {u"Offset", 4},
    {u"RamDisk", 4},
    {u"VirtualDisk", 4},
    {u"VirtualCD", 4},
    {u"PersistentVirtualDisk", 4},
    {u"PersistentVirtualCD", 4},
    {u"BbsPath", 5},
    {u"BBS", 5},
    {u"Sata", 3},
};
// Ties this list to the literal 86 in the order test, whose loop runs over the expected rows but
// also indexes the rows found.
static_assert(std::size(kAllKeywords) == 86);

struct PrinterKey {
  UINT8 Type;
  UINT8 SubType;
  auto operator<=>(const PrinterKey &) const = default;
};

// Every printable (type, sub-type) pair in table order.
constexpr PrinterKey kAllPrinters[] = {
    {0x01, 0x01}, {0x01, 0x02}, {0x01, 0x03}, {0x01, 0x04}, {0x01, 0x05}, {0x01, 0x06}, {0x02, 0x01},
    {0x02, 0x02}, {0x02, 0x03}, {0x03, 0x01}, {0x03, 0x02}, {0x03, 0x03}, {0x03, 0x15}, {0x03, 0x16},
    {0x03, 0x17}, {0x03, 0x19}, {0x03, 0x1A}, {0x03, 0x1D}, {0x03, 0x04}, {0x03, 0x05}, {0x03, 0x10},
    {0x03, 0x11}, {0x03, 0x0F}, {0x03, 0x12}, {0x03, 0x06}, {0x03, 0x0B}, {0x03, 0x0C}, {0x03, 0x0D},
    {0x03, 0x09}, {0x03, 0x0E}, {0x03, 0x0A}, {0x03, 0x13}, {0x03, 0x14}, {0x03, 0x1F}, {0x03, 0x18},
    {0x03, 0x1B}, {0x03, 0x1C}, {0x03, 0x1E}, {0x04, 0x01}, {0x04, 0x02}, {0x04, 0x03}, {0x04, 0x05},
    {0x04, 0x04}, {0x04, 0x07}, {0x04, 0x06}, {0x04, 0x08}, {0x04, 0x09}, {0x05, 0x01}, {0x7F, 0x01},
};
// The order test indexes this array by the number of rows found, so both must be 49.
static_assert(std::size(kAllPrinters) == 49);

// Collects the keywords up to the first null Keyword. A row with a keyword but no parser is
// reported and the walk goes on, so one bad row does not hide those after it.
std::vector<std::u16string> PresentKeywords() {
  std::vector<std::u16string> Out;
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    EXPECT_NE(Row->Parser, nullptr) << Printable(Row->Keyword);
    Out.emplace_back(Row->Keyword);
  }
  return Out;
}

// Stops at the first null Printer, whatever the row's type. A null printer in mid-table would
// therefore shorten the result and fail the count of 49.
std::vector<PrinterKey> PresentPrinters() {
  std::vector<PrinterKey> Out;
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    Out.push_back({Row->Type, Row->SubType});
  }
  return Out;
}

// The table holds every keyword once, in its fixed order, then the null row.
TEST(NodeParserTable, HoldsEveryKeywordInItsOrderThenANullRow) {
  std::vector<std::u16string> Present = PresentKeywords();
  std::vector<std::u16string> Expected;
  for (const KeywordRow &Row : kAllKeywords) {
    Expected.emplace_back(Row.Keyword);
  }
  // Must stop the test on a wrong count, as the loop below would otherwise index past the shorter
  // list.
  ASSERT_EQ(Present.size(), 86u);
  for (size_t Index = 0; Index < Expected.size(); Index++) {
    EXPECT_EQ(Printable(Present[Index]), Printable(Expected[Index])) << "row " << Index + 1;
  }
  // The set drops duplicates. This catches a keyword entered twice in both the table and the
  // expected list, which the row-by-row comparison would accept.
  EXPECT_EQ(std::set<std::u16string>(Present.begin(), Present.end()).size(), 86u) << "a keyword stands twice";
  EXPECT_EQ(NodeParserTable[86].Keyword, nullptr);
  EXPECT_EQ(NodeParserTable[86].Parser, nullptr);
}

// Every printable pair once, in its fixed order, each row long enough for a
// header, then the null row; no row for the end-of-path node.
TEST(NodePrinterTable, HoldsEveryPrintablePairInItsOrderThenANullRow) {
  std::vector<PrinterKey> Present = PresentPrinters();
  ASSERT_EQ(Present.size(), 49u);
  for (size_t Index = 0; Index < Present.size(); Index++) {
    SCOPED_TRACE(testing::Message() << "row " << Index + 1);
    EXPECT_EQ(int(Present[Index].Type), int(kAllPrinters[Index].Type));
    EXPECT_EQ(int(Present[Index].SubType), int(kAllPrinters[Index].SubType));
    EXPECT_GE(NodePrinterTable[Index].MinimumLength, MinimumNodeLength);
  }
  // Rows count from 0, so index 49 is the one after the last printable pair.
  const NodePrinterRow &Last = NodePrinterTable[49];
  EXPECT_EQ(Last.Type, 0);
  EXPECT_EQ(Last.SubType, 0);
  EXPECT_EQ(Last.Printer, nullptr);
  EXPECT_EQ(devpath_test::FindPrinterRow(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE), nullptr);
}

// The vendor printer serves three rows; every other row has a printer of its
// own.
TEST(NodePrinterTable, OnlyTheVendorRowsShareAPrinter) {
  const NodePrinterRow *Vendor = devpath_test::FindPrinterRow(1, 4);
  ASSERT_NE(Vendor, nullptr);
  EXPECT_EQ(devpath_test::FindPrinterRow(3, 0x0A)->Printer, Vendor->Printer);
  EXPECT_EQ(devpath_test::FindPrinterRow(4, 3)->Printer, Vendor->Printer);
  std::set<NodePrinter> Printers;
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    Printers.insert(Row->Printer);
  }
  // Three rows share one printer and the other 46 each add their own, giving 47. Any further
  // sharing would make the set smaller.
  EXPECT_EQ(Printers.size(), 49u - 2u);
}

TEST(NodeTypeNameTable, NamesTheGenericKeywordOfEachType) {
  const NodeTypeNameRow Expected[] = {{1, u"HardwarePath"}, {2, u"AcpiPath"}, {3, u"Msg"},
                                      {4, u"MediaPath"},    {5, u"BbsPath"},  {0, nullptr}};
  for (size_t Index = 0; Index < std::size(Expected); Index++) {
    EXPECT_EQ(NodeTypeNameTable[Index].Type, Expected[Index].Type) << Index;
    // The closing row is checked apart because a string cannot be built from a null pointer.
    if (Expected[Index].Keyword == nullptr) {
      EXPECT_EQ(NodeTypeNameTable[Index].Keyword, nullptr);
    } else {
      ASSERT_NE(NodeTypeNameTable[Index].Keyword, nullptr);
      EXPECT_EQ(std::u16string(NodeTypeNameTable[Index].Keyword), Expected[Index].Keyword);
      // The generic keyword must also have a parser row, so that a name taken from this table can
      // be parsed.
      EXPECT_NE(devpath_test::FindParserRow(NodeTypeNameTable[Index].Keyword), nullptr);
    }
  }
}

// Parameter texts that reach the numeric, address, GUID and list paths of
// the parsers.
const std::u16string kSampleParameters[] = {
    u"",
    u"0x1,0x2,0x3,0x4,0x5,0x6,0x7,0x8",
    u"192.168.0.1,10.0.0.1,fe80::1,8.8.8.8",
    u"12345678-9ABC-DEF0-1234-56789ABCDEF0,0102AB,Primary,1",
};

// Returns 0 both for "Path" and for a keyword not in the list; the caller then skips the type
// check.
UINT8 TypeOfKeyword(std::u16string_view Keyword) {
  for (const KeywordRow &Row : kAllKeywords) {
    if (Keyword == Row.Keyword) {
      return Row.Type;
    }
  }
  return 0;
}

class TableParsers : public SimFirmwareTest {};

TEST_F(TableParsers, BuildNodesOfTheirKeywordsType) {
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    for (const std::u16string &Parameters : kSampleParameters) {
      SCOPED_TRACE(Printable(Row->Keyword) + "(" + Printable(Parameters) + ")");
      std::optional<devpath_test::Bytes> Node = devpath_test::ParseNodeWith(Row->Parser, Parameters);
      // A parser may refuse a sample text, and that is no failure here; only nodes that were built
      // are checked.
      if (!Node.has_value()) {
        continue;
      }
      ASSERT_GE(Node->size(), 4u);
      if (UINT8 Type = TypeOfKeyword(Row->Keyword); Type != 0) {
        EXPECT_EQ((*Node)[0], Type);
      }
    }
  }
}

// Fails the first allocation, then the second, and so on, until a run makes
// all of its allocations: every run that met a failure must return null, and
// no run may leak.
TEST_F(TableParsers, ReturnNullWithoutLeakingWhenThePoolFails) {
  for (const NodeParserRow *Row = NodeParserTable; Row->Keyword != nullptr; Row++) {
    for (const std::u16string &Parameters : kSampleParameters) {
      SCOPED_TRACE(Printable(Row->Keyword) + "(" + Printable(Parameters) + ")");
      RunWithEachAllocationFailing([&] {
        // Copied inside the lambda because the parser takes writable text: each run must start
        // from the same characters, whatever the run before did to them.
        std::u16string Writable = Parameters;
        EFI_DEVICE_PATH_PROTOCOL *Node = Row->Parser(Writable.data());
        // Once the planned failure has struck it is no longer armed, and the result must be null.
        // While it is still armed, every allocation succeeded and either result is accepted.
        if (!Pool().FailureArmed()) {
          EXPECT_EQ(Node, nullptr) << "an allocation failed but a node came back";
        }
        // The caller owns the node, so it is freed here and would otherwise count as a leak.
        if (Node != nullptr) {
          FreeBootPool(Node);
        }
      });
    }
  }
}

// A printer whose growth fails appends nothing and leaves a consistent
// accumulator; the node is zero past its header and long enough for every
// fixed layout.
TEST_F(TableParsers, PrintersSurviveAFailingPool) {
  for (const NodePrinterRow *Row = NodePrinterTable; Row->Printer != nullptr; Row++) {
    SCOPED_TRACE(testing::Message() << "row (" << int(Row->Type) << ", " << int(Row->SubType) << ")");
    // The length is stored low byte first: 128 gives the bytes 80 00.
    UINT8 Node[128] = {Row->Type, Row->SubType, sizeof(Node), 0};
    RunWithEachAllocationFailing([&] {
      // Starts empty in each run, so that the first growth is among the allocations made to fail.
      TextAccumulator Accumulator = {};
      Row->Printer(&Accumulator, reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL *>(Node), FALSE, FALSE);
      // With no buffer, length and size must be 0 too. The return ends only this run.
      if (Accumulator.Text == nullptr) {
        EXPECT_EQ(Accumulator.TextLength, 0u);
        EXPECT_EQ(Accumulator.AllocatedSize, 0u);
        return;
      }
      // TextLength counts code units without the terminator, AllocatedSize counts bytes: 10 units
      // need at least 22 bytes.
      EXPECT_LE((Accumulator.TextLength + 1) * 2, Accumulator.AllocatedSize);
      EXPECT_EQ(Accumulator.Text[Accumulator.TextLength], 0);
      FreeBootPool(Accumulator.Text);
    });
  }
}

}  // namespace
