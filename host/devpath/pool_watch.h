// Tells whether the pool refused an allocation while library code ran. The
// library's parsers and printers report nothing beyond a null node or an
// unchanged accumulator, so a failed allocation shows only in the pool:
// while a PoolWatch lives, AllocatePool goes through a forwarder that counts
// the refusals. The pool services are one pointer shared by the whole
// library, hence one watch at a time.
#pragma once

#include "support/memory.h"

namespace devpath {

class PoolWatch {
 public:
  PoolWatch();
  ~PoolWatch();
  PoolWatch(const PoolWatch &) = delete;
  PoolWatch &operator=(const PoolWatch &) = delete;

  bool AllocationFailed() const;

 private:
  EFI_BOOT_SERVICES *Watched;
  EFI_BOOT_SERVICES Forwarding;
};

}  // namespace devpath
