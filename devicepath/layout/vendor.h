// The vendor family: vendor-defined nodes of the hardware (1, 4), messaging
// (3, 10) and media (4, 3) types, one layout for all three, and the
// well-known messaging vendor nodes with keywords of their own. The SAS node,
// a messaging vendor node too, has its own family (sas.h).
#pragma once

#include "devicepath/layout/hardware.h"
#include "devicepath/node.h"

struct TextAccumulator;

// HW_VENDOR_DP comes with the hardware family.
constexpr UINT8 MSG_VENDOR_DP = 0x0A;
constexpr UINT8 MEDIA_VENDOR_DP = 0x03;

#pragma pack(push, 1)

// The vendor data, if any, follows the GUID up to the node's length.
struct VENDOR_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
};
static_assert(sizeof(VENDOR_DEVICE_PATH) == 20, "vendor node size");
static_assert(EFI_OFFSET_OF(VENDOR_DEVICE_PATH, Guid) == 4, "vendor node layout");

struct UART_FLOW_CONTROL_DEVICE_PATH {
  EFI_DEVICE_PATH_PROTOCOL Header;
  EFI_GUID Guid;
  UINT32 FlowControlMap;  // bits 0-1: 0 none, 1 hardware, 2 XON/XOFF
};
static_assert(sizeof(UART_FLOW_CONTROL_DEVICE_PATH) == 24, "UART flow-control node size");
static_assert(EFI_OFFSET_OF(UART_FLOW_CONTROL_DEVICE_PATH, Guid) == 4, "UART flow-control node layout");
static_assert(EFI_OFFSET_OF(UART_FLOW_CONTROL_DEVICE_PATH, FlowControlMap) == 20,
              "UART flow-control node layout");

#pragma pack(pop)

// Most data bytes a vendor node's 16-bit length can cover, and the longest
// data text that fits them.
constexpr UINTN MaximumVendorDataBytes = 0xFFFF - sizeof(VENDOR_DEVICE_PATH);
constexpr UINTN MaximumVendorDataText = 2 * MaximumVendorDataBytes;

constexpr EFI_GUID PcAnsiGuid = {
    0xE0C14753, 0xF9BE, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID Vt100Guid = {0xDFA66065, 0xB419, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
constexpr EFI_GUID Vt100PlusGuid = {
    0x7BAEC70B, 0x57E0, 0x4C76, {0x8E, 0x87, 0x2F, 0x9E, 0x28, 0x08, 0x83, 0x43}};
constexpr EFI_GUID VtUtf8Guid = {
    0xAD15A0D6, 0x8BEC, 0x4ACF, {0xA0, 0x73, 0xD0, 0x1D, 0xE7, 0x7E, 0x2D, 0x88}};
constexpr EFI_GUID UartFlowControlGuid = {
    0x37499A9D, 0x542F, 0x4C89, {0xA0, 0x26, 0x35, 0xDA, 0x14, 0x20, 0x94, 0xE4}};
constexpr EFI_GUID DebugPortGuid = {
    0xEBA4E8D2, 0x3858, 0x41EC, {0xA2, 0x81, 0x26, 0x47, 0xBA, 0x96, 0x60, 0xD0}};

// Splits the GUID and data parameters and builds a vendor node of the given
// type and sub-type: 20 bytes and (L + 1) / 2 data bytes for a data text of
// L characters. A GUID text that does not parse leaves the GUID zero; a data
// text that is not all digit pairs (an odd length included) leaves the data
// zero. Null when the pool fails or the data text is longer than
// MaximumVendorDataText.
EFI_DEVICE_PATH_PROTOCOL *ParseVendorNode(CHAR16 *ParameterText, UINT8 Type, UINT8 SubType);

// Parsers of "VenHw", "VenMsg", "VenPcAnsi", "VenVt100", "VenVt100Plus",
// "VenUtf8", "UartFlowCtrl", "DebugPort" and "VenMedia", in keyword order.
// The terminal and debug-port parsers do not read their parameter text.
EFI_DEVICE_PATH_PROTOCOL *ParseVenHwNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVenMsgNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVenPcAnsiNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVenVt100Node(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVenVt100PlusNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVenUtf8Node(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseUartFlowCtrlNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseDebugPortNode(CHAR16 *ParameterText);
EFI_DEVICE_PATH_PROTOCOL *ParseVenMediaNode(CHAR16 *ParameterText);

// The one printer of the rows (1,4), (3,10) and (4,3). With AllowShortcuts a
// messaging node with a well-known GUID takes its short form, provided its
// length covers the fields that form reads; every other node prints as
// Ven<family>(GUID[,data]). DisplayOnly is not read.
VOID PrintVendorNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                     BOOLEAN AllowShortcuts);
