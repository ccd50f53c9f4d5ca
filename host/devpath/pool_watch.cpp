#include "devpath_core.h"
#include "support/memory.h"

namespace devpath {

namespace {

// The innermost watch alive; the forwarder can carry no context of its own.
PoolWatch *gInnermost = nullptr;

}  // namespace

PoolWatch::PoolWatch() : Outer(gInnermost) {
  Underlying = Outer != nullptr ? Outer->Underlying : SetPoolServices(nullptr);
  if (Outer == nullptr) {
    SetPoolServices(Underlying);
  }
  if (Underlying == nullptr) {
    return;
  }
  Forwarding = *Underlying;
  Forwarding.AllocatePool = Allocate;
  gInnermost = this;
  SetPoolServices(&Forwarding);
}

PoolWatch::~PoolWatch() {
  if (Underlying == nullptr) {
    return;
  }
  gInnermost = Outer;
  SetPoolServices(Outer != nullptr ? &Outer->Forwarding : Underlying);
}

EFI_STATUS EFIAPI PoolWatch::Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  EFI_STATUS Status = gInnermost->Underlying->AllocatePool(Type, Size, Buffer);
  if (EFI_ERROR(Status)) {
    for (PoolWatch *Watch = gInnermost; Watch != nullptr; Watch = Watch->Outer) {
      Watch->Failures++;
    }
  }
  return Status;
}

}  // namespace devpath
