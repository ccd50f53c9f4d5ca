// The device-path node header, the node types, node creation and the reading
// of parameter texts. Every node is a packed byte record that starts with the
// four-byte header; multi-byte fields are little-endian at any offset.
#pragma once

#include "uefi/base.h"

#pragma pack(push, 1)
struct EFI_DEVICE_PATH_PROTOCOL {
  UINT8 Type;
  UINT8 SubType;
  UINT8 Length[2];  // total length of the node in bytes, header included
};
#pragma pack(pop)
static_assert(sizeof(EFI_DEVICE_PATH_PROTOCOL) == 4, "node header size");
static_assert(EFI_OFFSET_OF(EFI_DEVICE_PATH_PROTOCOL, SubType) == 1, "node header layout");
static_assert(EFI_OFFSET_OF(EFI_DEVICE_PATH_PROTOCOL, Length) == 2, "node header layout");

constexpr UINT8 HARDWARE_DEVICE_PATH = 0x01;
constexpr UINT8 ACPI_DEVICE_PATH = 0x02;
constexpr UINT8 MESSAGING_DEVICE_PATH = 0x03;
constexpr UINT8 MEDIA_DEVICE_PATH = 0x04;
constexpr UINT8 BBS_DEVICE_PATH = 0x05;
constexpr UINT8 END_DEVICE_PATH_TYPE = 0x7F;

constexpr UINT8 END_INSTANCE_DEVICE_PATH_SUBTYPE = 0x01;
constexpr UINT8 END_ENTIRE_DEVICE_PATH_SUBTYPE = 0xFF;

constexpr UINT16 MinimumNodeLength = sizeof(EFI_DEVICE_PATH_PROTOCOL);

// Little-endian fields at any offset, independent of the host's byte order.
inline UINT16 ReadLittleEndian16(const UINT8 *Bytes) {
  return static_cast<UINT16>(Bytes[0] | Bytes[1] << 8);
}

inline UINT32 ReadLittleEndian32(const UINT8 *Bytes) {
  return static_cast<UINT32>(ReadLittleEndian16(Bytes)) | static_cast<UINT32>(ReadLittleEndian16(Bytes + 2))
                                                              << 16;
}

inline UINT64 ReadLittleEndian64(const UINT8 *Bytes) {
  return static_cast<UINT64>(ReadLittleEndian32(Bytes)) | static_cast<UINT64>(ReadLittleEndian32(Bytes + 4))
                                                              << 32;
}

inline VOID WriteLittleEndian16(UINT8 *Bytes, UINT16 Value) {
  Bytes[0] = static_cast<UINT8>(Value);
  Bytes[1] = static_cast<UINT8>(Value >> 8);
}

inline VOID WriteLittleEndian32(UINT8 *Bytes, UINT32 Value) {
  WriteLittleEndian16(Bytes, static_cast<UINT16>(Value));
  WriteLittleEndian16(Bytes + 2, static_cast<UINT16>(Value >> 16));
}

inline VOID WriteLittleEndian64(UINT8 *Bytes, UINT64 Value) {
  WriteLittleEndian32(Bytes, static_cast<UINT32>(Value));
  WriteLittleEndian32(Bytes + 4, static_cast<UINT32>(Value >> 32));
}

// The few fields stored most significant byte first.
inline UINT64 ReadBigEndian64(const UINT8 *Bytes) {
  UINT64 Value = 0;
  for (UINTN Index = 0; Index < 8; Index++) {
    Value = Value << 8 | Bytes[Index];
  }
  return Value;
}

inline VOID WriteBigEndian64(UINT8 *Bytes, UINT64 Value) {
  for (UINTN Index = 0; Index < 8; Index++) {
    Bytes[Index] = static_cast<UINT8>(Value >> (56 - 8 * Index));
  }
}

inline UINT16 NodeLength(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return ReadLittleEndian16(Node->Length);
}

inline VOID SetNodeLength(EFI_DEVICE_PATH_PROTOCOL *Node, UINT16 Length) {
  WriteLittleEndian16(Node->Length, Length);
}

// A new zero-filled node from the boot-services pool with its header set, or
// null when the length is below the header's 4 bytes or the pool fails.
EFI_DEVICE_PATH_PROTOCOL *CreateDeviceNode(UINT8 Type, UINT8 SubType, UINT16 Length);

// The same for a fixed layout: the node is as long as the record.
template <typename Layout>
Layout *CreateNodeOf(UINT8 Type, UINT8 SubType) {
  static_assert(sizeof(Layout) >= MinimumNodeLength && sizeof(Layout) <= 0xFFFF, "node layout size");
  return reinterpret_cast<Layout *>(CreateDeviceNode(Type, SubType, static_cast<UINT16>(sizeof(Layout))));
}

// A node seen through the record of its layout; the caller has checked that
// the node's length covers the record.
template <typename Layout>
const Layout *NodeAs(const EFI_DEVICE_PATH_PROTOCOL *Node) {
  return reinterpret_cast<const Layout *>(Node);
}

// The length of a text stored in a node that need not terminate it: the bytes
// (NodeByteTextLength) or 16-bit code units at any alignment
// (NodeUnitTextLength) before the first zero one among the first Count, all of
// which lie inside the node. Sixteen bytes are tested a step (eight without
// SSE2, as in the image), never one past the Count.
UINTN NodeByteTextLength(const UINT8 *Text, UINTN Count);
UINTN NodeUnitTextLength(const UINT8 *Text, UINTN Count);

// Splits the next comma-separated parameter off a writable parameter text: the
// comma becomes a terminator and *Text moves past it. Past the last parameter
// it returns the empty text, again at every further call. Never null.
CHAR16 *NextParameter(CHAR16 **Text);

// The same, giving the parameter's length too: the split has found its end,
// so a parser that needs the length does not measure the text again.
CHAR16 *NextParameter(CHAR16 **Text, UINTN *Length);

// Whole-text, case-sensitive comparison without trimming, as keyword
// parameters such as "MBR" or "Primary" are matched.
BOOLEAN TextEquals(const CHAR16 *Text, const CHAR16 *Keyword);

// Hexadecimal when the first character after the leading spaces and zeros is
// "x" or "X", decimal otherwise. Malformed text yields its leading digits (0
// without any, all ones on overflow); text the scanners refuse as too long
// yields 0.
UINTN TextToUintn(const CHAR16 *Text);

// Stores the value TextToUintn gives for the same text.
VOID TextToUint64(const CHAR16 *Text, UINT64 *Value);
