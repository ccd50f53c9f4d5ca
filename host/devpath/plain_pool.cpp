#include <cstdlib>

#include "devpath.h"
#include "support/memory.h"

namespace devpath {

namespace {

EFI_STATUS EFIAPI PlainAllocatePool(EFI_MEMORY_TYPE, UINTN Size, VOID **Buffer) {
  // malloc(0) may return null; every pool buffer is a real one.
  *Buffer = std::malloc(Size == 0 ? 1 : Size);
  return *Buffer == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlainFreePool(VOID *Buffer) {
  std::free(Buffer);
  return EFI_SUCCESS;
}

}  // namespace

void UsePlainPool() {
  static EFI_BOOT_SERVICES Services = [] {
    EFI_BOOT_SERVICES Table = {};
    Table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    Table.AllocatePool = PlainAllocatePool;
    Table.FreePool = PlainFreePool;
    return Table;
  }();
  SetPoolServices(&Services);
}

}  // namespace devpath
