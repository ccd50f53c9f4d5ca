#include "devpath_core.h"
#include "support/memory.h"

namespace devpath {

namespace {

// The innermost watch alive on this thread; the forwarder can carry no
// context of its own. Initial-exec, as the plain pool's lists: the forwarder
// is an EFIAPI entry (see plain_pool.cpp).
constinit thread_local PoolWatch *gInnermost __attribute__((tls_model("initial-exec"))) = nullptr;

}  // namespace

// With the plain pool nothing is swapped: it tells the watches of the
// refusing thread itself, so threads convert at once without meeting. Any
// other pool is watched through a forwarding table put in front of it, one
// thread at a time, as the simulated firmware is used.
PoolWatch::PoolWatch() : Outer(gInnermost), Underlying(nullptr) {
  gInnermost = this;
  EFI_BOOT_SERVICES *InUse = PoolServicesInUse();
  if (InUse == nullptr || IsPlainPool(InUse)) {
    return;
  }
  bool Nested = Outer != nullptr && Outer->Underlying != nullptr && InUse == &Outer->Forwarding;
  Underlying = Nested ? Outer->Underlying : InUse;
  Forwarding = *Underlying;
  Forwarding.AllocatePool = Allocate;
  SetPoolServices(&Forwarding);
}

PoolWatch::~PoolWatch() {
  gInnermost = Outer;
  if (Underlying != nullptr) {
    bool Nested = Outer != nullptr && Outer->Underlying != nullptr;
    SetPoolServices(Nested ? &Outer->Forwarding : Underlying);
  }
}

void PoolWatch::NoteRefusal() {
  for (PoolWatch *Watch = gInnermost; Watch != nullptr; Watch = Watch->Outer) {
    Watch->Failures++;
  }
}

EFI_STATUS EFIAPI PoolWatch::Allocate(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  PoolWatch *Forwarder = gInnermost;
  while (Forwarder->Underlying == nullptr) {
    Forwarder = Forwarder->Outer;
  }
  EFI_STATUS Status = Forwarder->Underlying->AllocatePool(Type, Size, Buffer);
  if (EFI_ERROR(Status)) {
    NoteRefusal();
  }
  return Status;
}

}  // namespace devpath
