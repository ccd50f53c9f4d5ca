// A minimal boot-services table for the node fuzz targets: a pool that records
// every live buffer and its size, fills new buffers with a pattern so that
// code relying on zeroed memory shows, and aborts on a foreign or double free.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

inline EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE Type, UINTN Size, VOID **Buffer) {
  if (Type != EfiBootServicesData || Buffer == nullptr) {
    Fail("pool allocation of another memory type or without a result pointer");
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
