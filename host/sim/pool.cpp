/*
 * Backs the firmware's pool services with host heap memory and keeps the books on it. Both
 * services find the current state through Active, record the call with Begin, let the Pool do the
 * work and close the record with End. An address enters Live when handed out and moves to Freed on
 * release, which lets a later release be told apart as valid, repeated or foreign. Misuse is noted
 * in ProblemList and does not stop the run.
 */
#include "host/sim/pool.h"

#include <cstring>
#include <new>

#include "host/sim/firmware_state.h"
#include "host/sim/names.h"

namespace sim {

Pool::~Pool() {
  for (const auto &[Address, Size] : Live) {
    delete[] reinterpret_cast<UINT8 *>(Address);
  }
}

void Pool::FailNthAllocation(size_t N) {
  // Allocate counts a call before comparing, so with 5 calls made, N = 1 selects call 6.
  FailingCall = N == 0 ? 0 : Calls + N;
}

bool Pool::FailureArmed() const {
  return FailingCall != 0 && FailingCall > Calls;
}

size_t Pool::LiveBytes() const {
  size_t Bytes = 0;
  for (const auto &[Address, Size] : Live) {
    Bytes += Size;
  }
  return Bytes;
}

bool Pool::IsLive(const void *Buffer) const {
  return Live.count(reinterpret_cast<uintptr_t>(Buffer)) != 0;
}

bool Pool::Holds(const void *Start, size_t Size) const {
  uintptr_t Address = reinterpret_cast<uintptr_t>(Start);
  // The first buffer starting above Address is found, so the one before it is the only buffer that
  // could contain Address.
  auto Next = Live.upper_bound(Address);
  if (Next == Live.begin()) {
    return false;
  }
  auto Owner = std::prev(Next);
  size_t Offset = Address - Owner->first;
  // Subtracting instead of adding Offset and Size keeps a huge Size from wrapping. In a 16-byte
  // buffer at offset 12, 4 bytes fit and 5 do not.
  return Offset <= Owner->second && Size <= Owner->second - Offset;
}

EFI_STATUS Pool::Allocate(UINT32 MemoryType, UINTN Size, VOID **Buffer) {
  Calls++;
  if (Buffer == nullptr) {
    ProblemList.push_back("AllocatePool called with a null result pointer");
    return EFI_INVALID_PARAMETER;
  }
  // A wrong memory type is only noted; the request is still served.
  if (MemoryType != EfiBootServicesData) {
    ProblemList.push_back("AllocatePool of " + std::to_string(Size) + " bytes with memory type " +
                          MemoryTypeName(MemoryType) + " instead of EfiBootServicesData");
  }
  if (FailingCall == Calls) {
    // Cleared so that the failure strikes once.
    FailingCall = 0;
    return EFI_OUT_OF_RESOURCES;
  }
  if (Size > kLargestBuffer) {
    return EFI_OUT_OF_RESOURCES;
  }
  // A zero-size request still gets a distinct buffer, none of whose bytes may be touched.
  UINT8 *Memory = new (std::nothrow) UINT8[Size];
  if (Memory == nullptr) {
    return EFI_OUT_OF_RESOURCES;
  }
  std::memset(Memory, kFillByte, Size);
  uintptr_t Address = reinterpret_cast<uintptr_t>(Memory);
  Live[Address] = Size;
  // The heap may hand out a released address again; erasing it keeps Live and Freed disjoint.
  Freed.erase(Address);
  *Buffer = Memory;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::Free(VOID *Buffer) {
  uintptr_t Address = reinterpret_cast<uintptr_t>(Buffer);
  auto Found = Live.find(Address);
  if (Found != Live.end()) {
    delete[] static_cast<UINT8 *>(Buffer);
    Live.erase(Found);
    Freed.insert(Address);
    return EFI_SUCCESS;
  }
  if (Buffer == nullptr) {
    ProblemList.push_back("FreePool of a null pointer");
  } else if (Freed.count(Address) != 0) {
    ProblemList.push_back("double free: FreePool of " + PointerText(Buffer) + ", which was already freed");
  } else {
    auto Next = Live.upper_bound(Address);
    // A pointer inside a live buffer is reported with its distance from the start, such as 8 bytes
    // into a buffer of 32.
    if (Next != Live.begin() && Address < std::prev(Next)->first + std::prev(Next)->second) {
      auto Owner = std::prev(Next);
      ProblemList.push_back("FreePool of " + PointerText(Buffer) + ", " +
                            std::to_string(Address - Owner->first) + " bytes into a pool buffer of " +
                            std::to_string(Owner->second) + " bytes");
    } else {
      ProblemList.push_back("FreePool of " + PointerText(Buffer) + ", which the pool did not allocate");
    }
  }
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI Firmware::State::AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer) {
  State &S = Active();
  S.RequireGuest("AllocatePool", "buffer", Buffer, sizeof(VOID *), Access::Write);
  size_t Index =
      S.Begin(CallKind::BootService, "AllocatePool",
              {MemoryTypeName(PoolType), std::to_string(Size) + " bytes", S.Out("buffer", Buffer)});
  EFI_STATUS Status = S.ThePool.Allocate(PoolType, Size, Buffer);
  // The result pointer is read only on success, since on failure it may be null or its target
  // unset.
  return S.End(Index, Status, EFI_ERROR(Status) ? "" : "buffer " + PointerText(*Buffer));
}

EFI_STATUS EFIAPI Firmware::State::FreePool(VOID *Buffer) {
  State &S = Active();
  size_t Index = S.Begin(CallKind::BootService, "FreePool", {"buffer " + PointerText(Buffer)});
  return S.End(Index, S.ThePool.Free(Buffer));
}

}  // namespace sim
