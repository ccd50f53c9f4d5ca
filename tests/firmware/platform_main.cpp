// The platform for a driver that is already running: bootefi starts driver.efi
// first, then this image installs the two protocols.
#include "tests/firmware/recording_platform.h"

extern "C" EFI_STATUS EFIAPI PlatformMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  PlatformOptions Options;
  EFI_STATUS Status = BeginPlatform(ImageHandle, SystemTable, &Options);
  if (EFI_ERROR(Status)) {
    return Status;
  }
  if (Options.InstallPcd && EFI_ERROR(InstallRecordingPcd())) {
    return ReportAndExit(VerdictSetupError, u"cannot install PcdProtocol");
  }
  ExpectNoCallsYet(u"before PlatformServiceProtocol was installed");
  if (EFI_ERROR(InstallRecordingPlatform())) {
    return ReportAndExit(VerdictSetupError, u"cannot install PlatformServiceProtocol");
  }
  return ConcludePlatform(Options);
}
