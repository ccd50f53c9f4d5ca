// A simulated UEFI firmware, good enough to run the driver image on the host:
// priority levels and notification events, a protocol database with install
// notifications, a variable store, and the boot-services pool. Every service
// is EFIAPI, so the real image calls it with the convention it was built for;
// every service the simulator does not provide fails the run, naming itself.
//
// Every call through the tables is traced: service, arguments in words,
// status. The simulated platform (platform.h) adds its own protocol calls to
// the same trace, so the order of everything the image did can be checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/sim/pool.h"
#include "uefi/services.h"

namespace sim {

enum class CallKind { BootService, RuntimeService, ProtocolService, Notification };

struct TraceEntry {
  CallKind Kind;
  // "CreateEvent", "PlatformServiceProtocol.TaggedCall"; "notify" for a
  // notification function the firmware ran.
  std::string Service;
  // One string per argument, e.g. {"EVT_NOTIFY_SIGNAL", "TPL_CALLBACK", "function image+0x1040",
  // "context null", "event out"}; an output pointer reads "<name> out", or "<name> null".
  std::vector<std::string> Arguments;
  // The returned status; EFI_SUCCESS for services that return none.
  EFI_STATUS Status = EFI_SUCCESS;
  // The result and the outputs in words, e.g. "EFI_SUCCESS, event #1".
  std::string Result;
  // Made by the simulated platform or the test, not by the code under test.
  bool ByPlatform = false;
  // Traced calls in progress when the call was made: a notification run by
  // SignalEvent is one deeper than it, the calls of the notification two.
  unsigned Depth = 0;

  // "CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ...) = EFI_SUCCESS, event #1"
  std::string Text() const;
};

// Prints Message on stderr with the last trace entries and ends the process
// with ExitStatus. Used when the code under test does something the simulator
// cannot go on from; tests catch it with EXPECT_DEATH.
constexpr int kFailureExitStatus = 3;
[[noreturn]] void FailRun(const std::string &Message, int ExitStatus = kFailureExitStatus);

// A stop the run makes at the next service call: PrepareStop sets what
// FailRun will say (the service's name is added) before RequestStop may be
// called, which a signal handler can do.
void PrepareStop(std::string Message, int ExitStatus);
void RequestStop();

// Runs once at the start of FailRun: a program that prints the trace as it
// goes prints the rest of it there.
void SetBeforeFail(void (*Action)());

class Firmware {
 public:
  static constexpr UINT32 kDefaultVariableAttributes =
      EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

  // One firmware at a time per process: the EFIAPI services reach it through
  // a process-wide pointer.
  Firmware();
  ~Firmware();
  Firmware(const Firmware &) = delete;
  Firmware &operator=(const Firmware &) = delete;

  EFI_SYSTEM_TABLE *SystemTable();
  // A handle with no protocols, to pass to an image's entry point.
  EFI_HANDLE ImageHandle() const;
  Pool &GetPool();

  // The variable store, keyed by (name, vendor GUID). Empty data deletes.
  void SetVariable(std::u16string Name, const EFI_GUID &Vendor, std::vector<uint8_t> Data,
                   uint32_t Attributes = kDefaultVariableAttributes);
  std::optional<std::vector<uint8_t>> Variable(const std::u16string &Name, const EFI_GUID &Vendor) const;

  const std::vector<TraceEntry> &Trace() const;

  // The next CreateEvent returns Status and creates nothing.
  void FailNextCreateEvent(EFI_STATUS Status);
  // After Skipped more InstallProtocolInterface calls, the next one returns
  // Status and installs nothing.
  void FailInstallProtocolInterface(size_t Skipped, EFI_STATUS Status);
  // Protocol instances installed and not uninstalled.
  size_t ProtocolCount() const;
  // The next GetVariable that succeeds returns Status instead of EFI_SUCCESS,
  // as a firmware does with a warning.
  void AnswerNextGetVariable(EFI_STATUS Status);

  EFI_TPL CurrentTpl() const;
  size_t LiveEventCount() const;
  // Protocol-install registrations whose event is still open.
  size_t NotifyRegistrationCount() const;

  // Addresses inside [Base, Base + Size) are traced as "image+0x...".
  void NameImage(const void *Base, size_t Size);

  // Before each notification function runs, the stack its frame will occupy
  // is filled with Value, so that a local buffer the notification reads
  // without initialising holds Value rather than whatever earlier calls left:
  // a test can then choose a Value that makes such a read visible. nullopt
  // turns the filling off (the default).
  void PoisonStackBeforeNotify(std::optional<UINT8> Value);

  // For the simulated platform: calls made while a PlatformScope is alive are
  // traced as ByPlatform, except those made from the notifications they run.
  class PlatformScope {
   public:
    explicit PlatformScope(Firmware &Fw);
    ~PlatformScope();
    PlatformScope(const PlatformScope &) = delete;
    PlatformScope &operator=(const PlatformScope &) = delete;

   private:
    Firmware &Owner;
    bool Saved;
  };

  // For the simulated platform: adds its own service calls to the trace.
  size_t BeginCall(CallKind Kind, std::string Service, std::vector<std::string> Arguments);
  void EndCall(size_t Index, EFI_STATUS Status, std::string Result);

  // A pointer in words: "null", "event #1", "handle #2", "PcdProtocol on handle #3",
  // "registration #1", "image+0x1040", or its address.
  std::string Describe(const void *Pointer) const;

  // The simulator's own sources see its definition (firmware_state.h).
  struct State;

 private:
  std::unique_ptr<State> S;
};

}  // namespace sim
