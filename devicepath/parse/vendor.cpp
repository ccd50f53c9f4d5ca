// Keyword parsers of the vendor family, in keyword order. All of them build
// the one vendor layout; the well-known messaging keywords fix its GUID.
#include "devicepath/layout/vendor.h"

#include "support/memory.h"
#include "support/text_parse.h"

static VOID StoreGuid(EFI_DEVICE_PATH_PROTOCOL *Node, const EFI_GUID &Guid) {
  CopyBytes(reinterpret_cast<UINT8 *>(Node) + EFI_OFFSET_OF(VENDOR_DEVICE_PATH, Guid), &Guid, sizeof(Guid));
}

// An odd data length is kept as it stands: the node has room for the last,
// unpaired digit, the conversion of 2 * D characters meets the terminator
// and writes nothing, and the data stays zero, as for any other malformed
// data text. The zero data prints as digit pairs that parse back to the node.
EFI_DEVICE_PATH_PROTOCOL *ParseVendorNode(CHAR16 *ParameterText, UINT8 Type, UINT8 SubType) {
  CHAR16 *GuidText = NextParameter(&ParameterText);
  UINTN DataTextLength;
  CHAR16 *DataText = NextParameter(&ParameterText, &DataTextLength);
  // A longer text would need a length that the 16-bit field cannot hold.
  if (DataTextLength > MaximumVendorDataText) {
    return nullptr;
  }
  UINTN DataLength = (DataTextLength + 1) / 2;
  EFI_DEVICE_PATH_PROTOCOL *Node =
      CreateDeviceNode(Type, SubType, static_cast<UINT16>(sizeof(VENDOR_DEVICE_PATH) + DataLength));
  if (Node == nullptr) {
    return nullptr;
  }
  EFI_GUID Guid = {};
  ParseGuidText(GuidText, &Guid);
  StoreGuid(Node, Guid);
  HexTextToBytes(DataText, 2 * DataLength, reinterpret_cast<UINT8 *>(Node) + sizeof(VENDOR_DEVICE_PATH),
                 DataLength);
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenHwNode(CHAR16 *ParameterText) {
  return ParseVendorNode(ParameterText, HARDWARE_DEVICE_PATH, HW_VENDOR_DP);
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenMsgNode(CHAR16 *ParameterText) {
  return ParseVendorNode(ParameterText, MESSAGING_DEVICE_PATH, MSG_VENDOR_DP);
}

static EFI_DEVICE_PATH_PROTOCOL *CreateMessagingVendorNode(const EFI_GUID &Guid, UINT16 Length) {
  EFI_DEVICE_PATH_PROTOCOL *Node = CreateDeviceNode(MESSAGING_DEVICE_PATH, MSG_VENDOR_DP, Length);
  if (Node != nullptr) {
    StoreGuid(Node, Guid);
  }
  return Node;
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenPcAnsiNode(CHAR16 *) {
  return CreateMessagingVendorNode(PcAnsiGuid, sizeof(VENDOR_DEVICE_PATH));
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenVt100Node(CHAR16 *) {
  return CreateMessagingVendorNode(Vt100Guid, sizeof(VENDOR_DEVICE_PATH));
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenVt100PlusNode(CHAR16 *) {
  return CreateMessagingVendorNode(Vt100PlusGuid, sizeof(VENDOR_DEVICE_PATH));
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenUtf8Node(CHAR16 *) {
  return CreateMessagingVendorNode(VtUtf8Guid, sizeof(VENDOR_DEVICE_PATH));
}

// Exact, case-sensitive words; "None" and every other text give 0.
static UINT32 FlowControlMap(const CHAR16 *Word) {
  if (TextEquals(Word, u"XonXoff")) {
    return 2;
  }
  return TextEquals(Word, u"Hardware") ? 1 : 0;
}

EFI_DEVICE_PATH_PROTOCOL *ParseUartFlowCtrlNode(CHAR16 *ParameterText) {
  CHAR16 *FlowControlText = NextParameter(&ParameterText);
  auto *Node = reinterpret_cast<UART_FLOW_CONTROL_DEVICE_PATH *>(
      CreateMessagingVendorNode(UartFlowControlGuid, sizeof(UART_FLOW_CONTROL_DEVICE_PATH)));
  if (Node == nullptr) {
    return nullptr;
  }
  Node->FlowControlMap = FlowControlMap(FlowControlText);
  return &Node->Header;
}

EFI_DEVICE_PATH_PROTOCOL *ParseDebugPortNode(CHAR16 *) {
  return CreateMessagingVendorNode(DebugPortGuid, sizeof(VENDOR_DEVICE_PATH));
}

EFI_DEVICE_PATH_PROTOCOL *ParseVenMediaNode(CHAR16 *ParameterText) {
  return ParseVendorNode(ParameterText, MEDIA_DEVICE_PATH, MEDIA_VENDOR_DP);
}
