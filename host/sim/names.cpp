/*
 * Puts firmware values into words for traces and messages: GUIDs, statuses, priority levels, event
 * and memory types, tags, UTF-16 names and pointers. The naming functions look a value up among
 * known constants and fall back to its number or GUID text, so an unknown value still gives a
 * usable string. ParseGuid goes the other way and also builds the GUID constants that GuidName
 * compares against. Utf8 converts text without hiding anything in it, while Printable escapes
 * bytes and characters that would disturb a terminal line.
 */
#include "host/sim/names.h"

#include <cstdio>

namespace sim {

namespace {

// Text that ParseGuid refuses gives a zeroed GUID and no error, so a new constant has to be
// written in the exact form ParseGuid accepts.
EFI_GUID GuidFromText(std::string_view Text) {
  std::optional<EFI_GUID> Guid = ParseGuid(Text);
  return Guid ? *Guid : EFI_GUID{};
}

// Takes either letter case; -1 marks a character that is not a digit, which no real digit value
// can be.
int HexDigit(char C) {
  if (C >= '0' && C <= '9') {
    return C - '0';
  }
  if (C >= 'a' && C <= 'f') {
    return C - 'a' + 10;
  }
  if (C >= 'A' && C <= 'F') {
    return C - 'A' + 10;
  }
  return -1;
}

// Reads Digits hexadecimal digits at Text[Offset]; false when one is not a digit.
bool ReadHex(std::string_view Text, size_t Offset, size_t Digits, uint64_t &Value) {
  Value = 0;
  for (size_t Index = 0; Index < Digits; Index++) {
    // The index is not checked here: the caller must know that Offset + Digits lies within Text,
    // as ParseGuid does after testing the length.
    int Digit = HexDigit(Text[Offset + Index]);
    if (Digit < 0) {
      return false;
    }
    // "1A" gives 1, then 1 * 16 + 10 = 26.
    Value = Value * 16 + static_cast<uint64_t>(Digit);
  }
  return true;
}

struct NamedStatus {
  EFI_STATUS Status;
  const char *Name;
};

// StatusName searches this by the whole value. UEFI errors have the top bit set and warnings do
// not, so EFI_LOAD_ERROR and EFI_WARN_UNKNOWN_GLYPH stay apart although both are number 1 in their
// class.
constexpr NamedStatus kStatuses[] = {
    {EFI_SUCCESS, "EFI_SUCCESS"},
    {EFI_LOAD_ERROR, "EFI_LOAD_ERROR"},
    {EFI_INVALID_PARAMETER, "EFI_INVALID_PARAMETER"},
    {EFI_UNSUPPORTED, "EFI_UNSUPPORTED"},
    {EFI_BAD_BUFFER_SIZE, "EFI_BAD_BUFFER_SIZE"},
    {EFI_BUFFER_TOO_SMALL, "EFI_BUFFER_TOO_SMALL"},
    {EFI_NOT_READY, "EFI_NOT_READY"},
    {EFI_DEVICE_ERROR, "EFI_DEVICE_ERROR"},
    {EFI_WRITE_PROTECTED, "EFI_WRITE_PROTECTED"},
    {EFI_OUT_OF_RESOURCES, "EFI_OUT_OF_RESOURCES"},
    {EFI_VOLUME_CORRUPTED, "EFI_VOLUME_CORRUPTED"},
    {EFI_VOLUME_FULL, "EFI_VOLUME_FULL"},
    {EFI_NO_MEDIA, "EFI_NO_MEDIA"},
    {EFI_MEDIA_CHANGED, "EFI_MEDIA_CHANGED"},
    {EFI_NOT_FOUND, "EFI_NOT_FOUND"},
    {EFI_ACCESS_DENIED, "EFI_ACCESS_DENIED"},
    {EFI_NO_RESPONSE, "EFI_NO_RESPONSE"},
    {EFI_NO_MAPPING, "EFI_NO_MAPPING"},
    {EFI_TIMEOUT, "EFI_TIMEOUT"},
    {EFI_NOT_STARTED, "EFI_NOT_STARTED"},
    {EFI_ALREADY_STARTED, "EFI_ALREADY_STARTED"},
    {EFI_ABORTED, "EFI_ABORTED"},
    {EFI_ICMP_ERROR, "EFI_ICMP_ERROR"},
    {EFI_TFTP_ERROR, "EFI_TFTP_ERROR"},
    {EFI_PROTOCOL_ERROR, "EFI_PROTOCOL_ERROR"},
    {EFI_INCOMPATIBLE_VERSION, "EFI_INCOMPATIBLE_VERSION"},
    {EFI_SECURITY_VIOLATION, "EFI_SECURITY_VIOLATION"},
    {EFI_CRC_ERROR, "EFI_CRC_ERROR"},
    {EFI_END_OF_MEDIA, "EFI_END_OF_MEDIA"},
    {EFI_END_OF_FILE, "EFI_END_OF_FILE"},
    {EFI_INVALID_LANGUAGE, "EFI_INVALID_LANGUAGE"},
    {EFI_COMPROMISED_DATA, "EFI_COMPROMISED_DATA"},
    {EFI_IP_ADDRESS_CONFLICT, "EFI_IP_ADDRESS_CONFLICT"},
    {EFI_HTTP_ERROR, "EFI_HTTP_ERROR"},
    {EFI_WARN_UNKNOWN_GLYPH, "EFI_WARN_UNKNOWN_GLYPH"},
    {EFI_WARN_DELETE_FAILURE, "EFI_WARN_DELETE_FAILURE"},
    {EFI_WARN_WRITE_FAILURE, "EFI_WARN_WRITE_FAILURE"},
    {EFI_WARN_BUFFER_TOO_SMALL, "EFI_WARN_BUFFER_TOO_SMALL"},
    {EFI_WARN_STALE_DATA, "EFI_WARN_STALE_DATA"},
    {EFI_WARN_FILE_SYSTEM, "EFI_WARN_FILE_SYSTEM"},
    {EFI_WARN_RESET_REQUIRED, "EFI_WARN_RESET_REQUIRED"},
};

std::string Hex(uint64_t Value) {
  // "0x", at most 16 digits and the terminator take 19 bytes.
  char Text[24];
  std::snprintf(Text, sizeof(Text), "0x%llX", static_cast<unsigned long long>(Value));
  return Text;
}

}  // namespace

// These are set by running code at start-up, so a static initialiser in another source file may
// run before them and must not depend on them.
const EFI_GUID kPlatformServiceProtocolGuid = GuidFromText("3724CF01-00C2-9762-11B3-0EA8AA897200");
const EFI_GUID kPcdProtocolGuid = GuidFromText("11B34006-D85B-4D0A-A290-D5A571310EF7");
const EFI_GUID kSetupVariableGuid = GuidFromText("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9");

std::string GuidText(const EFI_GUID &Guid) {
  char Text[40];
  // The first three groups are printed as numbers and the rest byte by byte. On a little-endian
  // host a Data1 of 0x11B34006 prints as 11B34006, though memory holds 06 40 B3 11.
  std::snprintf(Text, sizeof(Text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", Guid.Data1,
                Guid.Data2, Guid.Data3, Guid.Data4[0], Guid.Data4[1], Guid.Data4[2], Guid.Data4[3],
                Guid.Data4[4], Guid.Data4[5], Guid.Data4[6], Guid.Data4[7]);
  return Text;
}

std::optional<EFI_GUID> ParseGuid(std::string_view Text) {
  // The length is tested first, which keeps the indexing after it in range. Braces, spaces and
  // missing hyphens are refused; a hyphen in a digit position fails later in ReadHex.
  if (Text.size() != 36 || Text[8] != '-' || Text[13] != '-' || Text[18] != '-' || Text[23] != '-') {
    return std::nullopt;
  }
  EFI_GUID Guid{};
  uint64_t Value = 0;
  if (!ReadHex(Text, 0, 8, Value)) {
    return std::nullopt;
  }
  Guid.Data1 = static_cast<UINT32>(Value);
  if (!ReadHex(Text, 9, 4, Value)) {
    return std::nullopt;
  }
  Guid.Data2 = static_cast<UINT16>(Value);
  if (!ReadHex(Text, 14, 4, Value)) {
    return std::nullopt;
  }
  Guid.Data3 = static_cast<UINT16>(Value);
  // The last two groups are the eight single bytes, in text order.
  constexpr size_t kByteOffsets[8] = {19, 21, 24, 26, 28, 30, 32, 34};
  // The offsets step over the hyphen at 23. For kPcdProtocolGuid, offset 19 gives A2, 21 gives 90
  // and 24 gives D5.
  for (size_t Index = 0; Index < 8; Index++) {
    if (!ReadHex(Text, kByteOffsets[Index], 2, Value)) {
      return std::nullopt;
    }
    Guid.Data4[Index] = static_cast<UINT8>(Value);
  }
  return Guid;
}

std::string GuidName(const EFI_GUID &Guid) {
  if (GuidsEqual(Guid, kPlatformServiceProtocolGuid)) {
    return "PlatformServiceProtocol";
  }
  if (GuidsEqual(Guid, kPcdProtocolGuid)) {
    return "PcdProtocol";
  }
  if (GuidsEqual(Guid, kSetupVariableGuid)) {
    return "SetupVariableGuid";
  }
  return GuidText(Guid);
}

std::string StatusName(EFI_STATUS Status) {
  for (const NamedStatus &Entry : kStatuses) {
    if (Entry.Status == Status) {
      return Entry.Name;
    }
  }
  return "status " + Hex(Status);
}

// Levels between the named ones are legal, so they are shown in decimal: 5 becomes "TPL 5".
std::string TplName(EFI_TPL Tpl) {
  switch (Tpl) {
    case TPL_APPLICATION:
      return "TPL_APPLICATION";
    case TPL_CALLBACK:
      return "TPL_CALLBACK";
    case TPL_NOTIFY:
      return "TPL_NOTIFY";
    case TPL_HIGH_LEVEL:
      return "TPL_HIGH_LEVEL";
    default:
      return "TPL " + std::to_string(Tpl);
  }
}

std::string EventTypeName(UINT32 Type) {
  // Matches whole values, not bits: EVT_SIGNAL_EXIT_BOOT_SERVICES (0x201) contains the
  // EVT_NOTIFY_SIGNAL bit (0x200), so a bit test could misname it. A combination such as EVT_TIMER
  // | EVT_NOTIFY_SIGNAL falls to the default and reads "event type 0x80000200".
  switch (Type) {
    case 0:
      return "event type 0";
    case EVT_NOTIFY_SIGNAL:
      return "EVT_NOTIFY_SIGNAL";
    case EVT_NOTIFY_WAIT:
      return "EVT_NOTIFY_WAIT";
    case EVT_TIMER:
      return "EVT_TIMER";
    case EVT_SIGNAL_EXIT_BOOT_SERVICES:
      return "EVT_SIGNAL_EXIT_BOOT_SERVICES";
    case EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE:
      return "EVT_SIGNAL_VIRTUAL_ADDRESS_CHANGE";
    default:
      return "event type " + Hex(Type);
  }
}

std::string MemoryTypeName(UINT32 Type) {
  // Indexed by the memory type's number, so the order must follow the UEFI enumeration: 4 is
  // EfiBootServicesData. Types from 16 up are given as numbers.
  constexpr const char *kNames[] = {"EfiReservedMemoryType",
                                    "EfiLoaderCode",
                                    "EfiLoaderData",
                                    "EfiBootServicesCode",
                                    "EfiBootServicesData",
                                    "EfiRuntimeServicesCode",
                                    "EfiRuntimeServicesData",
                                    "EfiConventionalMemory",
                                    "EfiUnusableMemory",
                                    "EfiACPIReclaimMemory",
                                    "EfiACPIMemoryNVS",
                                    "EfiMemoryMappedIO",
                                    "EfiMemoryMappedIOPortSpace",
                                    "EfiPalCode",
                                    "EfiPersistentMemory",
                                    "EfiUnacceptedMemoryType"};
  if (Type < sizeof(kNames) / sizeof(kNames[0])) {
    return kNames[Type];
  }
  return "memory type " + std::to_string(Type);
}

std::string TagText(UINT32 Tag) {
  std::string Text = Hex(Tag) + " \"";
  // Takes the lowest byte first, the order a little-endian machine stores them in: 0x31474154
  // reads "TAG1". Bytes outside printable ASCII become dots, so the text is always four
  // characters.
  for (int Shift = 0; Shift < 32; Shift += 8) {
    char C = static_cast<char>((Tag >> Shift) & 0xFF);
    Text += (C >= 0x20 && C < 0x7F) ? C : '.';
  }
  return Text + "\"";
}

// Produces valid UTF-8 even from malformed UTF-16, since a lone surrogate is replaced. Control
// characters pass through unchanged; escaping them is left to Printable.
std::string Utf8(std::u16string_view Text) {
  std::string Out;
  for (size_t Index = 0; Index < Text.size(); Index++) {
    uint32_t Code = Text[Index];
    bool HighSurrogate = Code >= 0xD800 && Code < 0xDC00;
    // The bounds test comes before the look ahead, so a high surrogate at the very end counts as a
    // lone one.
    if (HighSurrogate && Index + 1 < Text.size() && Text[Index + 1] >= 0xDC00 && Text[Index + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra Index++ then skips the low half.
      Code = 0x10000 + ((Code - 0xD800) << 10) + (Text[Index + 1] - 0xDC00);
      Index++;
    } else if (Code >= 0xD800 && Code < 0xE000) {
      Code = 0xFFFD;  // a lone surrogate
    }
    if (Code < 0x80) {
      Out += static_cast<char>(Code);
    } else if (Code < 0x800) {
      Out += static_cast<char>(0xC0 | (Code >> 6));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else if (Code < 0x10000) {
      // The lead byte takes the top four bits and each following byte six: U+20AC becomes E2 82
      // AC.
      Out += static_cast<char>(0xE0 | (Code >> 12));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    } else {
      Out += static_cast<char>(0xF0 | (Code >> 18));
      Out += static_cast<char>(0x80 | ((Code >> 12) & 0x3F));
      Out += static_cast<char>(0x80 | ((Code >> 6) & 0x3F));
      Out += static_cast<char>(0x80 | (Code & 0x3F));
    }
  }
  return Out;
}

std::string PointerText(const void *Pointer) {
  if (Pointer == nullptr) {
    return "null";
  }
  return Hex(reinterpret_cast<uintptr_t>(Pointer));
}

namespace {

// Bidirectional controls, zero-width characters and the line separators:
// invisible, yet they reorder or break the line a terminal shows.
bool IsFormatCharacter(uint32_t Code) {
  // All of these lie below 0x10000, so the four-digit escape in Printable can show them.
  return Code == 0x061C || (Code >= 0x200B && Code <= 0x200F) || (Code >= 0x2028 && Code <= 0x202E) ||
         (Code >= 0x2060 && Code <= 0x206F) || Code == 0xFEFF;
}

// The length of the UTF-8 sequence at Text[Index] and its code point; 0 when
// the bytes there are not UTF-8.
size_t Decode(std::string_view Text, size_t Index, uint32_t &Code) {
  auto Lead = static_cast<unsigned char>(Text[Index]);
  // 80 to C1 and F5 to FF cannot start a valid sequence: they are continuation bytes, leads of
  // overlong forms, or leads of values past U+10FFFF.
  size_t Length = Lead < 0x80                    ? 1
                  : Lead >= 0xC2 && Lead <= 0xDF ? 2
                  : Lead >= 0xE0 && Lead <= 0xEF ? 3
                  : Lead >= 0xF0 && Lead <= 0xF4 ? 4
                                                 : 0;
  if (Length == 0 || Index + Length > Text.size()) {
    return 0;
  }
  // The shift leaves the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four. A
  // single byte is used whole, as the same shift would drop one of its bits.
  Code = Length == 1 ? Lead : Lead & (0x7Fu >> Length);
  for (size_t Next = 1; Next < Length; Next++) {
    auto Byte = static_cast<unsigned char>(Text[Index + Next]);
    if ((Byte & 0xC0) != 0x80) {
      return 0;
    }
    Code = Code << 6 | (Byte & 0x3Fu);
  }
  // Indexed by length, to refuse a value written with more bytes than it needs: E0 80 AF decodes
  // to 0x2F, below the 0x800 that three bytes require. Surrogates and values past 0x10FFFF are
  // refused as well.
  constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool Valid = Code >= kSmallest[Length] && (Code < 0xD800 || Code > 0xDFFF) && Code <= 0x10FFFF;
  return Valid ? Length : 0;
}

}  // namespace

std::string Printable(std::string_view Text) {
  std::string Out;
  // The step depends on what was decoded, so the loop header has none. An invalid byte is escaped
  // alone and decoding resumes at the next one: E2 82 41 gives \xE2\x82A.
  for (size_t Index = 0; Index < Text.size();) {
    uint32_t Code = 0;
    size_t Length = Decode(Text, Index, Code);
    char Escape[16];
    if (Length == 0) {
      std::snprintf(Escape, sizeof(Escape), "\\x%02X", static_cast<unsigned char>(Text[Index]));
      Length = 1;
    } else if (Code < 0x20 || (Code >= 0x7F && Code <= 0x9F)) {
      // Covers newline, tab and the controls from 0x7F to 0x9F. The code point is shown, not its
      // bytes: C2 85 becomes \x85.
      std::snprintf(Escape, sizeof(Escape), "\\x%02X", Code);
    } else if (IsFormatCharacter(Code)) {
      std::snprintf(Escape, sizeof(Escape), "\\u%04X", Code);
    } else {
      // Emptied because the append after the branches always runs, and the buffer is otherwise
      // unset on this path.
      Escape[0] = 0;
      Out.append(Text.substr(Index, Length));
    }
    Out += Escape;
    Index += Length;
  }
  return Out;
}

}  // namespace sim
