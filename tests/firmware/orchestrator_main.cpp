// The platform for a driver that starts late: installs the two protocols, then
// loads and starts driver.efi from memory with LoadImage and StartImage.
#include "tests/firmware/recording_platform.h"

extern "C" EFI_STATUS EFIAPI OrchestratorMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  PlatformOptions Options;
  EFI_STATUS Status = BeginPlatform(ImageHandle, SystemTable, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Options.DriverSize == 0) {
    return ReportAndExit(VerdictBadOptions, u"no driver=ADDR:SIZE option");
  }
  if (Options.InstallPcd && EFI_ERROR(InstallRecordingPcd())) {
    return ReportAndExit(VerdictSetupError, u"cannot install PcdProtocol");
  }
  if (EFI_ERROR(InstallRecordingPlatform())) {
    return ReportAndExit(VerdictSetupError, u"cannot install PlatformServiceProtocol");
  }
  ExpectNoCallsYet(u"before the driver was started");

  EFI_BOOT_SERVICES *BootServices = SystemTable->BootServices;
  EFI_HANDLE DriverHandle = nullptr;
  Status = BootServices->LoadImage(FALSE, ImageHandle, nullptr,
                                   reinterpret_cast<VOID *>(static_cast<UINTN>(Options.DriverAddress)),
                                   static_cast<UINTN>(Options.DriverSize), &DriverHandle);
  if (EFI_ERROR(Status)) {
    return ReportAndExit(VerdictSetupError, u"LoadImage of the driver failed");
  }
  // The driver's own signal runs the policy, during or right after its SignalEvent.
  if (BootServices->StartImage(DriverHandle, nullptr, nullptr) != EFI_SUCCESS) {
    RecordFailure(u"DriverEntry did not return EFI_SUCCESS");
  }
  return ConcludePlatform(Options);
}
