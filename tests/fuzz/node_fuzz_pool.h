// A minimal boot-services table for the node fuzz targets: a pool that records
// every live buffer and its size, fills new buffers with a pattern so that
// code relying on zeroed memory shows, and aborts on a foreign or double free.
// The input may choose one allocation to fail (ChooseFailure), so that the
// out-of-memory branches are fuzzed too.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <unordered_map>

#include "support/memory.h"
#include "uefi/services.h"

namespace node_fuzz {

inline std::unordered_map<void *, size_t> &LiveBuffers() {
  static std::unordered_map<void *, size_t> Live;
  return Live;
}

[[noreturn]] inline void Fail(const char *Message) {
  fprintf(stderr, "node fuzz: %s\n", Message);
  abort();
}

struct FailureChoice {
  size_t Calls = 0;
  size_t FailingCall = 0;  // the value of Calls that fails; 0 for none
  bool Happened = false;
};

inline FailureChoice &Choice() {
  static FailureChoice State;
  return State;
}

// The first input byte: with bit 7 set, allocation (byte & 0x7F) + 1 of this
// run fails; otherwise none does. Returns the rest of the input.
inline std::span<const uint8_t> ChooseFailure(const uint8_t *Data, size_t Size) {
  Choice() = FailureChoice{};
  if (Size == 0) {
    return {};
  }
  if (Data[0] & 0x80) {
    Choice().FailingCall = (Data[0] & 0x7Fu) + 1;
  }
  return {Data + 1, Size - 1};
}

// True once the chosen allocation has failed.
inline bool FailureHappened() {
  return Choice().Happened;
}

inline EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (Type != EfiBootServicesData || Buffer == nullptr) {
    Fail("pool allocation of another memory type or without a result pointer");
  }
  if (++Choice().Calls == Choice().FailingCall) {
    Choice().Happened = true;
    return EFI_OUT_OF_RESOURCES;
  }
  void *Memory = malloc(Size == 0 ? 1 : Size);
  if (Memory == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  memset(Memory, 0xAF, Size);
  LiveBuffers()[Memory] = Size;
  *Buffer = Memory;
  return EFI_SUCCESS;
}

inline EFI_STATUS EFIAPI FreePool(VOID *Buffer) {
  if (LiveBuffers().erase(Buffer) != 1) {
    Fail("free of a buffer the pool did not hand out, or freed twice");
  }
  free(Buffer);
  return EFI_SUCCESS;
}

// Points the core's pool routines at this pool.
inline void InstallPool() {
  static EFI_BOOT_SERVICES Services = [] {
    EFI_BOOT_SERVICES Table = {};
    Table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
    Table.AllocatePool = AllocatePool;
    Table.FreePool = FreePool;
    return Table;
  }();
  SetPoolServices(&Services);
}

inline size_t AllocatedSize(const void *Buffer) {
  auto Found = LiveBuffers().find(const_cast<void *>(Buffer));
  if (Found == LiveBuffers().end()) {
    Fail("node or text not from the pool");
  }
  return Found->second;
}

inline void ExpectNoLiveBuffers() {
  if (!LiveBuffers().empty()) {
    Fail("pool buffers leaked");
  }
}

}  // namespace node_fuzz
