// The vendor printer, bound to the rows (1,4), (3,10) and (4,3).
#include "devicepath/layout/vendor.h"
#include "devicepath/layout/sas.h"
#include "devicepath/print/accumulator.h"
#include "support/memory.h"

// Read byte by byte: inside a packed node the GUID may lie at any alignment.
static EFI_GUID VendorGuid(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_GUID Guid;
  CopyBytes(&Guid, reinterpret_cast<const UINT8 *>(Node) + EFI_OFFSET_OF(VENDOR_DEVICE_PATH, Guid),
            sizeof(Guid));
  return Guid;
}

// The messaging vendor nodes whose short form has no field to read. Each
// text is an array whose length the compiler knows, so the engine does not
// measure it.
struct FixedShortForm {
  const EFI_GUID *Guid;
  CHAR16 Text[sizeof("VenVt100Plus()")];
};

static constexpr FixedShortForm FixedShortForms[] = {
    {&PcAnsiGuid, u"VenPcAnsi()"}, {&Vt100Guid, u"VenVt100()"},      {&Vt100PlusGuid, u"VenVt100Plus()"},
    {&VtUtf8Guid, u"VenUtf8()"},   {&DebugPortGuid, u"DebugPort()"},
};

// Map bits 0-1 of 3 have no word: the node then prints nothing at all.
static VOID AppendUartFlowControl(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  static constexpr const CHAR16 *FlowControlWords[] = {u"None", u"Hardware", u"XonXoff"};
  UINT32 Map = NodeAs<UART_FLOW_CONTROL_DEVICE_PATH>(Node)->FlowControlMap & 0x3;
  if (Map < 3) {
    AppendFormatted(Accumulator, u"UartFlowCtrl(%s)", FlowControlWords[Map]);
  }
}

// The short form of a well-known messaging GUID, when the node's length
// covers the fields that form reads; FALSE leaves the node to the generic
// form. The GUIDs differ, so the order of the tests does not matter.
static BOOLEAN AppendShortForm(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_GUID Guid = VendorGuid(Node);
  for (const FixedShortForm &Form : FixedShortForms) {
    if (GuidsEqual(Guid, *Form.Guid)) {
      AppendFormatted(Accumulator, Form.Text);
      return TRUE;
    }
  }
  if (GuidsEqual(Guid, UartFlowControlGuid) && NodeLength(Node) >= sizeof(UART_FLOW_CONTROL_DEVICE_PATH)) {
    AppendUartFlowControl(Accumulator, Node);
    return TRUE;
  }
  if (GuidsEqual(Guid, SasGuid) && NodeLength(Node) >= sizeof(SAS_DEVICE_PATH)) {
    AppendSasText(Accumulator, Node);
    return TRUE;
  }
  return FALSE;
}

static const CHAR16 *FamilyWord(UINT8 Type) {
  switch (Type) {
    case HARDWARE_DEVICE_PATH:
      return u"Hw";
    case MESSAGING_DEVICE_PATH:
      return u"Msg";
    case MEDIA_DEVICE_PATH:
      return u"Media";
    default:
      return u"?";
  }
}

// Ven<family>(GUID) with the data bytes, if any, as digit pairs after a comma.
static VOID AppendGenericVendor(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node) {
  EFI_GUID Guid = VendorGuid(Node);
  AppendFormatted(Accumulator, u"Ven%s(%g", FamilyWord(Node->Type), &Guid);
  const UINT8 *Data = reinterpret_cast<const UINT8 *>(Node) + sizeof(VENDOR_DEVICE_PATH);
  UINTN DataLength = NodeLength(Node) - sizeof(VENDOR_DEVICE_PATH);
  if (DataLength != 0) {
    AppendFormatted(Accumulator, u",");
  }
  for (UINTN Index = 0; Index < DataLength; Index++) {
    AppendFormatted(Accumulator, u"%02x", Data[Index]);
  }
  AppendFormatted(Accumulator, u")");
}

VOID PrintVendorNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                     BOOLEAN AllowShortcuts) {
  if (Node->Type == MESSAGING_DEVICE_PATH && AllowShortcuts && AppendShortForm(Accumulator, Node)) {
    return;
  }
  AppendGenericVendor(Accumulator, Node);
}
