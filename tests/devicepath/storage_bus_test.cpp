// The storage and bus family's tests: one round-trip table per keyword (text
// in, exact node bytes, text printed, whether it parses back), the texts that
// deliberately do not survive, the signed baud rate, and over-long numbers.
#include "devicepath/layout/storage_bus.h"

#include <string>

#include "common/sim_fixture.h"
#include "node_helpers.h"

namespace {

using devpath_test::CheckRoundTrips;
using devpath_test::HexString;
using devpath_test::ParseNodeText;
using devpath_test::PrintNode;
using devpath_test::RoundTrip;

class StorageNodes : public SimFirmwareTest {};

const RoundTrip kAta[] = {
    {u"Ata(Secondary,Slave,3)", "03 01 08 00 01 01 03 00", u"Ata(Secondary,Slave,0x3)", u"Ata(0x3)"},
    {u"Ata(Primary,Master,0)", "03 01 08 00 00 00 00 00", u"Ata(Primary,Master,0x0)", u"Ata(0x0)"},
    {u"Ata(0,0,0)", "03 01 08 00 00 00 00 00", u"Ata(Primary,Master,0x0)", u"Ata(0x0)"},
    {u"Ata(,,)", "03 01 08 00 00 00 00 00", u"Ata(Primary,Master,0x0)", u"Ata(0x0)"},
    {u"Ata(1,1,0xFFFF)", "03 01 08 00 01 01 FF FF", u"Ata(Secondary,Slave,0xFFFF)", u"Ata(0xFFFF)"},
    {u"Ata(Primary,Slave,65537)", "03 01 08 00 00 01 01 00", u"Ata(Primary,Slave,0x1)", u"Ata(0x1)"},
    // Keywords are whole, case-sensitive texts; anything else is a number.
    {u"Ata(secondary, Slave,1)", "03 01 08 00 00 00 01 00", u"Ata(Primary,Master,0x1)", u"Ata(0x1)"},
    {u"Ata(Secondary2,Slaves,0)", "03 01 08 00 00 00 00 00", u"Ata(Primary,Master,0x0)", u"Ata(0x0)"},
    // Bytes other than 0 and 1 print as Primary and Master and read back as 0.
    {u"Ata(2,5,1)", "03 01 08 00 02 05 01 00", u"Ata(Primary,Master,0x1)", u"Ata(0x1)", false},
    {u"Ata(0x101,0x1FF,0)", "03 01 08 00 01 FF 00 00", u"Ata(Secondary,Master,0x0)", u"Ata(0x0)", false},
    // The display-only text read as Ata parameters is a channel number.
    {u"Ata(0x3)", "03 01 08 00 03 00 00 00", u"Ata(Primary,Master,0x0)", u"Ata(0x0)", false},
};

const RoundTrip kScsi[] = {
    {u"Scsi(1,0x10)", "03 02 08 00 01 00 10 00", u"Scsi(0x1,0x10)"},
    {u"Scsi(0x10000,0)", "03 02 08 00 00 00 00 00", u"Scsi(0x0,0x0)"},
    {u"Scsi(65535,0xFFFF)", "03 02 08 00 FF FF FF FF", u"Scsi(0xFFFF,0xFFFF)"},
    {u"Scsi()", "03 02 08 00 00 00 00 00", u"Scsi(0x0,0x0)"},
};

const RoundTrip kFibre[] = {
    {u"Fibre(0x0102030405060708,0x10)",
     "03 03 18 00  00 00 00 00  08 07 06 05 04 03 02 01  10 00 00 00 00 00 00 00",
     u"Fibre(0x102030405060708,0x10)"},
    // A 64-bit overflow reads as all ones.
    {u"Fibre(18446744073709551616,1)",
     "03 03 18 00  00 00 00 00  FF FF FF FF FF FF FF FF  01 00 00 00 00 00 00 00",
     u"Fibre(0xFFFFFFFFFFFFFFFF,0x1)"},
    {u"Fibre()", "03 03 18 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
     u"Fibre(0x0,0x0)"},
};

// Both values stored most significant byte first and printed byte by byte.
const RoundTrip kFibreEx[] = {
    {u"FibreEx(0x0102030405060708,0x10)",
     "03 15 18 00  00 00 00 00  01 02 03 04 05 06 07 08  00 00 00 00 00 00 00 10",
     u"FibreEx(0x0102030405060708,0x0000000000000010)"},
    {u"FibreEx(16,0xFEDCBA9876543210)",
     "03 15 18 00  00 00 00 00  00 00 00 00 00 00 00 10  FE DC BA 98 76 54 32 10",
     u"FibreEx(0x0000000000000010,0xFEDCBA9876543210)"},
    {u"FibreEx(0xABCDEF,99999999999999999999)",
     "03 15 18 00  00 00 00 00  00 00 00 00 00 AB CD EF  FF FF FF FF FF FF FF FF",
     u"FibreEx(0x0000000000ABCDEF,0xFFFFFFFFFFFFFFFF)"},
    {u"FibreEx()", "03 15 18 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
     u"FibreEx(0x0000000000000000,0x0000000000000000)"},
};

// The unique id is always hexadecimal and prints as sixteen digits.
const RoundTrip kI1394[] = {
    {u"I1394(1F)", "03 04 10 00  00 00 00 00  1F 00 00 00 00 00 00 00", u"I1394(000000000000001F)"},
    {u"I1394(1000)", "03 04 10 00  00 00 00 00  00 10 00 00 00 00 00 00", u"I1394(0000000000001000)"},
    {u"I1394(0x1000)", "03 04 10 00  00 00 00 00  00 10 00 00 00 00 00 00", u"I1394(0000000000001000)"},
    {u"I1394(fedcba9876543210)", "03 04 10 00  00 00 00 00  10 32 54 76 98 BA DC FE",
     u"I1394(FEDCBA9876543210)"},
    {u"I1394(10000000000000000)", "03 04 10 00  00 00 00 00  FF FF FF FF FF FF FF FF",
     u"I1394(FFFFFFFFFFFFFFFF)"},
    {u"I1394(xyz)", "03 04 10 00  00 00 00 00  00 00 00 00 00 00 00 00", u"I1394(0000000000000000)"},
};

const RoundTrip kI2o[] = {
    {u"I2O(0x12345678)", "03 06 08 00 78 56 34 12", u"I2O(0x12345678)"},
    {u"I2O(4294967297)", "03 06 08 00 01 00 00 00", u"I2O(0x1)"},
    {u"I2O()", "03 06 08 00 00 00 00 00", u"I2O(0x0)"},
};

const RoundTrip kInfiniband[] = {
    {u"Infiniband(0x1,12345678-9abc-DEF0-1234-56789abcdef0,0x10,32,0xFFFFFFFFFFFFFFFF)",
     "03 09 30 00  01 00 00 00  78 56 34 12 BC 9A F0 DE 12 34 56 78 9A BC DE F0"
     "  10 00 00 00 00 00 00 00  20 00 00 00 00 00 00 00  FF FF FF FF FF FF FF FF",
     u"Infiniband(0x1,12345678-9ABC-DEF0-1234-56789ABCDEF0,0x10,0x20,0xFFFFFFFFFFFFFFFF)"},
    // A port GID that is not a GUID text stays zero; the other fields are kept.
    {u"Infiniband(0x100000002,{12345678-9ABC-DEF0-1234-56789ABCDEF0},1,2,3)",
     "03 09 30 00  02 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
     "  01 00 00 00 00 00 00 00  02 00 00 00 00 00 00 00  03 00 00 00 00 00 00 00",
     u"Infiniband(0x2,00000000-0000-0000-0000-000000000000,0x1,0x2,0x3)"},
    {u"Infiniband()",
     "03 09 30 00  00 00 00 00  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
     "  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00  00 00 00 00 00 00 00 00",
     u"Infiniband(0x0,00000000-0000-0000-0000-000000000000,0x0,0x0,0x0)"},
};

// The first group of the EUI-64 text is stored at offset 15, the last at 8.
const RoundTrip kNvme[] = {
    {u"NVMe(1,00-11-22-33-44-55-66-77)", "03 17 10 00  01 00 00 00  77 66 55 44 33 22 11 00",
     u"NVMe(0x1,00-11-22-33-44-55-66-77)"},
    // Fewer than eight groups: the missing ones store 0.
    {u"NVMe(1,1-2)", "03 17 10 00  01 00 00 00  00 00 00 00 00 00 02 01",
     u"NVMe(0x1,01-02-00-00-00-00-00-00)"},
    {u"NVMe(0x10)", "03 17 10 00  10 00 00 00  00 00 00 00 00 00 00 00",
     u"NVMe(0x10,00-00-00-00-00-00-00-00)"},
    // More than eight: an eighth "-" and all after it are ignored.
    {u"NVMe(1,01-02-03-04-05-06-07-08-09-0A)", "03 17 10 00  01 00 00 00  08 07 06 05 04 03 02 01",
     u"NVMe(0x1,01-02-03-04-05-06-07-08)"},
    // Each group keeps its low 8 bits; "0x" is accepted; digits in either case;
    // a group without digits, or an empty one, stores 0; overflow all ones.
    {u"NVMe(2,123-0x4F-ab-Cd-e--zz-11111111111111111)", "03 17 10 00  02 00 00 00  FF 00 00 0E CD AB 4F 23",
     u"NVMe(0x2,23-4F-AB-CD-0E-00-00-FF)"},
    {u"NVMe(0x100000001,FF-FF-FF-FF-FF-FF-FF-FF)", "03 17 10 00  01 00 00 00  FF FF FF FF FF FF FF FF",
     u"NVMe(0x1,FF-FF-FF-FF-FF-FF-FF-FF)"},
};

const RoundTrip kUfs[] = {
    {u"UFS(1,2)", "03 19 06 00 01 02", u"UFS(0x1,0x2)"},
    {u"UFS(256,0x1FF)", "03 19 06 00 00 FF", u"UFS(0x0,0xFF)"},
};

const RoundTrip kSd[] = {
    {u"SD(3)", "03 1A 05 00 03", u"SD(0x3)"},
    {u"SD(0x100)", "03 1A 05 00 00", u"SD(0x0)"},
};

const RoundTrip kEmmc[] = {
    {u"eMMC(0x1)", "03 1D 05 00 01", u"eMMC(0x1)"},
    {u"eMMC(511)", "03 1D 05 00 FF", u"eMMC(0xFF)"},
};

// Baud rate and data bits print in decimal; 115200 is 00 C2 01, 9600 is 80 25.
const RoundTrip kUart[] = {
    {u"Uart(9600,8,Even,2)", "03 0E 13 00  00 00 00 00  80 25 00 00 00 00 00 00  08 02 03",
     u"Uart(9600,8,E,2)"},
    {u"Uart(DEFAULT,DEFAULT,N,1)", "03 0E 13 00  00 00 00 00  00 C2 01 00 00 00 00 00  08 01 01",
     u"Uart(115200,8,N,1)"},
    {u"Uart(1200,5,O,1.5)", "03 0E 13 00  00 00 00 00  B0 04 00 00 00 00 00 00  05 03 02",
     u"Uart(1200,5,O,1.5)"},
    {u"Uart(0x4B00,6,Mark,D)", "03 0E 13 00  00 00 00 00  00 4B 00 00 00 00 00 00  06 04 00",
     u"Uart(19200,6,M,D)"},
    // Stop bits "3" store 3, which is two stop bits.
    {u"Uart(57600,7,Space,3)", "03 0E 13 00  00 00 00 00  00 E1 00 00 00 00 00 00  07 05 03",
     u"Uart(57600,7,S,2)"},
    // Parity by its first character alone ("DEFAULT" is the default); stop
    // bits by the whole text ("1.50" is the number 1); lower case is a number.
    {u"Uart(9600,8,DEFAULT,1.50)", "03 0E 13 00  00 00 00 00  80 25 00 00 00 00 00 00  08 00 01",
     u"Uart(9600,8,D,1)"},
    {u"Uart(9600,8,n,d)", "03 0E 13 00  00 00 00 00  80 25 00 00 00 00 00 00  08 00 00", u"Uart(9600,8,D,D)"},
    {u"Uart(9600,0x108,1,0)", "03 0E 13 00  00 00 00 00  80 25 00 00 00 00 00 00  08 01 00",
     u"Uart(9600,8,N,D)"},
    {u"Uart(1,255,5,1)", "03 0E 13 00  00 00 00 00  01 00 00 00 00 00 00 00  FF 05 01", u"Uart(1,255,S,1)"},
    // Zero prints as DEFAULT, which reads back as 115200 and 8.
    {u"Uart(0,0,D,D)", "03 0E 13 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00",
     u"Uart(DEFAULT,DEFAULT,D,D)", nullptr, false},
    {u"Uart()", "03 0E 13 00  00 00 00 00  00 00 00 00 00 00 00 00  00 00 00", u"Uart(DEFAULT,DEFAULT,D,D)",
     nullptr, false},
    // Values outside the named ones print as "x", which reads back as 0.
    {u"Uart(9600,7,9,9)", "03 0E 13 00  00 00 00 00  80 25 00 00 00 00 00 00  07 09 09", u"Uart(9600,7,x,x)",
     nullptr, false},
    // The baud rate goes through the signed 64-bit directive: from 2^63 up it
    // prints negative, and the negative text reads back as 0.
    {u"Uart(9223372036854775807,8,N,1)", "03 0E 13 00  00 00 00 00  FF FF FF FF FF FF FF 7F  08 01 01",
     u"Uart(9223372036854775807,8,N,1)"},
    {u"Uart(9223372036854775808,8,N,1)", "03 0E 13 00  00 00 00 00  00 00 00 00 00 00 00 80  08 01 01",
     u"Uart(-9223372036854775808,8,N,1)", nullptr, false},
    {u"Uart(0xFFFFFFFFFFFFFFFF,8,N,1)", "03 0E 13 00  00 00 00 00  FF FF FF FF FF FF FF FF  08 01 01",
     u"Uart(-1,8,N,1)", nullptr, false},
};

const RoundTrip kUnit[] = {
    {u"Unit(5)", "03 11 05 00 05", u"Unit(0x5)"},
    {u"Unit(0x100)", "03 11 05 00 00", u"Unit(0x0)"},
};

// An empty port multiplier parameter means a device attached directly.
const RoundTrip kSata[] = {
    {u"Sata(0,,0)", "03 12 0A 00 00 00 FF FF 00 00", u"Sata(0x0,0xFFFF,0x0)"},
    {u"Sata()", "03 12 0A 00 00 00 FF FF 00 00", u"Sata(0x0,0xFFFF,0x0)"},
    {u"Sata(1,2,3)", "03 12 0A 00 01 00 02 00 03 00", u"Sata(0x1,0x2,0x3)"},
    // A blank is not empty: it reads as the number 0.
    {u"Sata(1, ,0)", "03 12 0A 00 01 00 00 00 00 00", u"Sata(0x1,0x0,0x0)"},
    {u"Sata(0x10001,0x0,65536)", "03 12 0A 00 01 00 00 00 00 00", u"Sata(0x1,0x0,0x0)"},
};

TEST_F(StorageNodes, AtaRoundTrips) {
  CheckRoundTrips(kAta);
}
TEST_F(StorageNodes, ScsiRoundTrips) {
  CheckRoundTrips(kScsi);
}
TEST_F(StorageNodes, FibreRoundTrips) {
  CheckRoundTrips(kFibre);
}
TEST_F(StorageNodes, FibreExRoundTrips) {
  CheckRoundTrips(kFibreEx);
}
TEST_F(StorageNodes, I1394RoundTrips) {
  CheckRoundTrips(kI1394);
}
TEST_F(StorageNodes, I2oRoundTrips) {
  CheckRoundTrips(kI2o);
}
TEST_F(StorageNodes, InfinibandRoundTrips) {
  CheckRoundTrips(kInfiniband);
}
TEST_F(StorageNodes, NvmeRoundTrips) {
  CheckRoundTrips(kNvme);
}
TEST_F(StorageNodes, UfsSdAndEmmcRoundTrip) {
  CheckRoundTrips(kUfs);
  CheckRoundTrips(kSd);
  CheckRoundTrips(kEmmc);
}
TEST_F(StorageNodes, UartRoundTrips) {
  CheckRoundTrips(kUart);
}
// The whole text goes in one piece only into room enough; a fresh
// accumulator grows as the four appends make it grow.
TEST_F(StorageNodes, UartGrowsAsItsFourAppends) {
  devpath_test::Bytes Node =
      devpath_test::HexBytes("03 0E 13 00  00 00 00 00  00 C2 01 00 00 00 00 00  08 01 01");
  EXPECT_EQ(devpath_test::SizeAfterPrinting(Node), devpath_test::SizeAfterAppends({12, 2, 2, 2}));
}
TEST_F(StorageNodes, UnitRoundTrips) {
  CheckRoundTrips(kUnit);
}
TEST_F(StorageNodes, SataRoundTrips) {
  CheckRoundTrips(kSata);
}

// Only DisplayOnly shortens the ATAPI text; AllowShortcuts changes nothing.
TEST_F(StorageNodes, OnlyDisplayOnlyShortensTheAtaText) {
  devpath_test::Bytes Node = devpath_test::HexBytes("03 01 08 00 01 00 07 00");
  EXPECT_EQ(Printable(PrintNode(Node, FALSE, TRUE)), "Ata(Secondary,Master,0x7)");
  EXPECT_EQ(Printable(PrintNode(Node, TRUE, FALSE)), "Ata(0x7)");
}

// Each printer row reads no more than its record, and the record is the size
// of its node.
TEST_F(StorageNodes, PrinterRowsCarryTheirRecordSizes) {
  const struct {
    UINT8 SubType;
    UINT16 Length;
  } Rows[] = {{0x01, 8}, {0x02, 8},  {0x03, 24}, {0x15, 24}, {0x17, 16}, {0x19, 6},  {0x1A, 5},
              {0x1D, 5}, {0x04, 16}, {0x11, 5},  {0x12, 10}, {0x06, 8},  {0x09, 48}, {0x0E, 19}};
  for (const auto &Row : Rows) {
    const NodePrinterRow *Printer = devpath_test::FindPrinterRow(MESSAGING_DEVICE_PATH, Row.SubType);
    ASSERT_NE(Printer, nullptr) << int(Row.SubType);
    EXPECT_EQ(Printer->MinimumLength, Row.Length) << int(Row.SubType);
  }
}

// Parameters beyond the scanners' limit of 1,000,000 code units read as 0;
// one at the limit is still read.
TEST_F(StorageNodes, OverlongNumbersReadAsZero) {
  std::u16string AtLimit = std::u16string(999999, u'0') + u"7";
  std::u16string PastLimit = u"0" + AtLimit;
  struct Case {
    std::u16string Text;
    const char *Node;
  };
  const Case Cases[] = {
      {u"Scsi(" + AtLimit + u",1)", "03 02 08 00 07 00 01 00"},
      {u"Scsi(" + PastLimit + u",1)", "03 02 08 00 00 00 01 00"},
      {u"Uart(" + PastLimit + u",8,N,1)", "03 0E 13 00  00 00 00 00  00 00 00 00 00 00 00 00  08 01 01"},
      {u"NVMe(1," + PastLimit + u"-" + AtLimit + u")", "03 17 10 00  01 00 00 00  00 00 00 00 00 00 07 00"},
      {u"I1394(" + PastLimit + u")", "03 04 10 00  00 00 00 00  00 00 00 00 00 00 00 00"},
  };
  for (const Case &Item : Cases) {
    std::optional<devpath_test::Bytes> Node = ParseNodeText(Item.Text);
    ASSERT_TRUE(Node.has_value());
    EXPECT_EQ(HexString(*Node), HexString(devpath_test::HexBytes(Item.Node)))
        << Printable(Item.Text.substr(0, 8));
  }
}

}  // namespace
