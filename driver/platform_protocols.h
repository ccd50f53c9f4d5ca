// The two platform protocols the start-up hook calls. Both belong to other
// drivers; only the GUIDs, the slot positions and the arguments are fixed here.
#pragma once

#include "uefi/base.h"

// 3724CF01-00C2-9762-11B3-0EA8AA897200
constexpr EFI_GUID PlatformServiceProtocolGuid = {
    0x3724CF01, 0x00C2, 0x9762, {0x11, 0xB3, 0x0E, 0xA8, 0xAA, 0x89, 0x72, 0x00}};

// 11B34006-D85B-4D0A-A290-D5A571310EF7
constexpr EFI_GUID PcdProtocolGuid = {
    0x11B34006, 0xD85B, 0x4D0A, {0xA2, 0x90, 0xD5, 0xA5, 0x71, 0x31, 0x0E, 0xF7}};

// Takes the interface pointer itself and the 32-bit tag; its result is not read.
typedef EFI_STATUS(EFIAPI *PLATFORM_SERVICE_TAGGED_CALL)(VOID *This, UINT32 Tag);

// Only the service at byte offset 904 (64-bit slot 113) is used.
struct PLATFORM_SERVICE_PROTOCOL {
  VOID *OtherServices[113];
  PLATFORM_SERVICE_TAGGED_CALL TaggedCall;
};
static_assert(EFI_OFFSET_OF(PLATFORM_SERVICE_PROTOCOL, TaggedCall) == 904, "tagged service slot");

// Sets an 8-bit configuration token; takes no interface pointer.
typedef EFI_STATUS(EFIAPI *PCD_PROTOCOL_SET8)(UINTN TokenNumber, UINT8 Value);

// Only the 8-bit set service at byte offset 120 (64-bit slot 15) is used.
struct PCD_PROTOCOL {
  VOID *OtherServices[15];
  PCD_PROTOCOL_SET8 Set8;
};
static_assert(EFI_OFFSET_OF(PCD_PROTOCOL, Set8) == 120, "8-bit set service slot");

// 0x30384124: the bytes '$', 'A', '8', '0', lowest first.
constexpr UINT32 PlatformServiceTag = 0x30384124u;
