/*
 * Answers what a device path keyword means, which parameters it takes and what node it builds,
 * from a constant table of help texts. The node's type and sub-type are not written in the table:
 * DescribeKeyword finds the keyword's description and its parser row, runs that parser on the
 * description's example and reads both numbers from the resulting bytes. An example is therefore
 * input as well as help, and one that its parser turns down leaves the keyword without an answer.
 * Plain lookups only read the table and need no pool, while DescribeKeyword sets one up before it
 * parses. Descriptions are handed out as pointers or spans into the table, not as copies.
 */
#include "keywords.h"

#include <algorithm>
#include <string>

#include "devpath_core.h"

namespace devpath {

namespace {

// The limit comes from the node header, whose 16-bit length counts the header too: 65,535 - 4 =
// 65,531. Two digits make one byte, so the data 12AB in the Path example gives a node of 4 + 2 = 6
// bytes.
constexpr const char *kGenericData =
    "the bytes after the 4-byte header, as pairs of hexadecimal digits without 0x "
    "or separators; empty for none; at most 65,531 bytes";
// Used by the keywords that take the sub-type as a number, such as Path and Msg. For these the
// sub-type found in the example's node is only the example's choice, which is why DescribeKeyword
// can leave it out.
constexpr const char *kGenericSubType = "the node's sub-type, 0 to 0xFF";
// For the keywords that spell out the _HID as well, Acpi and AcpiEx; those that stand for one
// fixed _HID use kPnpShortcut.
constexpr const char *kUid = "the ACPI _UID, 0 to 0xFFFFFFFF";
// Shared by VenHw, VenMsg and VenMedia. Media, Fv, FvFile and RamDisk word their GUIDs themselves,
// since there the GUID names a protocol, a volume, a file or a disk type and not the owner of data
// that follows.
constexpr const char *kGuidName = "the vendor's GUID, which names the owner of the data";
// Unlike the data of the generic keywords, these bytes start after the vendor GUID and not right
// after the header: VenHw with the data 0102AB makes a node of 4 + 16 + 3 = 23 bytes.
constexpr const char *kVendorData = "vendor data, as pairs of hexadecimal digits; empty for none";
// The wildcard holds for the keywords that match by class, as in
// UsbMassStorage(0xFFFF,0xFFFF,0x6,0x50), which fits a device of any vendor. UsbWwid names one
// device by its serial number, so it has its own text without the wildcard; do not merge the two.
constexpr const char *kUsbVendor = "USB vendor id, 0 to 0xFFFF; empty or 0xFFFF matches any";
constexpr const char *kUsbProduct = "USB product id, 0 to 0xFFFF; empty or 0xFFFF matches any";
// Only for keywords that leave the subclass open. UsbDeviceFirmwareUpdate, UsbIrdaBridge and
// UsbTestAndMeasurement each fix class 0xFE and a subclass, so their rows go from the product
// straight to the protocol.
constexpr const char *kUsbSubClass = "device subclass code, 0 to 0xFF; empty or 0xFF matches any";
// The protocol stays a parameter in every USB class keyword, also in those that fix both class and
// subclass.
constexpr const char *kUsbProtocol = "device protocol code, 0 to 0xFF; empty or 0xFF matches any";
// The three unit texts differ by the width of the field in the node, so a row must take the one
// that fits its node: 0x100 is a valid unit for Scsi, which has 16 bits, but not for UFS, which
// has 8.
constexpr const char *kLun8 = "logical unit number, 0 to 0xFF";
constexpr const char *kLun16 = "logical unit number, 0 to 0xFFFF";
// FibreEx, SasEx and iSCSI have 64-bit units too but do not use this text, because theirs also
// says that the unit is printed as 16 hexadecimal digits.
constexpr const char *kLun64 = "logical unit number, 64 bits";
constexpr const char *kRamStart = "first byte of the RAM disk, a 64-bit address";
// The end is inclusive, so the size is end - start + 1: the VirtualDisk example, 0x7E000000 to
// 0x7E9FFFFF, covers 0xA00000 bytes, which is 10 MiB.
constexpr const char *kRamEnd = "last byte of the RAM disk, a 64-bit address";
// The text names the base because the instance is printed without 0x, between or after addresses
// that have it: the 2 that ends the PersistentVirtualCD example is decimal.
constexpr const char *kRamInstance = "disk instance, 0 to 0xFFFF, printed in decimal";
constexpr const char *kSasAddress = "SAS address, 64 bits";
constexpr const char *kSasPort = "relative target port, 0 to 0xFFFF";
// "The next three" means location, connection and bay, so a row that uses this text must list
// those three right after it, as SAS and SasEx do. The reserved field of SAS comes after them and
// is not among the skipped ones.
constexpr const char *kSasLink =
    "SAS or SATA; NoTopology for no topology information (the next three are then not read); or the whole "
    "16-bit topology word as a number";
constexpr const char *kSasLocation = "Internal or External (or 0, 1)";
constexpr const char *kSasConnection = "Direct or Expanded, through an expander (or 0 to 3)";
// Bays count from 1 because 0 is taken for "no bay"; 256 bays therefore end at 0x100 and not at
// 0xFF.
constexpr const char *kSasBay = "drive bay number, 1 to 0x100; 0 for no bay";
// For IPv4 and IPv6 only. The protocol of iSCSI has a text of its own, since there an empty
// parameter means TCP and any other word is stored as a reserved value.
constexpr const char *kIpProtocol = "transport protocol: TCP, UDP or its number, 0 to 0xFFFF";
constexpr const char *kBlock64Start = "first logical block of the partition, 64 bits";
// Partitions are given by start and size, where RAM disks and Offset take start and end. In the HD
// example, start 0x800 and size 0x100000, the last block is 0x800 + 0x100000 - 1 = 0x1007FF.
constexpr const char *kBlock64Size = "size of the partition in logical blocks, 64 bits";
// For keywords that stand for a fixed _HID and so have the _UID as their one parameter.
// PciRoot(0x0) is PNP0A03 with _UID 0, the same node that the AcpiPath example spells in bytes:
// D041030A is the EISA id, least significant byte first, and 00000000 the _UID.
constexpr const char *kPnpShortcut = "the ACPI _UID of the device, 0 to 0xFFFFFFFF";

// Numbers are decimal, or hexadecimal after 0x, unless a meaning says
// otherwise; the examples are in the printed form.
constexpr KeywordDescription kDescriptions[] = {
    {"Path",
     "any node, given by its type, sub-type and bytes",
     {{"type", "the node's type, 0 to 0xFF"}, {"sub-type", kGenericSubType}, {"data", kGenericData}},
     "Path(0x3,0x20,12AB)",
     nullptr},
    {"HardwarePath",
     "a hardware node (type 1), given by its sub-type and bytes",
     {{"sub-type", kGenericSubType}, {"data", kGenericData}},
     "HardwarePath(0x1,0300)",
     "Pci(0x0,0x3)"},
    {"Pci",
     "a PCI device function",
     {{"device", "PCI device number, 0 to 0xFF (0 to 0x1F on a bus)"},
      {"function", "PCI function number, 0 to 0xFF (0 to 7 on a device)"}},
     "Pci(0x1F,0x2)",
     nullptr},
    {"PcCard", "a PC Card function", {{"function", "function number, 0 to 0xFF"}}, "PcCard(0x1)", nullptr},
    {"MemoryMapped",
     "a range of memory-mapped addresses",
     {{"memory-type", "UEFI memory type number, 0 to 0xFFFFFFFF (0xB: memory-mapped I/O)"},
      {"start", "first address of the range, 64 bits"},
      {"end", "last address of the range, 64 bits"}},
     "MemoryMapped(0xB,0xFED00000,0xFED003FF)",
     nullptr},
    {"VenHw",
     "a vendor-defined hardware node",
     {{"guid", kGuidName}, {"data", kVendorData}},
     "VenHw(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,0102AB)",
     nullptr},
    {"Ctrl",
     "a controller of a device",
     {{"controller", "controller number, 0 to 0xFFFFFFFF"}},
     "Ctrl(0x1)",
     nullptr},
    {"BMC",
     "a baseboard management controller",
     {{"interface", "interface type, 0 to 0xFF"},
      {"base", "base address, 64 bits, always read as hexadecimal (0x or not)"}},
     "BMC(0x1,0xCA2)",
     nullptr},
    {"AcpiPath",
     "an ACPI node (type 2), given by its sub-type and bytes",
     {{"sub-type", kGenericSubType}, {"data", kGenericData}},
     "AcpiPath(0x1,D041030A00000000)",
     "PciRoot(0x0)"},
    {"Acpi",
     "an ACPI device by its _HID and _UID",
     {{"hid", "the _HID as EISA text: three letters and four hexadecimal digits (PNP0C09)"}, {"uid", kUid}},
     "Acpi(PNP0C09,0x2)",
     nullptr},
    {"PciRoot", "a PCI root bridge (ACPI PNP0A03)", {{"uid", kPnpShortcut}}, "PciRoot(0x0)", nullptr},
    {"PcieRoot",
     "a PCI Express root bridge (ACPI PNP0A08)",
     {{"uid", kPnpShortcut}},
     "PcieRoot(0x1)",
     nullptr},
    {"Floppy", "a floppy disk controller (ACPI PNP0604)", {{"uid", kPnpShortcut}}, "Floppy(0x1)", nullptr},
    {"Keyboard",
     "a PS/2 keyboard controller (ACPI PNP0301)",
     {{"uid", kPnpShortcut}},
     "Keyboard(0x0)",
     nullptr},
    {"Serial", "a 16550 serial port (ACPI PNP0501)", {{"uid", kPnpShortcut}}, "Serial(0x0)", nullptr},
    {"ParallelPort", "a parallel port (ACPI PNP0401)", {{"uid", kPnpShortcut}}, "ParallelPort(0x0)", nullptr},
    {"AcpiEx",
     "an ACPI device by its _HID, _CID and _UID, as numbers and as strings",
     {{"hid", "the _HID as EISA text (three letters, four hexadecimal digits)"},
      {"cid", "the _CID as EISA text"},
      {"uid", kUid},
      {"hidstr", "the _HID as a string, 8-bit characters; may be empty"},
      {"cidstr", "the _CID as a string; may be empty"},
      {"uidstr", "the _UID as a string; may be empty"}},
     "AcpiEx(HWP0002,PNP0A03,0x5,MyHid,MyCid,MyUid)",
     nullptr},
    {"AcpiExp",
     "an ACPI device by its _HID, _CID and a _UID string",
     {{"hid", "the _HID as EISA text"},
      {"cid", "the _CID as EISA text, or 0 for none"},
      {"uidstr", "the _UID as a string, 8-bit characters"}},
     "AcpiExp(PNP0A08,0,ECAM0)",
     nullptr},
    {"AcpiAdr",
     "a device by its ACPI _ADR values (a display output, say)",
     {{"adr", "one or more _ADR values, each 0 to 0xFFFFFFFF, separated by commas"}},
     "AcpiAdr(0x80010100,0x80010200)",
     nullptr},
    {"Msg",
     "a messaging node (type 3), given by its sub-type and bytes",
     {{"sub-type", kGenericSubType}, {"data", kGenericData}},
     "Msg(0x20,12AB)",
     "Path(0x3,0x20,12AB)"},
    {"Ata",
     "an ATA/ATAPI disk on an IDE channel",
     {{"channel", "Primary or Secondary (or 0, 1)"}, {"drive", "Master or Slave (or 0, 1)"}, {"lun", kLun16}},
     "Ata(Primary,Master,0x0)",
     nullptr},
    {"Scsi",
     "a SCSI device",
     {{"target", "target id, 0 to 0xFFFF"}, {"lun", kLun16}},
     "Scsi(0x0,0x0)",
     nullptr},
    {"Fibre",
     "a Fibre Channel device",
     {{"wwn", "world wide name, 64 bits"}, {"lun", kLun64}},
     "Fibre(0x50060E8005123456,0x0)",
     nullptr},
    {"FibreEx",
     "a Fibre Channel device, its name and unit stored most significant byte first",
     {{"wwn", "world wide name, 64 bits, printed as 16 hexadecimal digits"},
      {"lun", "logical unit number, 64 bits, printed as 16 hexadecimal digits"}},
     "FibreEx(0x50060E8005123456,0x0001000000000000)",
     nullptr},
    {"I1394",
     "an IEEE 1394 device",
     {{"guid", "the 1394 global unique id, 64 bits, always read as hexadecimal (0x or not)"}},
     "I1394(0001020304050607)",
     nullptr},
    {"USB",
     "a USB device by its port",
     {{"port", "parent hub's port number, 0 to 0xFF"}, {"interface", "interface number, 0 to 0xFF"}},
     "USB(0x2,0x0)",
     nullptr},
    {"I2O", "an I2O device", {{"tid", "target id, 0 to 0xFFFFFFFF"}}, "I2O(0x10)", nullptr},
    {"Infiniband",
     "an InfiniBand resource",
     {{"flags", "resource flags, 0 to 0xFFFFFFFF"},
      {"gid", "the port GID, as a GUID"},
      {"service", "IOC GUID or service id, 64 bits"},
      {"target-port", "target port id, 64 bits"},
      {"device", "device id, 64 bits"}},
     "Infiniband(0x1,FE800000-0000-0000-0002-C90300A1B2C3,0x0,0x0,0x0)",
     nullptr},
    {"VenMsg",
     "a vendor-defined messaging node",
     {{"guid", kGuidName}, {"data", kVendorData}},
     "VenMsg(12345678-9ABC-DEF0-1234-56789ABCDEF0,00FF)",
     nullptr},
    {"VenPcAnsi", "a PC-ANSI terminal (a messaging vendor node)", {}, "VenPcAnsi()", nullptr},
    {"VenVt100", "a VT-100 terminal (a messaging vendor node)", {}, "VenVt100()", nullptr},
    {"VenVt100Plus", "a VT-100+ terminal (a messaging vendor node)", {}, "VenVt100Plus()", nullptr},
    {"VenUtf8", "a VT-UTF8 terminal (a messaging vendor node)", {}, "VenUtf8()", nullptr},
    {"UartFlowCtrl",
     "the flow control of a UART (a messaging vendor node)",
     {{"flow", "None, Hardware or XonXoff; any other text is None"}},
     "UartFlowCtrl(Hardware)",
     nullptr},
    {"SAS",
     "a Serial Attached SCSI device (a messaging vendor node)",
     {{"address", kSasAddress},
      {"lun", kLun64},
      {"port", kSasPort},
      {"link", kSasLink},
      {"location", kSasLocation},
      {"connection", kSasConnection},
      {"bay", kSasBay},
      {"reserved", "reserved field, 0 to 0xFFFFFFFF"}},
     "SAS(0x5000C500ABCDEF01,0x0,0x2,SATA,Internal,Direct,0x5,0x7)",
     nullptr},
    {"SasEx",
     "a Serial Attached SCSI device, its address and unit stored most significant byte first",
     {{"address", "SAS address, 64 bits, printed as 16 hexadecimal digits"},
      {"lun", "logical unit number, 64 bits, printed as 16 hexadecimal digits"},
      {"port", kSasPort},
      {"link", kSasLink},
      {"location", kSasLocation},
      {"connection", kSasConnection},
      {"bay", kSasBay}},
     "SasEx(0x5000C500ABCDEF01,0x0000000000000001,0x2,SATA,Internal,Direct,0x5)",
     nullptr},
    {"NVMe",
     "an NVM Express namespace",
     {{"namespace", "namespace id, 0 to 0xFFFFFFFF"},
      {"eui64", "the namespace's EUI-64: eight hexadecimal bytes joined by '-'"}},
     "NVMe(0x1,00-25-38-5B-71-B2-3C-4D)",
     nullptr},
    {"UFS",
     "a Universal Flash Storage unit",
     {{"target", "target id, 0 to 0xFF"}, {"lun", kLun8}},
     "UFS(0x0,0x3)",
     nullptr},
    {"SD", "an SD card slot", {{"slot", "slot number, 0 to 0xFF"}}, "SD(0x0)", nullptr},
    {"eMMC", "an eMMC device slot", {{"slot", "slot number, 0 to 0xFF"}}, "eMMC(0x0)", nullptr},
    {"DebugPort", "a debug port (a messaging vendor node)", {}, "DebugPort()", nullptr},
    {"MAC",
     "a network interface by its hardware address",
     {{"address",
       "the address as hexadecimal digits without separators: 12 (6 bytes) for interface type 0 or 1, "
       "otherwise 64 (32 bytes)"},
      {"type", "interface type, 0 to 0xFF"}},
     "MAC(001122334455,0x1)",
     nullptr},
    {"IPv4",
     "an IPv4 connection",
     {{"remote", "remote address, dotted decimal"},
      {"protocol", kIpProtocol},
      {"origin", "Static, or DHCP (any other text)"},
      {"local", "local address"},
      {"gateway", "gateway address; kept only with a subnet mask"},
      {"mask", "subnet mask; kept only with a gateway"}},
     "IPv4(192.168.10.1,TCP,Static,192.168.10.20,192.168.10.254,255.255.255.0)",
     nullptr},
    {"IPv6",
     "an IPv6 connection",
     {{"remote", "remote address"},
      {"protocol", kIpProtocol},
      {"origin", "Static, StatelessAutoConfigure or StatefulAutoConfigure (any other text)"},
      {"local", "local address"},
      {"prefix", "prefix length, 0 to 0xFF; kept only with a gateway"},
      {"gateway", "gateway address; kept only with a prefix length"}},
     "IPv6(FD00:0000:0000:0000:0000:0000:0000:0001,UDP,Static,FD00:0000:0000:0000:0000:0000:0000:0020,0x40,"
     "FD00:0000:0000:0000:0000:0000:0000:00FE)",
     nullptr},
    {"Uart",
     "the settings of a serial line",
     {{"baud", "baud rate, 64 bits, printed in decimal; DEFAULT is 115200"},
      {"data-bits", "data bits, 0 to 0xFF, printed in decimal; DEFAULT is 8"},
      {"parity", "D (default), N (none), E (even), O (odd), M (mark) or S (space)"},
      {"stop-bits", "D (default), 1, 1.5 or 2"}},
     "Uart(115200,8,N,1)",
     nullptr},
    {"UsbClass",
     "a USB device by its class codes",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"class", "device class code, 0 to 0xFF; empty or 0xFF matches any"},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbClass(0x1234,0x5678,0xFF,0x0,0x0)",
     nullptr},
    {"UsbAudio",
     "a USB audio device (class 0x01)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbAudio(0x46D,0x825,0x1,0x0)",
     nullptr},
    {"UsbCDCControl",
     "a USB communications control device (class 0x02)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbCDCControl(0x1234,0x5678,0x2,0x1)",
     nullptr},
    {"UsbHID",
     "a USB human interface device (class 0x03)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbHID(0x46D,0xC077,0x1,0x2)",
     nullptr},
    {"UsbImage",
     "a USB imaging device (class 0x06)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbImage(0x4A9,0x1234,0x1,0x1)",
     nullptr},
    {"UsbPrinter",
     "a USB printer (class 0x07)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbPrinter(0x3F0,0x1234,0x1,0x2)",
     nullptr},
    {"UsbMassStorage",
     "a USB mass-storage device (class 0x08)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbMassStorage(0xFFFF,0xFFFF,0x6,0x50)",
     nullptr},
    {"UsbHub",
     "a USB hub (class 0x09)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbHub(0x5E3,0x610,0x0,0x1)",
     nullptr},
    {"UsbCDCData",
     "a USB communications data device (class 0x0A)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbCDCData(0x1234,0x5678,0x0,0x0)",
     nullptr},
    {"UsbSmartCard",
     "a USB smart-card reader (class 0x0B)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbSmartCard(0x76B,0x3021,0x0,0x0)",
     nullptr},
    {"UsbVideo",
     "a USB video device (class 0x0E)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbVideo(0x46D,0x825,0x1,0x0)",
     nullptr},
    {"UsbDiagnostic",
     "a USB diagnostic device (class 0xDC)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbDiagnostic(0x1234,0x1,0x1,0x0)",
     nullptr},
    {"UsbWireless",
     "a USB wireless controller (class 0xE0)",
     {{"vendor", kUsbVendor},
      {"product", kUsbProduct},
      {"subclass", kUsbSubClass},
      {"protocol", kUsbProtocol}},
     "UsbWireless(0x8087,0x29,0x1,0x1)",
     nullptr},
    {"UsbDeviceFirmwareUpdate",
     "a USB device in firmware-update mode (class 0xFE, subclass 0x01)",
     {{"vendor", kUsbVendor}, {"product", kUsbProduct}, {"protocol", kUsbProtocol}},
     "UsbDeviceFirmwareUpdate(0x483,0xDF11,0x0)",
     nullptr},
    {"UsbIrdaBridge",
     "a USB IrDA bridge (class 0xFE, subclass 0x02)",
     {{"vendor", kUsbVendor}, {"product", kUsbProduct}, {"protocol", kUsbProtocol}},
     "UsbIrdaBridge(0x1234,0x5678,0x0)",
     nullptr},
    {"UsbTestAndMeasurement",
     "a USB test and measurement device (class 0xFE, subclass 0x03)",
     {{"vendor", kUsbVendor}, {"product", kUsbProduct}, {"protocol", kUsbProtocol}},
     "UsbTestAndMeasurement(0x957,0x1234,0x1)",
     nullptr},
    {"UsbWwid",
     "a USB device by its serial number",
     {{"vendor", "USB vendor id, 0 to 0xFFFF"},
      {"product", "USB product id, 0 to 0xFFFF"},
      {"interface", "interface number, 0 to 0xFFFF"},
      {"serial", "the serial number, in double quotes (the quotes are not stored)"}},
     "UsbWwid(0x781,0x5581,0x0,\"4C530001230517109204\")",
     nullptr},
    {"Unit", "a logical unit of a device", {{"lun", kLun8}}, "Unit(0x0)", nullptr},
    {"iSCSI",
     "an iSCSI target",
     {{"name", "target name, 8-bit characters"},
      {"tag", "target portal group tag, 0 to 0xFFFF"},
      {"lun", "logical unit number, 64 bits, printed as 16 hexadecimal digits"},
      {"header-digest", "None or CRC32C"},
      {"data-digest", "None or CRC32C"},
      {"authentication", "None, CHAP_UNI (one-way CHAP) or CHAP_BI (mutual CHAP, any other text)"},
      {"protocol", "TCP, or empty for TCP; any other text stores 1, a reserved value"}},
     "iSCSI(iqn.2024-01.com.example:storage.disk2,0x1,0x0000000000000001,CRC32C,CRC32C,CHAP_UNI,TCP)",
     nullptr},
    {"Vlan", "a virtual LAN", {{"id", "VLAN id, 0 to 65535, printed in decimal"}}, "Vlan(100)", nullptr},
    {"Dns",
     "the DNS servers of a network boot",
     {{"servers", "one or more server addresses, all IPv4 or all IPv6, separated by commas"}},
     "Dns(192.168.10.1,8.8.8.8)",
     nullptr},
    {"Uri",
     "a URI to boot from (HTTP boot)",
     {{"uri", "the URI, 8-bit characters, at most 65,531"}},
     "Uri(http://192.168.1.1/boot/bootx64.efi)",
     nullptr},
    {"Bluetooth",
     "a Bluetooth device",
     {{"address", "device address, 12 hexadecimal digits"}},
     "Bluetooth(0123456789AB)",
     nullptr},
    {"Wi-Fi",
     "a Wi-Fi network",
     {{"ssid", "the network's SSID, at most 32 8-bit characters"}},
     "Wi-Fi(HomeNet)",
     nullptr},
    {"BluetoothLE",
     "a Bluetooth Low Energy device",
     {{"address", "device address, 12 hexadecimal digits"}, {"type", "address type, 0 to 0xFF"}},
     "BluetoothLE(C0FFEE123456,0x01)",
     nullptr},
    {"MediaPath",
     "a media node (type 4), given by its sub-type and bytes",
     {{"sub-type", kGenericSubType}, {"data", kGenericData}},
     "MediaPath(0x20,00)",
     "Path(0x4,0x20,00)"},
    {"HD",
     "a partition of a hard disk",
     {{"partition", "partition number, 0 to 0xFFFFFFFF, printed in decimal"},
      {"type", "MBR, GPT, or a signature type number, 0 to 0xFF (no signature)"},
      {"signature", "with MBR the disk signature, 32 bits; with GPT the partition's GUID; else not read"},
      {"start", kBlock64Start},
      {"size", kBlock64Size}},
     "HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55,0x800,0x100000)",
     nullptr},
    {"CDROM",
     "a boot entry of a CD-ROM (El Torito)",
     {{"entry", "boot entry number, 0 to 0xFFFFFFFF"}, {"start", kBlock64Start}, {"size", kBlock64Size}},
     "CDROM(0x1,0x1A4,0x2D00)",
     nullptr},
    {"VenMedia",
     "a vendor-defined media node",
     {{"guid", kGuidName}, {"data", kVendorData}},
     "VenMedia(8BE4DF61-93CA-11D2-AA0D-00E098032B8C,DEADBEEF)",
     nullptr},
    {"Media",
     "a media protocol",
     {{"guid", "the protocol's GUID"}},
     "Media(1D4C8E72-9A3B-4F05-B6E1-7C2D59A0F3E8)",
     nullptr},
    {"Fv",
     "a firmware volume",
     {{"guid", "the volume's name GUID"}},
     "Fv(8F3B1C2A-5D47-4E19-A6B0-2C9E7D415F83)",
     nullptr},
    {"FvFile",
     "a file in a firmware volume",
     {{"guid", "the file's name GUID"}},
     "FvFile(3E6D9A10-B42C-4F7E-9D15-60A8C3F2E4B7)",
     nullptr},
    {"Offset",
     "a range of bytes of the device before it",
     {{"start", "first byte offset of the range, 64 bits"},
      {"end", "last byte offset of the range, 64 bits"}},
     "Offset(0x0,0xFFFF)",
     nullptr},
    {"RamDisk",
     "a RAM disk of any type",
     {{"start", kRamStart},
      {"end", kRamEnd},
      {"instance", kRamInstance},
      {"type", "the disk type GUID (the four shortcut keywords name theirs)"}},
     "RamDisk(0x100000000,0x10FFFFFFF,1,12345678-9ABC-DEF0-1234-56789ABCDEF0)",
     nullptr},
    {"VirtualDisk",
     "a RAM disk holding a virtual disk",
     {{"start", kRamStart}, {"end", kRamEnd}, {"instance", kRamInstance}},
     "VirtualDisk(0x7E000000,0x7E9FFFFF,0)",
     nullptr},
    {"VirtualCD",
     "a RAM disk holding a virtual CD",
     {{"start", kRamStart}, {"end", kRamEnd}, {"instance", kRamInstance}},
     "VirtualCD(0x7E000000,0x7E9FFFFF,0)",
     nullptr},
    {"PersistentVirtualDisk",
     "a RAM disk holding a persistent virtual disk",
     {{"start", kRamStart}, {"end", kRamEnd}, {"instance", kRamInstance}},
     "PersistentVirtualDisk(0x80000000,0x8FFFFFFF,1)",
     nullptr},
    {"PersistentVirtualCD",
     "a RAM disk holding a persistent virtual CD",
     {{"start", kRamStart}, {"end", kRamEnd}, {"instance", kRamInstance}},
     "PersistentVirtualCD(0x90000000,0x9FFFFFFF,2)",
     nullptr},
    {"BbsPath",
     "a BBS node (legacy BIOS boot device, type 5), given by its sub-type and bytes",
     {{"sub-type", kGenericSubType}, {"data", kGenericData}},
     "BbsPath(0x1,0200000041424300)",
     "BBS(HD,ABC,0x0)"},
    {"BBS",
     "a legacy BIOS boot device",
     {{"type", "device type: Floppy, HD, CDROM, PCMCIA, USB, Network, or a number, 0 to 0xFFFF"},
      {"description", "its description, 8-bit characters"},
      {"status", "status flag, 0 to 0xFFFF"}},
     "BBS(HD,SATA Disk 0,0x0)",
     nullptr},
    {"Sata",
     "a SATA disk",
     {{"port", "HBA port number, 0 to 0xFFFF"},
      {"multiplier", "port multiplier port number, 0 to 0xFFFF; empty or 0xFFFF: attached directly"},
      {"lun", kLun16}},
     "Sata(0x0,0xFFFF,0x0)",
     nullptr},
};

// The one keyword whose node type is a parameter too.
constexpr std::string_view kAnyTypeKeyword = "Path";

// Tells whether a keyword settles the node's type but leaves the sub-type to a parameter, by
// looking it up in the core's table of type names. Taking the answer from that table keeps a
// second list of such keywords out of this code.
bool NamesTypeOnly(std::u16string_view Keyword) {
  // The table carries no count; a row with a null keyword ends it, and that row must not reach the
  // comparison below.
  for (const NodeTypeNameRow *Row = NodeTypeNameTable; Row->Keyword != nullptr; Row++) {
    // Compares the text and not the pointers, since the view's left side is a string from the
    // caller. Case counts.
    if (Keyword == Row->Keyword) {
      return true;
    }
  }
  return false;
}

// The example's node: its parameter text handed to the keyword's parser.
std::optional<Bytes> ExampleNode(const NodeParserRow &Row, std::string_view Example) {
  // The first parenthesis opens the parameters, so later ones stay part of the text. What stands
  // before it is not compared with the row: the caller has to pass the row and the example of the
  // same keyword.
  size_t Open = Example.find('(');
  // Besides turning down a malformed example, this keeps the length below from wrapping: with a
  // "(" found and a ")" at the very end, the size is at least Open + 2.
  if (Open == std::string_view::npos || !Example.ends_with(')')) {
    return std::nullopt;
  }
  // Drops the keyword and both parentheses. For Pci(0x1F,0x2), 13 characters with Open at 3, it
  // takes 13 - 3 - 2 = 8 characters from index 4, "0x1F,0x2". For VenUtf8() the count is 9 - 7 - 2
  // = 0, and the parser gets an empty text, which is right for a keyword without parameters.
  Result<std::u16string> Parameters = Utf8ToUtf16(Example.substr(Open + 1, Example.size() - Open - 2));
  if (!Parameters.Ok()) {
    return std::nullopt;
  }
  // Gives nullopt when the parser returns no node, so the caller sees one kind of failure for a
  // bad example, a failed conversion and a refused parse.
  return ParseNodeWith(Row.Parser, Parameters.Value);
}

}  // namespace

// The parameters sit in an array of fixed size, and the first slot without a name ends the ones in
// use. The span points into this description and must not outlive it, which matters only for a
// copy, as the table's own rows live as long as the program.
std::span<const KeywordParameter> KeywordDescription::Given() const {
  // When every slot is in use the search ends at the end of the array, so a full row needs no
  // closing slot. A row with {} has its first slot unnamed and gives an empty span. A nameless
  // slot in the middle would hide the parameters after it.
  auto End = std::find_if(std::begin(Parameters), std::end(Parameters),
                          [](const KeywordParameter &Each) { return Each.Name == nullptr; });
  return {std::begin(Parameters), End};
}

// Gives the rows in the order they are written: Path first, then for each node type its generic
// keyword followed by the specific ones, and Sata at the very end, away from the other messaging
// keywords. Code that wants them grouped by type cannot rely on position alone.
std::span<const KeywordDescription> KeywordDescriptions() {
  return kDescriptions;
}

// Looks a keyword up by its exact spelling, case included, so "pci" finds nothing where "Pci"
// does. The result is null for an unknown keyword, and also for File, which has no row in the
// table; otherwise it points to constant data that the caller neither frees nor changes.
const KeywordDescription *FindKeywordDescription(std::string_view Keyword) {
  // Walks the rows by reference, which the return below depends on: with a copy in the loop, the
  // address handed out would die with it.
  for (const KeywordDescription &Each : kDescriptions) {
    if (Keyword == Each.Keyword) {
      return &Each;
    }
  }
  return nullptr;
}

// Joins the two sources on a keyword, the description here and the parser row of the core, and
// needs both: nullopt means that either is lacking or that the example gave no usable node. The
// example is parsed anew on each call, and the answer owns the bytes while its description still
// points into the table.
std::optional<KeywordNode> DescribeKeyword(std::string_view Keyword) {
  // Comes first because the parser run further down takes its node from the pool.
  EnsurePool();
  const KeywordDescription *Description = FindKeywordDescription(Keyword);
  Result<std::u16string> Wide = Utf8ToUtf16(Keyword);
  // A keyword that is not valid UTF-8 has no wide form to search with; it gets a null row and
  // leaves by the same way as an unknown one.
  const NodeParserRow *Row = Wide.Ok() ? FindParserRow(Wide.Value) : nullptr;
  // Past this check the wide keyword is known to be good, since a row is found only after a
  // successful conversion; the later use of Wide.Value rests on that.
  if (Description == nullptr || Row == nullptr) {
    return std::nullopt;
  }
  std::optional<Bytes> Node = ExampleNode(*Row, Description->Example);
  // A node has at least its 4-byte header: type, sub-type and a two-byte length. The check also
  // covers the two indexed reads below. Exactly 4 bytes is accepted, as a node may carry no data.
  if (!Node || Node->size() < 4) {
    return std::nullopt;
  }
  // Type and sub-type are read from the same bytes that the last initializer moves away. This
  // works because a braced list is evaluated from left to right; with the members reordered, or
  // with a call in parentheses, the reads could find an emptied vector.
  KeywordNode Out{Description, (*Node)[0], (*Node)[1], std::move(*Node)};
  // Clears a sub-type that belongs to the example and not to the keyword: Msg(0x20,12AB) has 0x20
  // only because the example says so, while the 0x1 of Pci holds for each Pci node. Path is tested
  // by name, so the result does not depend on whether the type table lists it.
  if (NamesTypeOnly(Wide.Value) || Keyword == kAnyTypeKeyword) {
    Out.SubType.reset();
  }
  // For Path the type is a parameter as well: the 3 in Path(0x3,0x20,12AB) says nothing about the
  // keyword. Both numbers end up empty, yet the example's bytes stay in the answer with their real
  // header.
  if (Keyword == kAnyTypeKeyword) {
    Out.Type.reset();
  }
  return Out;
}

// Names a type in words for a reader, in step with the type numbers that the generic keywords'
// descriptions mention. The strings are literals, so the caller may keep the pointer.
const char *NodeTypeName(uint8_t Type) {
  switch (Type) {
    case 1:
      return "hardware";
    case 2:
      return "ACPI";
    case 3:
      return "messaging";
    case 4:
      return "media";
    case 5:
      return "BBS";
    // The end type stands apart from the numbered kinds: it marks where a path or one of its
    // instances stops and describes no device. No keyword in the table above is described as
    // building it.
    case 0x7F:
      return "end of path";
    // Any other number, 0 and 6 included, has no name here; the caller must test for null before
    // it puts the result into a text.
    default:
      return nullptr;
  }
}

}  // namespace devpath
