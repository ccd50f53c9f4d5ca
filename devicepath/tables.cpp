#include "devicepath/tables.h"

// One include per family header; each family's rows stand in their fixed
// places below.
#include "devicepath/layout/generic.h"
#include "devicepath/layout/hardware.h"
#include "devicepath/layout/network.h"
#include "devicepath/layout/wireless.h"

constexpr NodeParserRow NodeParserTable[] = {
    {u"Path", ParsePathNode},
    {u"HardwarePath", ParseHardwarePathNode},
    {u"Pci", ParsePciNode},
    {u"PcCard", ParsePcCardNode},
    {u"MemoryMapped", ParseMemoryMappedNode},
    {u"Ctrl", ParseControllerNode},
    {u"BMC", ParseBmcNode},
    {u"AcpiPath", ParseAcpiPathNode},
    {u"Msg", ParseMsgNode},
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
    {u"BbsPath", ParseBbsPathNode},
    {nullptr, nullptr},
};

constexpr NodeTypeNameRow NodeTypeNameTable[] = {
    {HARDWARE_DEVICE_PATH, u"HardwarePath"}, {ACPI_DEVICE_PATH, u"AcpiPath"}, {MESSAGING_DEVICE_PATH, u"Msg"},
    {MEDIA_DEVICE_PATH, u"MediaPath"},       {BBS_DEVICE_PATH, u"BbsPath"},   {0, nullptr},
};

constexpr NodePrinterRow NodePrinterTable[] = {
    {HARDWARE_DEVICE_PATH, HW_PCI_DP, PrintPciNode, sizeof(PCI_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_PCCARD_DP, PrintPcCardNode, sizeof(PCCARD_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, PrintMemoryMappedNode, sizeof(MEMMAP_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP, PrintControllerNode, sizeof(CONTROLLER_DEVICE_PATH)},
    {HARDWARE_DEVICE_PATH, HW_BMC_DP, PrintBmcNode, sizeof(BMC_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP, PrintMacNode, sizeof(MAC_ADDR_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_IPv4_DP, PrintIpv4Node, Ipv4ShortNodeLength},
    {MESSAGING_DEVICE_PATH, MSG_IPv6_DP, PrintIpv6Node, Ipv6ShortNodeLength},
    {MESSAGING_DEVICE_PATH, MSG_ISCSI_DP, PrintIscsiNode, sizeof(ISCSI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_VLAN_DP, PrintVlanNode, sizeof(VLAN_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_DNS_DP, PrintDnsNode, sizeof(DNS_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_URI_DP, PrintUriNode, sizeof(URI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_DP, PrintBluetoothNode, sizeof(BLUETOOTH_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_WIFI_DP, PrintWifiNode, sizeof(WIFI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_BLUETOOTH_LE_DP, PrintBluetoothLeNode, sizeof(BLUETOOTH_LE_DEVICE_PATH)},
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, PrintEndInstanceNode, MinimumNodeLength},
    {0, 0, nullptr, 0},
};
