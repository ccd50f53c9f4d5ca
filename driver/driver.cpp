#include "driver/driver.h"

#include "support/memory.h"

EFI_BOOT_SERVICES *gBootServices;
EFI_RUNTIME_SERVICES *gRuntimeServices;
PCD_PROTOCOL *gPcdProtocol;

static constexpr CHAR16 SetupVariableName[] = u"Setup";

extern "C" EFI_STATUS EFIAPI DriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID) ImageHandle;
  gBootServices = SystemTable->BootServices;
  SetPoolServices(gBootServices);
  gRuntimeServices = SystemTable->RuntimeServices;

  EFI_EVENT Event = nullptr;
  EFI_STATUS Status =
      gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnPlatformServiceReady, nullptr, &Event);
  // Without an event there is nothing to register or signal; reporting the
  // error lets the firmware unload an image that could never do its work.
  if (EFI_ERROR(Status)) {
    return Status;
  }

  VOID *Registration = nullptr;
  gBootServices->RegisterProtocolNotify(&PlatformServiceProtocolGuid, Event, &Registration);
  // The protocol may already be installed: signal once so that it is seen now.
  gBootServices->SignalEvent(Event);
  return EFI_SUCCESS;
}

static bool SetupOptionsMatch() {
  // Cleared first, so that a variable too short to reach both option bytes is a non-match.
  UINT8 Buffer[SetupReadSize];
  for (UINTN Index = 0; Index < SetupReadSize; Index++) {
    Buffer[Index] = 0;
  }
  UINTN Size = SetupReadSize;
  EFI_STATUS Status =
      gRuntimeServices->GetVariable(SetupVariableName, &SetupVariableGuid, nullptr, &Size, Buffer);
  // Success only: a warning (a truncated read, stale data) may come with bytes that are not the variable's.
  return Status == EFI_SUCCESS && Buffer[SetupFirstOptionOffset] == SetupFirstOptionValue &&
         Buffer[SetupSecondOptionOffset] == SetupSecondOptionValue;
}

extern "C" VOID EFIAPI OnPlatformServiceReady(EFI_EVENT Event, VOID *Context) {
  (VOID) Context;
  VOID *Interface = nullptr;
  // No registration key: the first installed instance is wanted, whichever installation signalled.
  // A protocol installed with a null interface is found with success; there is nothing to call.
  if (EFI_ERROR(gBootServices->LocateProtocol(&PlatformServiceProtocolGuid, nullptr, &Interface)) ||
      Interface == nullptr) {
    return;
  }

  PLATFORM_SERVICE_PROTOCOL *Platform = static_cast<PLATFORM_SERVICE_PROTOCOL *>(Interface);
  Platform->TaggedCall(Platform, PlatformServiceTag);

  if (SetupOptionsMatch()) {
    PCD_PROTOCOL *Pcd = GetPcdProtocol();
    if (Pcd != nullptr) {
      Pcd->Set8(PolicyTokenNumber, PolicyTokenValue);
    }
  }

  // The policy is evaluated once per boot.
  gBootServices->CloseEvent(Event);
}

PCD_PROTOCOL *GetPcdProtocol() {
  if (gPcdProtocol != nullptr) {
    return gPcdProtocol;
  }
  // A failed lookup leaves the cache null, so a later call tries again.
  gBootServices->LocateProtocol(&PcdProtocolGuid, nullptr, reinterpret_cast<VOID **>(&gPcdProtocol));
  return gPcdProtocol;
}
