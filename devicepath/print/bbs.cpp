// Printer of the BBS (legacy BIOS boot device) family.
#include "devicepath/layout/bbs.h"
#include "devicepath/print/accumulator.h"

// Bytes of the description before its terminator, counting none past the
// node's end.
static UINTN DescriptionLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  constexpr UINTN StringOffset = EFI_OFFSET_OF(BBS_BBS_DEVICE_PATH, String);
  const UINT8 *String = reinterpret_cast<const UINT8 *>(Node) + StringOffset;
  UINTN Room = NodeLength(Node) > StringOffset ? NodeLength(Node) - StringOffset : 0;
  return NodeByteTextLength(String, Room);
}

// The description's exact length is the precision of "%a", so the text stops
// at the node's end even without a terminator.
VOID PrintBbsNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN DisplayOnly,
                  BOOLEAN) {
  const auto *Bbs = NodeAs<BBS_BBS_DEVICE_PATH>(Node);
  const UINT8 *String = reinterpret_cast<const UINT8 *>(Node) + EFI_OFFSET_OF(BBS_BBS_DEVICE_PATH, String);
  UINTN Length = DescriptionLength(Node);
  UINT16 DeviceType = Bbs->DeviceType;
  bool Named = DeviceType >= 1 && DeviceType <= BbsDeviceTypeNameCount;
  if (Named && !DisplayOnly &&
      AppendMeasuredIfRoom(Accumulator, u"BBS(%s,%.*a,0x%x)", BbsDeviceTypeNames[DeviceType - 1], Length,
                           String, Bbs->StatusFlag)) {
    return;
  }
  if (Named) {
    AppendMeasured(Accumulator, u"BBS(%s,%.*a", BbsDeviceTypeNames[DeviceType - 1], Length, String);
  } else {
    AppendMeasured(Accumulator, u"BBS(0x%x,%.*a", DeviceType, Length, String);
  }
  if (DisplayOnly) {
    AppendFormatted(Accumulator, u")");
    return;
  }
  AppendFormatted(Accumulator, u",0x%x)", Bbs->StatusFlag);
}
