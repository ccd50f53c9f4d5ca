// The platform side of the firmware tests: recording PlatformServiceProtocol and
// PcdProtocol instances, a pass-through hook on GetVariable that notes when the
// "Setup" variable is read, and the verdict, reported on the console and
// through QEMU's isa-debug-exit port.
#pragma once

#include "uefi/services.h"

// Written to the debug-exit port; QEMU then exits with status (value << 1) | 1.
enum PlatformVerdict : UINT8 {
  VerdictPass = 0x10,
  VerdictFail = 0x11,
  VerdictBadOptions = 0x12,
  VerdictSetupError = 0x13,
};

// Taken from the image's load options, words separated by spaces:
//   expect=set | expect=none   whether token 608 must be set to 1 (once)
//   pcd=absent                 PcdProtocol is not installed
//   install=direct             PlatformServiceProtocol is installed at the caller's
//                              level instead of at TPL_CALLBACK
//   driver=ADDR:SIZE           hexadecimal address and size of driver.efi in memory
struct PlatformOptions {
  bool ExpectSet;
  bool InstallPcd;
  bool InstallAtCallbackLevel;
  UINT64 DriverAddress;
  UINT64 DriverSize;
};

// Reads the options and hooks GetVariable; reports VerdictBadOptions on bad options.
EFI_STATUS BeginPlatform(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable, PlatformOptions *Options);

EFI_STATUS InstallRecordingPcd();

// The first instance, on a new handle.
EFI_STATUS InstallRecordingPlatform();

// Records a failure when the driver has already called anything.
VOID ExpectNoCallsYet(const CHAR16 *Moment);

// Records Message as the failure (the first one is kept).
VOID RecordFailure(const CHAR16 *Message);

// Checks what the driver did against the options, installs a second platform
// instance and checks that it changes nothing, prints the record and reports the
// verdict. Returns only when the debug-exit port is absent.
EFI_STATUS ConcludePlatform(const PlatformOptions &Options);

// Prints a line and reports Verdict; returns only when the port is absent.
EFI_STATUS ReportAndExit(PlatformVerdict Verdict, const CHAR16 *Message);
