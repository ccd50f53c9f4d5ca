// Works around a fault of Debian's U-Boot 2023.01 for QEMU x86-64: it keeps
// data of its own at about 0x10FF70, in memory its memory map reports as free,
// and a Linux kernel then faults when it switches the firmware's run-time
// services to virtual addresses. Run before the kernel, this image claims the
// 256 pages at 0x100000 as run-time services data, which the map then reports
// and the kernel maps for the firmware. The pages stay allocated after it
// returns.
#include "uefi/protocols.h"

static constexpr EFI_PHYSICAL_ADDRESS ReservedBase = 0x100000;
static constexpr UINTN ReservedPages = 256;

extern "C" EFI_STATUS EFIAPI ReserveLowMain(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (void)ImageHandle;
  EFI_PHYSICAL_ADDRESS Address = ReservedBase;
  EFI_STATUS Status = SystemTable->BootServices->AllocatePages(AllocateAddress, EfiRuntimeServicesData,
                                                               ReservedPages, &Address);
  SystemTable->ConOut->OutputString(
      SystemTable->ConOut, EFI_ERROR(Status)
                               ? u"fwt-reserve: failed: the pages at 0x100000 are taken\r\n"
                               : u"fwt-reserve: 256 pages at 0x100000 are run-time services data\r\n");
  return Status;
}
