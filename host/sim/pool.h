// The boot-services pool of the simulated firmware: every live buffer is
// recorded, so that leaks, double frees and frees of pointers the pool never
// handed out are seen, and any one allocation can be made to fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "uefi/base.h"

namespace sim {

class Pool {
 public:
  // New buffers are filled with this byte, so that code relying on zeroed pool
  // memory fails visibly.
  static constexpr UINT8 kFillByte = 0xAF;
  // Larger requests fail with EFI_OUT_OF_RESOURCES, as a real pool would.
  static constexpr size_t kLargestBuffer = size_t{256} << 20;

  Pool() = default;
  Pool(const Pool &) = delete;
  Pool &operator=(const Pool &) = delete;
  ~Pool();

  // The N-th AllocatePool call from now fails with EFI_OUT_OF_RESOURCES and
  // leaves the result pointer as it was: 1 is the next call, 0 cancels.
  void FailNthAllocation(size_t N);
  // True while a failure asked for by FailNthAllocation has not happened yet.
  bool FailureArmed() const;

  size_t AllocationCalls() const { return Calls; }
  size_t LiveCount() const { return Live.size(); }
  size_t LiveBytes() const;
  bool IsLive(const void *Buffer) const;
  // True when [Start, Start + Size) lies inside one live buffer.
  bool Holds(const void *Start, size_t Size) const;

  // Double frees, frees of pointers the pool did not hand out, memory types
  // other than EfiBootServicesData, null result pointers: one line each.
  std::vector<std::string> Problems() const { return ProblemList; }

 private:
  friend class Firmware;

  EFI_STATUS Allocate(UINT32 MemoryType, UINTN Size, VOID **Buffer);
  EFI_STATUS Free(VOID *Buffer);

  std::map<uintptr_t, size_t> Live;  // start address -> size
  std::set<uintptr_t> Freed;         // released and not handed out again
  std::vector<std::string> ProblemList;
  size_t Calls = 0;
  size_t FailingCall = 0;  // the value of Calls that fails; 0 for none
};

}  // namespace sim
