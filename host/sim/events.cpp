// Priority levels, notification events and the protocol database.
#include <algorithm>

#include "host/sim/firmware_state.h"
#include "host/sim/names.h"

namespace sim {

namespace {

// The depth of stack that gets overwritten; locals of a notification that lie deeper keep their
// old contents.
constexpr size_t kPoisonBytes = size_t{16} * 1024;

// Fills a stretch of stack just below the caller's frame. The notification
// function called right after it gets its frame in that stretch, so its
// locals start out holding Value rather than leftovers of earlier calls.
// Without address-sanitizer redzones the array reaches up to the caller's
// frame, where the notification's first locals go.
__attribute__((noinline, no_sanitize("address"))) void PoisonStack(UINT8 Value) {
  // volatile keeps the compiler from dropping the writes, since nothing reads the array.
  [[maybe_unused]] volatile UINT8 Bytes[kPoisonBytes];
  for (size_t Index = 0; Index < kPoisonBytes; Index++) {
    Bytes[Index] = Value;
  }
}

std::string FunctionText(const Firmware::State &S, EFI_EVENT_NOTIFY Function) {
  return "function " + S.Describe(reinterpret_cast<const void *>(Function));
}

}  // namespace

// Pending mirrors membership of PendingEvents, so an event is queued at most once: signalled twice
// before it is dispatched, it runs once. Appending keeps events of equal level in signalling
// order.
void Firmware::State::MarkPending(SimEvent &Event) {
  if (!Event.Pending) {
    Event.Pending = true;
    PendingEvents.push_back(&Event);
  }
}

// Runs queued notifications whose level is strictly above Floor, highest level first, and leaves
// the current level at Floor. With levels 8, 16 and 8 queued in that order and a Floor of 4, the
// 16 runs first, then the two 8s in queue order. Calls nest when a notification signals an event
// above its own level.
void Firmware::State::DispatchAbove(EFI_TPL Floor) {
  for (;;) {
    // The scan starts afresh each time because the notification just run may have queued or closed
    // events, which invalidates iterators into PendingEvents.
    auto Next = PendingEvents.end();
    for (auto It = PendingEvents.begin(); It != PendingEvents.end(); ++It) {
      // The strict comparison between levels keeps the earliest of equals.
      if ((*It)->Tpl > Floor && (Next == PendingEvents.end() || (*It)->Tpl > (*Next)->Tpl)) {
        Next = It;
      }
    }
    if (Next == PendingEvents.end()) {
      break;
    }
    SimEvent &Event = **Next;
    // Unqueued before it runs, so a notification that signals its own event queues it again for a
    // later pass instead of having the signal ignored.
    PendingEvents.erase(Next);
    Event.Pending = false;
    Tpl = Event.Tpl;
    RunNotification(Event);
  }
  // Needed even when nothing was queued: this assignment is what lowers the level for RestoreTpl.
  Tpl = Floor;
}

void Firmware::State::RunNotification(SimEvent &Event) {
  bool SavedPlatform = PlatformCalling;
  // The notification is image code even when a platform call triggered it, so the services it
  // calls must not be traced as the platform's.
  PlatformCalling = false;
  size_t Index = Begin(CallKind::Notification, "notify",
                       {Describe(&Event), TplName(Event.Tpl), FunctionText(*this, Event.Notify),
                        "context " + Describe(Event.Context)});
  // Comes directly before the notification because a call in between would overwrite part of the
  // filled stack.
  if (StackPoison) {
    PoisonStack(*StackPoison);
  }
  Event.Notify(&Event, Event.Context);
  PlatformCalling = SavedPlatform;
  // A notification that raises the level must restore it before returning. CloseEvent keeps the
  // event object, so Event can be read here even if the notification closed it.
  if (Tpl != Event.Tpl) {
    FailRun("the notification function of event #" + std::to_string(Event.Id) + " returned at " +
            TplName(Tpl) + ", not at its own " + TplName(Event.Tpl));
  }
  Finish(Index, "returned");
}

EFI_TPL EFIAPI Firmware::State::RaiseTpl(EFI_TPL NewTpl) {
  State &S = Active();
  // Recorded before the check, so that a refused call is the last one in the trace FailRun prints.
  size_t Index = S.Begin(CallKind::BootService, "RaiseTPL", {TplName(NewTpl)});
  EFI_TPL Old = S.Tpl;
  if (NewTpl < Old || NewTpl > TPL_HIGH_LEVEL) {
    FailRun("RaiseTPL from " + TplName(Old) + " to " + TplName(NewTpl) +
            ": the new level must be at least the current one and at most TPL_HIGH_LEVEL");
  }
  S.Tpl = NewTpl;
  S.Finish(Index, "was " + TplName(Old));
  return Old;
}

VOID EFIAPI Firmware::State::RestoreTpl(EFI_TPL OldTpl) {
  State &S = Active();
  size_t Index = S.Begin(CallKind::BootService, "RestoreTPL", {TplName(OldTpl)});
  if (OldTpl > S.Tpl) {
    FailRun("RestoreTPL to " + TplName(OldTpl) + " while the level is " + TplName(S.Tpl) +
            ": it may only lower the level");
  }
  // At level 16 with an event of level 8 queued, restoring to 4 runs it before this call returns,
  // while restoring to 8 leaves it queued. Finish comes afterwards, so the notifications are
  // traced as nested in RestoreTPL.
  S.DispatchAbove(OldTpl);
  S.Finish(Index, "");
}

EFI_STATUS EFIAPI Firmware::State::CreateEvent(UINT32 Type, EFI_TPL NotifyTpl,
                                               EFI_EVENT_NOTIFY NotifyFunction, VOID *NotifyContext,
                                               EFI_EVENT *Event) {
  State &S = Active();
  S.RequireGuest("CreateEvent", "event", Event, sizeof(EFI_EVENT), Access::Write);
  S.RequireImageCode("CreateEvent", "notification function", reinterpret_cast<const void *>(NotifyFunction));
  size_t Index = S.Begin(CallKind::BootService, "CreateEvent",
                         {EventTypeName(Type), TplName(NotifyTpl), FunctionText(S, NotifyFunction),
                          "context " + S.Describe(NotifyContext), S.Out("event", Event)});
  // The injected failure is used up by one call. It is taken ahead of the parameter checks, so
  // even an invalid call consumes it, and the caller's event variable is left unwritten.
  if (S.CreateEventFailure) {
    EFI_STATUS Status = *S.CreateEventFailure;
    S.CreateEventFailure.reset();
    return S.End(Index, Status, "injected");
  }
  if (Type != EVT_NOTIFY_SIGNAL) {
    FailRun("CreateEvent of type " + EventTypeName(Type) + ": the simulator provides EVT_NOTIFY_SIGNAL only");
  }
  // An event at TPL_APPLICATION could not run while the level is TPL_APPLICATION, since dispatch
  // wants a level strictly above the floor.
  if (Event == nullptr || NotifyFunction == nullptr || NotifyTpl <= TPL_APPLICATION ||
      NotifyTpl > TPL_HIGH_LEVEL) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  // The event handle is the heap address of the SimEvent, which stays put when the Events vector
  // grows. Numbering by size stays unique because CloseEvent does not remove entries.
  auto Created = std::make_unique<SimEvent>(
      SimEvent{static_cast<unsigned>(S.Events.size() + 1), Type, NotifyTpl, NotifyFunction, NotifyContext});
  *Event = Created.get();
  S.Events.push_back(std::move(Created));
  return S.End(Index, EFI_SUCCESS, S.Describe(*Event));
}

EFI_STATUS EFIAPI Firmware::State::SignalEvent(EFI_EVENT Event) {
  State &S = Active();
  size_t Index = S.Begin(CallKind::BootService, "SignalEvent", {S.Describe(Event)});
  // Looks the pointer up by address without dereferencing it, so an unknown value is refused
  // rather than followed.
  SimEvent *Target = S.FindEvent(Event);
  if (Target == nullptr || Target->Closed) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  S.MarkPending(*Target);
  // A notification above the current level runs before SignalEvent returns.
  if (Target->Tpl > S.Tpl) {
    // With the current level as floor, the level is unchanged on return. An event at or below it
    // stays queued until the level drops.
    S.DispatchAbove(S.Tpl);
  }
  return S.End(Index, EFI_SUCCESS);
}

EFI_STATUS EFIAPI Firmware::State::CloseEvent(EFI_EVENT Event) {
  State &S = Active();
  size_t Index = S.Begin(CallKind::BootService, "CloseEvent", {S.Describe(Event)});
  SimEvent *Target = S.FindEvent(Event);
  if (Target == nullptr || Target->Closed) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  // Only flagged, not destroyed: later uses of the handle are still recognised and refused, and
  // traces can call it closed.
  Target->Closed = true;
  Target->Pending = false;
  std::erase(S.PendingEvents, Target);
  // Destroys the registrations that point at this event, so a later install cannot queue it.
  std::erase_if(S.Registrations, [Target](const auto &Key) { return Key->Event == Target; });
  return S.End(Index, EFI_SUCCESS);
}

EFI_STATUS EFIAPI Firmware::State::InstallProtocolInterface(EFI_HANDLE *Handle, const EFI_GUID *Protocol,
                                                            EFI_INTERFACE_TYPE InterfaceType,
                                                            VOID *Interface) {
  State &S = Active();
  S.RequireGuest("InstallProtocolInterface", "handle", Handle, sizeof(EFI_HANDLE), Access::Write);
  S.RequireGuest("InstallProtocolInterface", "protocol GUID", Protocol, sizeof(EFI_GUID), Access::Read);
  std::string HandleText = Handle == nullptr    ? "handle null"
                           : *Handle == nullptr ? "new handle"
                                                : S.Describe(*Handle);
  size_t Index =
      S.Begin(CallKind::BootService, "InstallProtocolInterface",
              {HandleText, Protocol == nullptr ? "protocol null" : GuidName(*Protocol),
               InterfaceType == EFI_NATIVE_INTERFACE ? "EFI_NATIVE_INTERFACE"
                                                     : "interface type " + std::to_string(InterfaceType),
               "interface " + PointerText(Interface)});
  if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  if (S.InstallFailure && S.InstallsBeforeFailure-- == 0) {
    EFI_STATUS Status = *S.InstallFailure;
    S.InstallFailure.reset();
    return S.End(Index, Status, "as the test asked");
  }
  SimHandle *Target = nullptr;
  if (*Handle == nullptr) {
    Target = S.NewHandle();
  } else {
    Target = S.FindHandle(*Handle);
    if (Target == nullptr) {
      return S.End(Index, EFI_INVALID_PARAMETER);
    }
    for (const ProtocolEntry &Entry : S.Protocols) {
      if (Entry.Handle == Target && GuidsEqual(Entry.Guid, *Protocol)) {
        return S.End(Index, EFI_INVALID_PARAMETER, "already on that handle");
      }
    }
  }
  S.Protocols.push_back({*Protocol, Target, Interface});
  *Handle = Target;
  for (const auto &Key : S.Registrations) {
    if (GuidsEqual(Key->Guid, *Protocol)) {
      S.MarkPending(*Key->Event);
    }
  }
  S.DispatchAbove(S.Tpl);
  return S.End(Index, EFI_SUCCESS, S.Describe(Target));
}

// Removes the instance; a handle left with no protocol stays known, as the
// simulator never reuses one.
EFI_STATUS EFIAPI Firmware::State::UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID *Protocol,
                                                              VOID *Interface) {
  State &S = Active();
  S.RequireGuest("UninstallProtocolInterface", "protocol GUID", Protocol, sizeof(EFI_GUID), Access::Read);
  size_t Index = S.Begin(CallKind::BootService, "UninstallProtocolInterface",
                         {S.Describe(Handle), Protocol == nullptr ? "protocol null" : GuidName(*Protocol),
                          "interface " + PointerText(Interface)});
  if (Protocol == nullptr) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  SimHandle *Target = S.FindHandle(Handle);
  auto Found = std::find_if(S.Protocols.begin(), S.Protocols.end(), [&](const ProtocolEntry &Entry) {
    return Entry.Handle == Target && Entry.Interface == Interface && GuidsEqual(Entry.Guid, *Protocol);
  });
  if (Target == nullptr || Found == S.Protocols.end()) {
    return S.End(Index, EFI_NOT_FOUND);
  }
  // Registrations count the instances they have seen by position.
  size_t Position = static_cast<size_t>(Found - S.Protocols.begin());
  for (const auto &Key : S.Registrations) {
    Key->Seen -= Key->Seen > Position ? 1 : 0;
  }
  S.Protocols.erase(Found);
  return S.End(Index, EFI_SUCCESS);
}

EFI_STATUS EFIAPI Firmware::State::RegisterProtocolNotify(const EFI_GUID *Protocol, EFI_EVENT Event,
                                                          VOID **Registration) {
  State &S = Active();
  S.RequireGuest("RegisterProtocolNotify", "protocol GUID", Protocol, sizeof(EFI_GUID), Access::Read);
  S.RequireGuest("RegisterProtocolNotify", "registration", Registration, sizeof(VOID *), Access::Write);
  size_t Index = S.Begin(CallKind::BootService, "RegisterProtocolNotify",
                         {Protocol == nullptr ? "protocol null" : GuidName(*Protocol), S.Describe(Event),
                          S.Out("registration", Registration)});
  SimEvent *Target = S.FindEvent(Event);
  if (Protocol == nullptr || Registration == nullptr || Target == nullptr || Target->Closed) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  // Seen starts at the end of the database, so the key reports only later installs. With 3 entries
  // present, its first search begins at index 3.
  auto Key = std::make_unique<sim::Registration>(
      sim::Registration{++S.RegistrationsMade, *Protocol, Target, S.Protocols.size()});
  *Registration = Key.get();
  S.Registrations.push_back(std::move(Key));
  return S.End(Index, EFI_SUCCESS, S.Describe(*Registration));
}

// Without a registration the first match in the whole database is returned on every call. With
// one, each call resumes after the previous match, so repeating it until EFI_NOT_FOUND walks
// through the new instances.
EFI_STATUS EFIAPI Firmware::State::LocateProtocol(const EFI_GUID *Protocol, VOID *Registration,
                                                  VOID **Interface) {
  State &S = Active();
  S.RequireGuest("LocateProtocol", "protocol GUID", Protocol, sizeof(EFI_GUID), Access::Read);
  S.RequireGuest("LocateProtocol", "interface", Interface, sizeof(VOID *), Access::Write);
  size_t Index = S.Begin(CallKind::BootService, "LocateProtocol",
                         {Protocol == nullptr ? "protocol null" : GuidName(*Protocol),
                          "registration " + S.Describe(Registration), S.Out("interface", Interface)});
  if (Protocol == nullptr || Interface == nullptr) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  *Interface = nullptr;
  size_t First = 0;
  sim::Registration *Key = nullptr;
  if (Registration != nullptr) {
    for (const auto &Candidate : S.Registrations) {
      if (Candidate.get() == Registration) {
        Key = Candidate.get();
      }
    }
    // A key whose event was closed is no longer in the list and ends here too.
    if (Key == nullptr || !GuidsEqual(Key->Guid, *Protocol)) {
      return S.End(Index, EFI_NOT_FOUND, "not a registration for that protocol");
    }
    First = Key->Seen;
  }
  for (size_t Entry = First; Entry < S.Protocols.size(); Entry++) {
    if (GuidsEqual(S.Protocols[Entry].Guid, *Protocol)) {
      if (Key != nullptr) {
        // From Seen 3, a match at index 5 moves Seen to 6. It is a position in Protocols, so
        // removing or reordering earlier entries would make it skip or repeat instances.
        Key->Seen = Entry + 1;
      }
      *Interface = S.Protocols[Entry].Interface;
      return S.End(Index, EFI_SUCCESS, S.Describe(*Interface));
    }
  }
  if (Key != nullptr) {
    // Nothing in the remainder matched, so the next search can begin with entries added from now
    // on.
    Key->Seen = S.Protocols.size();
  }
  return S.End(Index, EFI_NOT_FOUND);
}

}  // namespace sim
