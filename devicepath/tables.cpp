/*
 * Binds text and nodes to the code that handles them, as constant data with no logic of its own. A
 * keyword selects a parser that returns a node, a node's type and sub-type select a printer, and
 * NodeTypeNameTable gives the word for a type alone. The parser and printer tables do not mirror
 * each other row by row: the one messaging vendor row prints forms that eight parser rows read,
 * among them VenMsg, VenPcAnsi, SAS and DebugPort. A keyword changed here must also change in the
 * printer that writes it.
 */
#include "devicepath/tables.h"

// One include per family header; each family's rows stand in their fixed
// places below.
#include "devicepath/layout/acpi.h"
#include "devicepath/layout/bbs.h"
#include "devicepath/layout/generic.h"
#include "devicepath/layout/hardware.h"
#include "devicepath/layout/media.h"
#include "devicepath/layout/network.h"
#include "devicepath/layout/sas.h"
#include "devicepath/layout/vendor.h"
#include "devicepath/layout/wireless.h"

// Some keywords begin with another one, so a lookup must compare the whole word: a prefix test on
// AcpiExp would stop at the row for Acpi, and one on FvFile at Fv. The header declares the array
// without a bound, so other files can find its end only by the null row. That extern declaration
// also gives this constexpr array external linkage; without it the name would be private to this
// file.
constexpr NodeParserRow NodeParserTable[] = {
    {u"Path", ParsePathNode},
    {u"HardwarePath", ParseHardwarePathNode},
    {u"Pci", ParsePciNode},
    {u"PcCard", ParsePcCardNode},
    {u"MemoryMapped", ParseMemoryMappedNode},
    {u"VenHw", ParseVenHwNode},
    {u"Ctrl", ParseControllerNode},
    {u"BMC", ParseBmcNode},
    {u"AcpiPath", ParseAcpiPathNode},
    {u"Acpi", ParseAcpiNode},
    {u"PciRoot", ParsePciRootNode},
    {u"PcieRoot", ParsePcieRootNode},
    {u"Floppy", ParseFloppyNode},
    {u"Keyboard", ParseKeyboardNode},
    {u"Serial", ParseSerialNode},
    {u"ParallelPort", ParseParallelPortNode},
    {u"AcpiEx", ParseAcpiExNode},
    {u"AcpiExp", ParseAcpiExpNode},
    {u"AcpiAdr", ParseAcpiAdrNode},
    {u"Msg", ParseMsgNode},
    {u"VenMsg", ParseVenMsgNode},
    {u"VenPcAnsi", ParseVenPcAnsiNode},
    {u"VenVt100", ParseVenVt100Node},
    {u"VenVt100Plus", ParseVenVt100PlusNode},
    {u"VenUtf8", ParseVenUtf8Node},
    {u"UartFlowCtrl", ParseUartFlowCtrlNode},
    {u"SAS", ParseSasNode},
    {u"SasEx", ParseSasExNode},
    {u"DebugPort", ParseDebugPortNode},
    {u"MAC", ParseMacNode},
    {u"IPv4", ParseIpv4Node},
    {u"IPv6", ParseIpv6Node},
    {u"iSCSI", ParseIscsiNode},
    {u"Vlan", ParseVlanNode},
    {u"Dns", ParseDnsNode},
    {u"Uri", ParseUriNode},
    {u"Bluetooth", ParseBluetoothNode},
    {u"Wi-Fi", ParseWifiNode},
    {u"BluetoothLE", ParseBluetoothLeNode},
    {u"MediaPath", ParseMediaPathNode},
    {u"HD", ParseHardDriveNode},
    {u"CDROM", ParseCdromNode},
    {u"VenMedia", ParseVenMediaNode},
    {u"Media", ParseMediaNode},
    {u"Fv", ParseFvNode},
    {u"FvFile", ParseFvFileNode},
    {u"Offset", ParseOffsetNode},
    {u"RamDisk", ParseRamDiskNode},
    {u"VirtualDisk", ParseVirtualDiskNode},
    {u"VirtualCD", ParseVirtualCdNode},
    {u"PersistentVirtualDisk", ParsePersistentVirtualDiskNode},
    {u"PersistentVirtualCD", ParsePersistentVirtualCdNode},
    {u"BbsPath", ParseBbsPathNode},
    {u"BBS", ParseBbsNode},
    {nullptr, nullptr},
};

// The five words are also keywords in NodeParserTable, so text written under one of them finds a
// parser; renaming one side alone breaks that. The end-of-path type has no row, so a search for it
// runs to the null keyword, which must be tested before use.
constexpr NodeTypeNameRow NodeTypeNameTable[] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"}, {ACPI_DEVICE_PATH, u"AcpiPath"}, {MESSAGING_DEVICE_PATH, u"Msg"},
    {MEDIA_DEVICE_PATH, u"MediaPath"},       {BBS_DEVICE_PATH, u"BbsPath"},   {0, nullptr},
};

// MinimumLength protects more than the fixed fields: the vendor, iSCSI and URI printers subtract
// their header size from the node's length without a test, and a node one byte short would wrap to
// a huge unsigned count. The vendor rows promise only the header and GUID, so the vendor printer
// checks the longer SAS and flow-control lengths itself. A node of type 0 and sub-type 0 equals
// the closing row in both codes, so a search has to test Printer for null before calling it.
constexpr NodePrinterRow NodePrinterTable[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, PrintPciNode, sizeof(PCI_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_PCCARD_DP, PrintPcCardNode, sizeof(PCCARD_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, PrintMemoryMappedNode, sizeof(MEMMAP_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_VENDOR_DP, PrintVendorNode, sizeof(VENDOR_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, PrintControllerNode, sizeof(CONTROLLER_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_BMC_DP, PrintBmcNode, sizeof(BMC_DEVICE_PATH)},
    {ACPI_DEVICE_PATH, ACPI_DP, PrintAcpiNode, sizeof(ACPI_HID_DEVICE_PATH)},
    {ACPI_DEVICE_PATH, ACPI_EXTENDED_DP, PrintAcpiExtendedNode, AcpiExtendedMinimumLength},
    {ACPI_DEVICE_PATH, ACPI_ADR_DP, PrintAcpiAdrNode, sizeof(ACPI_ADR_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_SASEX_DP, PrintSasExNode, sizeof(SASEX_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, PrintMacNode, sizeof(MAC_ADDR_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, PrintIpv4Node, Ipv4ShortNodeLength},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, PrintIpv6Node, Ipv6ShortNodeLength},
    {MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, PrintVendorNode, sizeof(VENDOR_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, PrintIscsiNode, sizeof(ISCSI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_VLAN_DP, PrintVlanNode, sizeof(VLAN_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_DNS_DP, PrintDnsNode, sizeof(DNS_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_URI_DP, PrintUriNode, sizeof(URI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP, PrintBluetoothNode, sizeof(BLUETOOTH_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_WIFI_DP, PrintWifiNode, sizeof(WIFI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP, PrintBluetoothLeNode, sizeof(BLUETOOTH_LE_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, PrintHardDriveNode, sizeof(HARDDRIVE_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_CDROM_DP, PrintCdromNode, sizeof(CDROM_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP, PrintVendorNode, sizeof(VENDOR_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_PROTOCOL_DP, PrintMediaProtocolNode, sizeof(MEDIA_PROTOCOL_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, PrintFilePathNode, sizeof(FILEPATH_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, PrintFvNode, sizeof(MEDIA_FW_VOL_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_FILE_DP, PrintFvFileNode, sizeof(MEDIA_FW_VOL_FILEPATH_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_RELATIVE_OFFSET_RANGE_DP, PrintOffsetNode,
     sizeof(MEDIA_RELATIVE_OFFSET_RANGE_DEVICE_PATH)},
    {MEDIA_DEVICE_PATH, MEDIA_RAM_DISK_DP, PrintRamDiskNode, sizeof(MEDIA_RAM_DISK_DEVICE_PATH)},
    {BBS_DEVICE_PATH, BBS_BBS_DP, PrintBbsNode, sizeof(BBS_BBS_DEVICE_PATH)},
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, PrintEndInstanceNode, MinimumNodeLength},
    {0, 0, nullptr, 0},
};
