// Inside the simulated firmware: its tables and the state its services share.
// Only the simulator's own sources include this.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/sim/firmware.h"

namespace sim {

struct SimEvent {
  unsigned Id;
  UINT32 Type;
  EFI_TPL Tpl;
  EFI_EVENT_NOTIFY Notify;
  VOID *Context;
  bool Pending = false;
  bool Closed = false;
};

struct SimHandle {
  unsigned Id;
};

struct ProtocolEntry {
  EFI_GUID Guid;
  SimHandle *Handle;
  VOID *Interface;
};

struct Registration {
  unsigned Id;
  EFI_GUID Guid;
  SimEvent *Event;
  size_t Seen;  // entries of the protocol database already reported through this key
};

struct StoredVariable {
  uint32_t Attributes;
  std::vector<uint8_t> Data;
};

using GuidBytes = std::array<UINT8, 16>;
using VariableKey = std::pair<std::u16string, GuidBytes>;

GuidBytes BytesOf(const EFI_GUID &Guid);

struct Firmware::State {
  Firmware *Owner = nullptr;
  EFI_SYSTEM_TABLE System{};
  EFI_BOOT_SERVICES Boot{};
  EFI_RUNTIME_SERVICES Runtime{};
  Pool ThePool;
  std::vector<TraceEntry> Trace;
  // Calls made after the trace was full, counted in its last entry.
  size_t Unrecorded = 0;
  bool PlatformCalling = false;
  unsigned Depth = 0;  // traced calls in progress

  EFI_TPL Tpl = TPL_APPLICATION;
  // Events are kept, closed or not, until the firmware goes: a handle stays
  // recognisable after CloseEvent, even inside its own notification.
  std::vector<std::unique_ptr<SimEvent>> Events;
  std::vector<SimEvent *> PendingEvents;  // in signal order
  std::optional<EFI_STATUS> CreateEventFailure;
  // The InstallProtocolInterface calls to let through before one fails, and its status.
  size_t InstallsBeforeFailure = 0;
  std::optional<EFI_STATUS> InstallFailure;
  std::optional<EFI_STATUS> GetVariableAnswer;

  std::vector<std::unique_ptr<SimHandle>> Handles;
  std::vector<ProtocolEntry> Protocols;  // in installation order
  std::vector<std::unique_ptr<Registration>> Registrations;
  unsigned RegistrationsMade = 0;

  std::map<VariableKey, StoredVariable> Variables;

  const UINT8 *ImageBase = nullptr;
  size_t ImageSize = 0;
  std::optional<UINT8> StackPoison;
  uintptr_t StackLow = 0;  // the calling thread's stack, found on first use
  size_t StackSize = 0;

  static State &Active();

  // Guest pointers (guest_memory.cpp): each Require fails the run when the
  // image passed a pointer the service cannot use; null passes, for the
  // service to refuse.
  enum class Access { Read, Write };
  bool ChecksPointers() const;
  bool GuestMayUse(const void *Pointer, size_t Size);
  void RequireGuest(const char *Service, const char *Argument, const void *Pointer, size_t Size, Access Kind);
  // A function the firmware will call later: it must lie in the image.
  void RequireImageCode(const char *Service, const char *Argument, const void *Function);
  // A zero-terminated name, read no further than Longest code units.
  void RequireGuestText(const char *Service, const char *Argument, const CHAR16 *Text, size_t Longest);

  SimEvent *FindEvent(const void *Event) const;
  SimHandle *FindHandle(const void *Handle) const;
  SimHandle *NewHandle();
  std::string Describe(const void *Pointer) const;
  std::string Out(const char *Name, const void *Pointer) const;

  size_t Begin(CallKind Kind, std::string Service, std::vector<std::string> Arguments);
  EFI_STATUS End(size_t Index, EFI_STATUS Status, const std::string &Extra = "");
  // Ends a call that returns no status.
  void Finish(size_t Index, std::string Result);

  // Runs the pending notifications above Floor, highest level first, each at
  // its own level, and leaves the level at Floor.
  void DispatchAbove(EFI_TPL Floor);
  void RunNotification(SimEvent &Event);
  void MarkPending(SimEvent &Event);

  // The services, as the tables hold them.
  static EFI_TPL EFIAPI RaiseTpl(EFI_TPL NewTpl);
  static VOID EFIAPI RestoreTpl(EFI_TPL OldTpl);
  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID **Buffer);
  static EFI_STATUS EFIAPI FreePool(VOID *Buffer);
  static EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                       VOID *NotifyContext, EFI_EVENT *Event);
  static EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event);
  static EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event);
  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                                    EFI_INTERFACE_TYPE InterfaceType, VOID *Interface);
  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                      VOID *Interface);
  static EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                                  VOID **Registration);
  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID *Protocol, VOID *Registration, VOID **Interface);
  static EFI_STATUS EFIAPI GetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                       UINT32 *Attributes, UINTN *DataSize, VOID *Data);
  static EFI_STATUS EFIAPI SetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                       UINT32 Attributes, UINTN DataSize, const VOID *Data);
};

// Fills every slot of both tables with a function that fails the run naming
// the slot; the firmware then puts its services over the ones it provides.
void FillMissingBootServices(EFI_BOOT_SERVICES &Table);
void FillMissingRuntimeServices(EFI_RUNTIME_SERVICES &Table);

}  // namespace sim
