// Readable names for the values that appear in the simulator's trace: GUIDs,
// status codes, priority levels, event and memory types, platform tags.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "uefi/base.h"

namespace sim {

// The GUIDs of the platform, written out from their published text form, so
// that a wrong constant in the driver's headers shows up as a mismatch.
extern const EFI_GUID kPlatformServiceProtocolGuid;  // 3724CF01-00C2-9762-11B3-0EA8AA897200
extern const EFI_GUID kPcdProtocolGuid;              // 11B34006-D85B-4D0A-A290-D5A571310EF7
extern const EFI_GUID kSetupVariableGuid;            // EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9

// The 36-character form with upper-case digits.
std::string GuidText(const EFI_GUID &Guid);

// Reads the 36-character form (digits of either case); nullopt for anything else.
std::optional<EFI_GUID> ParseGuid(std::string_view Text);

// "PlatformServiceProtocol", "PcdProtocol", "SetupVariableGuid", or the GUID's text.
std::string GuidName(const EFI_GUID &Guid);

// "EFI_NOT_FOUND"; unknown codes as hexadecimal.
std::string StatusName(EFI_STATUS Status);

// "TPL_CALLBACK"; other levels as "TPL 9".
std::string TplName(EFI_TPL Tpl);

// "EVT_NOTIFY_SIGNAL"; other types as hexadecimal.
std::string EventTypeName(UINT32 Type);

// "EfiBootServicesData"; other values as "memory type 99".
std::string MemoryTypeName(UINT32 Type);

// 0x30384124 "$A80": the value, then its four bytes lowest first as characters
// ('.' for a byte that is not printable).
std::string TagText(UINT32 Tag);

std::string Utf8(std::u16string_view Text);

// Text for a terminal: control characters, bidirectional and other invisible
// format characters, and bytes that are not UTF-8 written as \xHH or \uXXXX,
// so that a name from an image or a file name cannot move the cursor or
// forge a line.
std::string Printable(std::string_view Text);

// "null" or "0x" followed by the address in hexadecimal.
std::string PointerText(const void *Pointer);

}  // namespace sim
