/*
 * Builds the tables of a simulated UEFI firmware, traces the calls made through them and ends the
 * run when it cannot go on. The constructor fills both service tables and publishes its State
 * through gActive, which is how static services, having no object of their own, find it. A traced
 * call opens with Begin, which hands back an index into the trace, and closes with End or Finish
 * under that index; Depth rises and falls with the pair. Begin is also where a requested stop
 * takes effect. FailRun reaches the trace through gActive to print its tail.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "host/sim/firmware_state.h"
#include "host/sim/names.h"

namespace sim {

namespace {

Firmware::State *gActive = nullptr;

constexpr CHAR16 kVendor[] = u"fwt simulator";
constexpr size_t kTraceLinesOnFailure = 20;
// The calls a run records; enough for any driver that finishes.
constexpr size_t kTraceLimit = 100000;

}  // namespace

std::string TraceEntry::Text() const {
  std::string Line = Service + "(";
  for (size_t Index = 0; Index < Arguments.size(); Index++) {
    Line += (Index == 0 ? "" : ", ") + Arguments[Index];
  }
  Line += ")";
  if (!Result.empty()) {
    Line += " = " + Result;
  }
  return Line;
}

namespace {

std::string gStopMessage;
int gStopStatus = kFailureExitStatus;
// A flag of this type can be written from a signal handler. The store is all RequestStop does;
// Begin reads the flag later, in ordinary code, where strings and stdio may be used.
volatile sig_atomic_t gStopRequested = 0;
void (*gBeforeFail)() = nullptr;

}  // namespace

// Stores the text ahead of time because assigning a string may allocate, which a signal handler
// must not do.
void PrepareStop(std::string Message, int ExitStatus) {
  gStopMessage = std::move(Message);
  gStopStatus = ExitStatus;
}

void RequestStop() {
  gStopRequested = 1;
}

void SetBeforeFail(void (*Action)()) {
  gBeforeFail = Action;
}

void FailRun(const std::string &Message, int ExitStatus) {
  // The action is taken out of gBeforeFail before it runs, so an action that itself ends in
  // FailRun does not start again.
  if (void (*Action)() = std::exchange(gBeforeFail, nullptr)) {
    Action();
  }
  // Flushed before stderr is written, so earlier output comes first when both streams go to one
  // place. _Exit below need not flush stdio buffers, hence the explicit flushes.
  std::fflush(stdout);
  std::fprintf(stderr, "simulator: %s\n", Message.c_str());
  if (gActive != nullptr && !gActive->Trace.empty()) {
    const std::vector<TraceEntry> &Trace = gActive->Trace;
    // With 50 entries printing starts at index 30; with 5 it starts at 0. The comparison keeps the
    // unsigned subtraction from wrapping.
    size_t First = Trace.size() > kTraceLinesOnFailure ? Trace.size() - kTraceLinesOnFailure : 0;
    std::fprintf(stderr, "simulator: the last calls were:\n");
    for (size_t Index = First; Index < Trace.size(); Index++) {
      // An empty string padded to twice the depth makes the indent: a call at depth 2 gets four
      // spaces after the fixed two.
      std::fprintf(stderr, "  %*s%s\n", static_cast<int>(2 * Trace[Index].Depth), "",
                   Trace[Index].Text().c_str());
    }
  }
  std::fflush(stderr);
  // Leaves without running static destructors or atexit handlers, which could otherwise run while
  // a service call is still in progress.
  std::_Exit(ExitStatus);
}

// Turns a GUID into an array that has an ordering, which the variable map needs for its key. The
// bytes are in memory order, not in the order of the printed text.
GuidBytes BytesOf(const EFI_GUID &Guid) {
  GuidBytes Bytes;
  std::memcpy(Bytes.data(), &Guid, Bytes.size());
  return Bytes;
}

Firmware::State &Firmware::State::Active() {
  if (gActive == nullptr) {
    FailRun("a firmware service was called while no simulated firmware exists");
  }
  return *gActive;
}

Firmware::Firmware() : S(std::make_unique<State>()) {
  // Checked before gActive is overwritten, so the failure prints the trace of the firmware that
  // already exists.
  if (gActive != nullptr) {
    FailRun("a second simulated firmware was created while one exists");
  }
  gActive = S.get();
  S->Owner = this;

  // Must come before the assignments below: it writes every service slot and would replace the
  // real services if it ran later.
  FillMissingBootServices(S->Boot);
  S->Boot.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  S->Boot.Hdr.HeaderSize = sizeof(EFI_BOOT_SERVICES);
  S->Boot.RaiseTPL = State::RaiseTpl;
  S->Boot.RestoreTPL = State::RestoreTpl;
  S->Boot.AllocatePool = State::AllocatePool;
  S->Boot.FreePool = State::FreePool;
  S->Boot.CreateEvent = State::CreateEvent;
  S->Boot.SignalEvent = State::SignalEvent;
  S->Boot.CloseEvent = State::CloseEvent;
  S->Boot.InstallProtocolInterface = State::InstallProtocolInterface;
  S->Boot.UninstallProtocolInterface = State::UninstallProtocolInterface;
  S->Boot.RegisterProtocolNotify = State::RegisterProtocolNotify;
  S->Boot.LocateProtocol = State::LocateProtocol;

  FillMissingRuntimeServices(S->Runtime);
  S->Runtime.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  S->Runtime.Hdr.HeaderSize = sizeof(EFI_RUNTIME_SERVICES);
  S->Runtime.GetVariable = State::GetVariable;
  S->Runtime.SetVariable = State::SetVariable;

  S->System.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  S->System.Hdr.HeaderSize = sizeof(EFI_SYSTEM_TABLE);
  S->System.FirmwareVendor = const_cast<CHAR16 *>(kVendor);
  S->System.BootServices = &S->Boot;
  S->System.RuntimeServices = &S->Runtime;

  S->NewHandle();  // the image handle, #1
}

Firmware::~Firmware() {
  // Runs before S is destroyed, so gActive does not outlive the State it points to, and another
  // Firmware can then be created.
  gActive = nullptr;
}

EFI_SYSTEM_TABLE *Firmware::SystemTable() {
  return &S->System;
}

EFI_HANDLE Firmware::ImageHandle() const {
  // Relies on the constructor having made the image handle before any other.
  return S->Handles.front().get();
}

Pool &Firmware::GetPool() {
  return S->ThePool;
}

const std::vector<TraceEntry> &Firmware::Trace() const {
  return S->Trace;
}

void Firmware::FailNextCreateEvent(EFI_STATUS Status) {
  S->CreateEventFailure = Status;
}

void Firmware::FailInstallProtocolInterface(size_t Skipped, EFI_STATUS Status) {
  S->InstallsBeforeFailure = Skipped;
  S->InstallFailure = Status;
}

size_t Firmware::ProtocolCount() const {
  return S->Protocols.size();
}

void Firmware::AnswerNextGetVariable(EFI_STATUS Status) {
  S->GetVariableAnswer = Status;
}

EFI_TPL Firmware::CurrentTpl() const {
  return S->Tpl;
}

size_t Firmware::LiveEventCount() const {
  size_t Count = 0;
  for (const auto &Event : S->Events) {
    // Closed events stay in the list, so its size alone would count too many.
    Count += Event->Closed ? 0 : 1;
  }
  return Count;
}

size_t Firmware::NotifyRegistrationCount() const {
  return S->Registrations.size();
}

void Firmware::NameImage(const void *Base, size_t Size) {
  S->ImageBase = static_cast<const UINT8 *>(Base);
  S->ImageSize = Size;
}

void Firmware::PoisonStackBeforeNotify(std::optional<UINT8> Value) {
  S->StackPoison = Value;
}

// Saves the previous flag instead of assuming false: when an inner scope ends inside an outer one,
// calls are still marked as the platform's.
Firmware::PlatformScope::PlatformScope(Firmware &Fw) : Owner(Fw), Saved(Fw.S->PlatformCalling) {
  Owner.S->PlatformCalling = true;
}

Firmware::PlatformScope::~PlatformScope() {
  Owner.S->PlatformCalling = Saved;
}

size_t Firmware::BeginCall(CallKind Kind, std::string Service, std::vector<std::string> Arguments) {
  return S->Begin(Kind, std::move(Service), std::move(Arguments));
}

// Result is stored as given; unlike End, this does not put the status name in front.
void Firmware::EndCall(size_t Index, EFI_STATUS Status, std::string Result) {
  S->Trace[Index].Status = Status;
  S->Finish(Index, std::move(Result));
}

std::string Firmware::Describe(const void *Pointer) const {
  return S->Describe(Pointer);
}

size_t Firmware::State::Begin(CallKind Kind, std::string Service, std::vector<std::string> Arguments) {
  if (gStopRequested != 0) {
    FailRun(gStopMessage + " in a call to " + Service, gStopStatus);
  }
  // An image that calls services in a loop would otherwise grow the trace
  // until memory runs out.
  if (Trace.size() > kTraceLimit) {
    Unrecorded++;
    Depth++;
    return Trace.size() - 1;
  }
  if (Trace.size() == kTraceLimit) {
    Unrecorded = 1;
    TraceEntry Last;
    Last.Kind = Kind;
    Last.Service = "TraceLimitReached";
    Last.Arguments = {std::to_string(kTraceLimit) + " calls recorded"};
    Last.Depth = Depth++;
    Trace.push_back(std::move(Last));
    return Trace.size() - 1;
  }
  TraceEntry Entry;
  Entry.Kind = Kind;
  Entry.Service = std::move(Service);
  Entry.Arguments = std::move(Arguments);
  // Stands until Finish replaces it, so a call still in progress when the run fails shows up as
  // such in the printed trace.
  Entry.Result = "(no return)";
  Entry.ByPlatform = PlatformCalling;
  Entry.Depth = Depth++;
  Trace.push_back(std::move(Entry));
  return Trace.size() - 1;
}

// Gives a result such as "EFI_SUCCESS, event #1". Status is handed back so that a service can
// close its trace entry and return in one statement.
EFI_STATUS Firmware::State::End(size_t Index, EFI_STATUS Status, const std::string &Extra) {
  Trace[Index].Status = Status;
  Finish(Index, StatusName(Status) + (Extra.empty() ? "" : ", " + Extra));
  return Status;
}

void Firmware::State::Finish(size_t Index, std::string Result) {
  // Only the shared last entry has an index of kTraceLimit; its result is the running count,
  // rewritten each time one of its calls ends.
  Trace[Index].Result =
      Index < kTraceLimit ? std::move(Result) : std::to_string(Unrecorded) + " more not recorded";
  Depth--;
}

SimEvent *Firmware::State::FindEvent(const void *Event) const {
  for (const auto &Candidate : Events) {
    if (Candidate.get() == Event) {
      return Candidate.get();
    }
  }
  return nullptr;
}

SimHandle *Firmware::State::FindHandle(const void *Handle) const {
  for (const auto &Candidate : Handles) {
    if (Candidate.get() == Handle) {
      return Candidate.get();
    }
  }
  return nullptr;
}

SimHandle *Firmware::State::NewHandle() {
  // The number is taken before the handle is added, so the first is #1. Each handle is a separate
  // allocation, so its address stays valid as the vector grows.
  Handles.push_back(std::make_unique<SimHandle>(SimHandle{static_cast<unsigned>(Handles.size() + 1)}));
  return Handles.back().get();
}

// Compares addresses and never reads through Pointer, so a wild value is fine. The order decides
// the wording: an installed interface that lies in the image is named by its protocol, not by its
// image offset.
std::string Firmware::State::Describe(const void *Pointer) const {
  if (Pointer == nullptr) {
    return "null";
  }
  if (const SimEvent *Event = FindEvent(Pointer)) {
    return "event #" + std::to_string(Event->Id) + (Event->Closed ? " (closed)" : "");
  }
  if (const SimHandle *Handle = FindHandle(Pointer)) {
    return "handle #" + std::to_string(Handle->Id);
  }
  for (const ProtocolEntry &Entry : Protocols) {
    if (Entry.Interface == Pointer) {
      return GuidName(Entry.Guid) + " on handle #" + std::to_string(Entry.Handle->Id);
    }
  }
  for (const auto &Key : Registrations) {
    if (Key.get() == Pointer) {
      return "registration #" + std::to_string(Key->Id);
    }
  }
  const UINT8 *Byte = static_cast<const UINT8 *>(Pointer);
  if (ImageBase != nullptr && Byte >= ImageBase && Byte < ImageBase + ImageSize) {
    char Text[32];
    std::snprintf(Text, sizeof(Text), "image+0x%zX", static_cast<size_t>(Byte - ImageBase));
    return Text;
  }
  return PointerText(Pointer);
}

std::string Firmware::State::Out(const char *Name, const void *Pointer) const {
  return std::string(Name) + (Pointer == nullptr ? " null" : " out");
}

}  // namespace sim
