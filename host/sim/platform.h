// The simulated platform drivers: they publish PlatformServiceProtocol and
// PcdProtocol through the firmware's InstallProtocolInterface, so that
// install notifications fire as on a real machine, and record what the image
// asks of them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "host/sim/firmware.h"

namespace sim {

struct TaggedCall {
  const void *Interface;  // the interface pointer the caller passed
  UINT32 Tag;
  EFI_TPL Tpl;        // the level the call was made at
  size_t TraceIndex;  // its entry in Firmware::Trace()
};

struct TokenSet {
  UINTN Token;
  UINT8 Value;
  EFI_TPL Tpl;
  size_t TraceIndex;
};

class Platform {
 public:
  // PlatformServiceProtocol: 114 slots of 64 bits; the one at byte offset 904
  // records each call. PcdProtocol: a table of kPcdSlots services; the one at
  // byte offset 120 records each 8-bit set. Every other slot fails the run
  // naming its slot.
  static constexpr size_t kPlatformServiceSlots = 114;
  static constexpr size_t kTaggedCallOffset = 904;
  static constexpr size_t kPcdSlots = 48;
  static constexpr size_t kSet8Offset = 120;

  // One platform at a time, on the one firmware.
  explicit Platform(Firmware &Fw);
  ~Platform();
  Platform(const Platform &) = delete;
  Platform &operator=(const Platform &) = delete;

  // Each call installs a new instance on a new handle. Install notifications
  // run before these return, when the level allows.
  EFI_STATUS InstallPlatformService();
  EFI_STATUS InstallPcd();

  // The instances installed so far, in installation order.
  std::vector<const void *> PlatformServiceInstances() const;
  std::vector<const void *> PcdInstances() const;

  // The status the recording services return (EFI_SUCCESS unless changed).
  void SetTaggedCallStatus(EFI_STATUS Status);
  void SetTokenSetStatus(EFI_STATUS Status);

  std::vector<TaggedCall> TaggedCalls() const;
  std::vector<TokenSet> TokenSets() const;

  struct State;

 private:
  std::unique_ptr<State> S;
};

}  // namespace sim
