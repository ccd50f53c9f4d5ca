// Start-up hook: arms a notification on the platform service protocol and, once
// it is present, applies the "Setup"-driven policy a single time.
#pragma once

#include "driver/platform_protocols.h"
#include "uefi/services.h"

// Image-wide state, zero when the image is loaded. DriverEntry also hands the
// boot services to the pool routines of support/.
extern EFI_BOOT_SERVICES *gBootServices;
extern EFI_RUNTIME_SERVICES *gRuntimeServices;
extern PCD_PROTOCOL *gPcdProtocol;

// EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9
constexpr EFI_GUID SetupVariableGuid = {
    0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};

constexpr UINTN SetupReadSize = 295;
constexpr UINTN SetupFirstOptionOffset = 243;
constexpr UINT8 SetupFirstOptionValue = 1;
constexpr UINTN SetupSecondOptionOffset = 252;
constexpr UINT8 SetupSecondOptionValue = 2;
constexpr UINTN PolicyTokenNumber = 608;
constexpr UINT8 PolicyTokenValue = 1;

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

extern "C" VOID EFIAPI OnPlatformServiceReady(EFI_EVENT Event, VOID *Context);

PCD_PROTOCOL *GetPcdProtocol();
