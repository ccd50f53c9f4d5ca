#include "pool_watch.h"

#include <cstddef>

namespace devpath {

namespace {

EFI_BOOT_SERVICES *gWatchedServices = nullptr;
size_t gFailedAllocations = 0;

EFI_STATUS EFIAPI WatchedAllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  EFI_STATUS Status = gWatchedServices->AllocatePool(Type, Size, Buffer);
  gFailedAllocations += EFI_ERROR(Status) ? 1 : 0;
  return Status;
}

}  // namespace

PoolWatch::PoolWatch() : Watched(SetPoolServices(nullptr)), Forwarding(*Watched) {
  Forwarding.AllocatePool = WatchedAllocatePool;
  gWatchedServices = Watched;
  gFailedAllocations = 0;
  SetPoolServices(&Forwarding);
}

PoolWatch::~PoolWatch() {
  SetPoolServices(Watched);
}

bool PoolWatch::AllocationFailed() const {
  return gFailedAllocations != 0;
}

}  // namespace devpath
