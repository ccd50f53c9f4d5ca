#include "devicepath/tables.h"

// One include per family header; each family's rows stand in their fixed
// places below.
#include "devicepath/layout/generic.h"
#include "devicepath/layout/hardware.h"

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
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, PrintEndInstanceNode, MinimumNodeLength},
    {0, 0, nullptr, 0},
};
