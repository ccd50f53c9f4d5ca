// Printers of the iSCSI, URI, Bluetooth, Wi-Fi and Bluetooth LE nodes, in
// table-row order. The 8-bit texts are printed with an exact precision
// ("%.*a"), so the format engine reads no byte past the count measured here
// and no copy is needed to terminate a text that the node does not; being
// measured, they are copied without a second search (AppendMeasured).
#include "devicepath/layout/iscsi_uri_wireless.h"
#include "devicepath/print/accumulator.h"

// The name runs from offset 18 to its zero byte, or to the node's end when
// the node holds none.
VOID PrintIscsiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const auto *Iscsi = NodeAs<ISCSI_DEVICE_PATH>(Node);
  const UINT8 *Name = reinterpret_cast<const UINT8 *>(Node) + sizeof(ISCSI_DEVICE_PATH);
  UINTN NameLength = NodeByteTextLength(Name, NodeLength(Node) - sizeof(ISCSI_DEVICE_PATH));
  UINT16 LoginOption = Iscsi->LoginOption;
  const CHAR16 *HeaderDigest =
      (LoginOption & ISCSI_LOGIN_OPTION_HEADER_DIGEST_CRC32C) != 0 ? u"CRC32C" : u"None";
  const CHAR16 *DataDigest = (LoginOption & ISCSI_LOGIN_OPTION_DATA_DIGEST_CRC32C) != 0 ? u"CRC32C" : u"None";
  const CHAR16 *Authentication = u"CHAP_BI";
  if ((LoginOption & ISCSI_LOGIN_OPTION_AUTHMETHOD_NON) != 0) {
    Authentication = u"None";
  } else if ((LoginOption & ISCSI_LOGIN_OPTION_CHAP_UNI) != 0) {
    Authentication = u"CHAP_UNI";
  }
  const CHAR16 *Protocol = Iscsi->NetworkProtocol == 0 ? u"TCP" : u"reserved";
  // The logical unit number's bytes in storage order are the sixteen digits
  // of the number read most significant byte first.
  if (AppendMeasuredIfRoom(Accumulator, u"iSCSI(%.*a,0x%x,0x%016lx,%s,%s,%s,%s)", NameLength, Name,
                           Iscsi->TargetPortalGroupTag, ReadBigEndian64(Iscsi->Lun), HeaderDigest, DataDigest,
                           Authentication, Protocol)) {
    return;
  }
  AppendMeasured(Accumulator, u"iSCSI(%.*a,0x%x,0x", NameLength, Name, Iscsi->TargetPortalGroupTag);
  for (UINT8 Byte : Iscsi->Lun) {
    AppendFormatted(Accumulator, u"%02x", Byte);
  }
  AppendFormatted(Accumulator, u",%s,", HeaderDigest);
  AppendFormatted(Accumulator, u"%s,", DataDigest);
  AppendFormatted(Accumulator, u"%s,", Authentication);
  AppendFormatted(Accumulator, u"%s)", Protocol);
}

// The URI fills the node after its header, ending early only at a zero byte.
VOID PrintUriNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const UINT8 *Uri = reinterpret_cast<const UINT8 *>(Node) + sizeof(URI_DEVICE_PATH);
  UINTN UriLength = NodeByteTextLength(Uri, NodeLength(Node) - sizeof(URI_DEVICE_PATH));
  AppendMeasured(Accumulator, u"Uri(%.*a)", UriLength, Uri);
}

VOID PrintBluetoothNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                        BOOLEAN) {
  const UINT8 *Address = NodeAs<BLUETOOTH_DEVICE_PATH>(Node)->Address;
  AppendFormatted(Accumulator, u"Bluetooth(%02x%02x%02x%02x%02x%02x)", Address[0], Address[1], Address[2],
                  Address[3], Address[4], Address[5]);
}

// A 32-character SSID has no zero byte and ends with the field.
VOID PrintWifiNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN, BOOLEAN) {
  const UINT8 *Ssid = NodeAs<WIFI_DEVICE_PATH>(Node)->Ssid;
  AppendMeasured(Accumulator, u"Wi-Fi(%.*a)", NodeByteTextLength(Ssid, sizeof(WIFI_DEVICE_PATH::Ssid)), Ssid);
}

VOID PrintBluetoothLeNode(TextAccumulator *Accumulator, const EFI_DEVICE_PATH_PROTOCOL *Node, BOOLEAN,
                          BOOLEAN) {
  const auto *BluetoothLe = NodeAs<BLUETOOTH_LE_DEVICE_PATH>(Node);
  const UINT8 *Address = BluetoothLe->Address;
  AppendFormatted(Accumulator, u"BluetoothLE(%02x%02x%02x%02x%02x%02x,0x%02x)", Address[0], Address[1],
                  Address[2], Address[3], Address[4], Address[5], BluetoothLe->Type);
}
