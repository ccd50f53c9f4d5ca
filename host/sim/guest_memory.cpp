// Which pointers the image may hand the services. Once an image is named,
// every pointer a service reads or writes must lie wholly inside the image's
// own mapping, a live pool buffer, or the calling thread's stack; anything
// else (0x1, a freed buffer, the simulator's own tables) ends the run with
// the service and the argument named, before the service touches it. Calls
// made by the simulated platform and by host-built code under test (no image
// named) are not checked: their pointers are the host's own.
#include <pthread.h>

#include "host/sim/firmware_state.h"
#include "host/sim/names.h"

namespace sim {

namespace {

bool Within(uintptr_t Start, size_t Size, uintptr_t Low, size_t Length) {
  return Start >= Low && Start - Low <= Length && Size <= Length - (Start - Low);
}

}  // namespace

bool Firmware::State::ChecksPointers() const {
  return ImageBase != nullptr && !PlatformCalling;
}

bool Firmware::State::GuestMayUse(const void *Pointer, size_t Size) {
  uintptr_t Start = reinterpret_cast<uintptr_t>(Pointer);
  if (Within(Start, Size, reinterpret_cast<uintptr_t>(ImageBase), ImageSize) ||
      ThePool.Holds(Pointer, Size)) {
    return true;
  }
  if (StackSize == 0) {
    pthread_attr_t Attributes;
    void *Low = nullptr;
    if (pthread_getattr_np(pthread_self(), &Attributes) == 0) {
      pthread_attr_getstack(&Attributes, &Low, &StackSize);
      pthread_attr_destroy(&Attributes);
    }
    StackLow = reinterpret_cast<uintptr_t>(Low);
  }
  return Within(Start, Size, StackLow, StackSize);
}

void Firmware::State::RequireGuest(const char *Service, const char *Argument, const void *Pointer,
                                   size_t Size, Access Kind) {
  if (Pointer == nullptr || !ChecksPointers() || GuestMayUse(Pointer, Size)) {
    return;
  }
  FailRun(std::string(Service) + ": the " + Argument + " pointer " + PointerText(Pointer) + " (" +
          std::to_string(Size) + " bytes to " + (Kind == Access::Read ? "read" : "write") +
          ") is not memory the image may pass: neither its own image, a live pool buffer nor its stack");
}

void Firmware::State::RequireImageCode(const char *Service, const char *Argument, const void *Function) {
  uintptr_t Start = reinterpret_cast<uintptr_t>(Function);
  if (Function == nullptr || !ChecksPointers() ||
      Within(Start, 1, reinterpret_cast<uintptr_t>(ImageBase), ImageSize)) {
    return;
  }
  FailRun(std::string(Service) + ": the " + Argument + " " + PointerText(Function) +
          " is not inside the image, so the firmware could not call it");
}

void Firmware::State::RequireGuestText(const char *Service, const char *Argument, const CHAR16 *Text,
                                       size_t Longest) {
  if (Text == nullptr || !ChecksPointers()) {
    return;
  }
  for (size_t Index = 0; Index < Longest; Index++) {
    RequireGuest(Service, Argument, Text + Index, sizeof(CHAR16), Access::Read);
    if (Text[Index] == 0) {
      return;
    }
  }
}

}  // namespace sim
