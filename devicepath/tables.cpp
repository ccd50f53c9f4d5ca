#include "devicepath/tables.h"

// One include per family header; each family's rows stand in their fixed
// places below.
#include "devicepath/layout/generic.h"
#include "devicepath/layout/hardware.h"
#include "devicepath/layout/storage.h"
#include "devicepath/layout/usb.h"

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
    {u"Ata", ParseAtaNode},
    {u"Scsi", ParseScsiNode},
    {u"Fibre", ParseFibreNode},
    {u"FibreEx", ParseFibreExNode},
    {u"I1394", ParseI1394Node},
    {u"USB", ParseUsbNode},
    {u"I2O", ParseI2oNode},
    {u"Infiniband", ParseInfinibandNode},
    {u"NVMe", ParseNvmeNode},
    {u"UFS", ParseUfsNode},
    {u"SD", ParseSdNode},
    {u"eMMC", ParseEmmcNode},
    {u"Uart", ParseUartNode},
    {u"UsbClass", ParseUsbClassKeywordNode},
    {u"UsbAudio", ParseUsbAudioNode},
    {u"UsbCDCControl", ParseUsbCdcControlNode},
    {u"UsbHID", ParseUsbHidNode},
    {u"UsbImage", ParseUsbImageNode},
    {u"UsbPrinter", ParseUsbPrinterNode},
    {u"UsbMassStorage", ParseUsbMassStorageNode},
    {u"UsbHub", ParseUsbHubNode},
    {u"UsbCDCData", ParseUsbCdcDataNode},
    {u"UsbSmartCard", ParseUsbSmartCardNode},
    {u"UsbVideo", ParseUsbVideoNode},
    {u"UsbDiagnostic", ParseUsbDiagnosticNode},
    {u"UsbWireless", ParseUsbWirelessNode},
    {u"UsbDeviceFirmwareUpdate", ParseUsbDeviceFirmwareUpdateNode},
    {u"UsbIrdaBridge", ParseUsbIrdaBridgeNode},
    {u"UsbTestAndMeasurement", ParseUsbTestAndMeasurementNode},
    {u"UsbWwid", ParseUsbWwidNode},
    {u"Unit", ParseUnitNode},
    {u"MediaPath", ParseMediaPathNode},
    {u"BbsPath", ParseBbsPathNode},
    {u"Sata", ParseSataNode},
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
    {MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, PrintAtaNode, sizeof(ATAPI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_SCSI_DP, PrintScsiNode, sizeof(SCSI_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNEL_DP, PrintFibreNode, sizeof(FIBRECHANNEL_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_FIBRECHANNELEX_DP, PrintFibreExNode, sizeof(FIBRECHANNELEX_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, PrintNvmeNode, sizeof(NVME_NAMESPACE_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_UFS_DP, PrintUfsNode, sizeof(UFS_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_SD_DP, PrintSdNode, sizeof(SD_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_EMMC_DP, PrintEmmcNode, sizeof(EMMC_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_1394_DP, PrintI1394Node, sizeof(F1394_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_USB_DP, PrintUsbNode, sizeof(USB_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, PrintUsbWwidNode, sizeof(USB_WWID_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_DEVICE_LOGICAL_UNIT_DP, PrintUnitNode,
     sizeof(DEVICE_LOGICAL_UNIT_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, PrintUsbClassNode, sizeof(USB_CLASS_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_SATA_DP, PrintSataNode, sizeof(SATA_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_I2O_DP, PrintI2oNode, sizeof(I2O_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_INFINIBAND_DP, PrintInfinibandNode, sizeof(INFINIBAND_DEVICE_PATH)},
    {MESSAGING_DEVICE_PATH, MSG_UART_DP, PrintUartNode, sizeof(UART_DEVICE_PATH)},
    {END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, PrintEndInstanceNode, MinimumNodeLength},
    {0, 0, nullptr, 0},
};
