#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/sim_fixture.h"
#include "host/sim/firmware.h"
#include "host/sim/names.h"
#include "host/sim/platform.h"
#include "support/memory.h"

namespace {

using Strings = std::vector<std::string>;

// The context of a test notification: logs "<name>@<level>" and then runs Action.
struct Probe {
  const char *Name;
  sim::Firmware *Fw;
  Strings *Log;
  // May be empty, in which case the notification just logs.
  std::function<void(EFI_EVENT)> Action;
};

VOID EFIAPI ProbeNotify(EFI_EVENT Event, VOID *Context) {
  Probe &P = *static_cast<Probe *>(Context);
  // The entry is written before Action runs, so anything that Action triggers appears after it in
  // the log. The level is the one in force during the notification, not that of the signalling
  // code.
  P.Log->push_back(std::string(P.Name) + "@" + sim::TplName(P.Fw->CurrentTpl()));
  if (P.Action) {
    P.Action(Event);
  }
}

class SimEvents : public SimFirmwareTest {
 protected:
  EFI_BOOT_SERVICES *Bs() { return Firmware.SystemTable()->BootServices; }

  // P is taken by non-const reference because its address is stored in the event; a temporary
  // cannot be passed. EXPECT is used since ASSERT does not compile in a function that returns a
  // value.
  EFI_EVENT Create(EFI_TPL Tpl, Probe &P) {
    EFI_EVENT Event = nullptr;
    EXPECT_EQ(Bs()->CreateEvent(EVT_NOTIFY_SIGNAL, Tpl, ProbeNotify, &P, &Event), EFI_SUCCESS);
    return Event;
  }

  Strings Log;
  // GoogleTest builds a new fixture object for each test, so the log starts empty and no Action
  // carries over.
  Probe A{"A", &Firmware, &Log, {}};
  Probe B{"B", &Firmware, &Log, {}};
  Probe C{"C", &Firmware, &Log, {}};
};

TEST_F(SimEvents, PendingNotificationsRunHighestLevelFirstWhenTheLevelDrops) {
  EFI_EVENT EventA = Create(TPL_CALLBACK, A);
  EFI_EVENT EventB = Create(TPL_NOTIFY, B);
  EFI_EVENT EventC = Create(TPL_CALLBACK, C);

  // RaiseTPL returns the level it replaced, which is what a caller later hands to RestoreTPL.
  EXPECT_EQ(Bs()->RaiseTPL(TPL_HIGH_LEVEL), TPL_APPLICATION);
  // At TPL_HIGH_LEVEL none of the three may run, so the signals stay pending. B is signalled
  // second but must still run first.
  Bs()->SignalEvent(EventA);
  Bs()->SignalEvent(EventB);
  Bs()->SignalEvent(EventC);
  EXPECT_TRUE(Log.empty());

  // Dropping to TPL_CALLBACK releases what lies strictly above it. That is B alone; A and C sit at
  // the new level itself and keep waiting.
  Bs()->RestoreTPL(TPL_CALLBACK);
  EXPECT_EQ(Log, (Strings{"B@TPL_NOTIFY"}));
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_CALLBACK);

  // Now A and C are above the current level and run one after the other, in the order in which
  // they were signalled.
  Bs()->RestoreTPL(TPL_APPLICATION);
  EXPECT_EQ(Log, (Strings{"B@TPL_NOTIFY", "A@TPL_CALLBACK", "C@TPL_CALLBACK"}));
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
}

TEST_F(SimEvents, SignalRunsTheNotificationAtOnceOnlyFromBelowItsLevel) {
  EFI_EVENT EventA = Create(TPL_CALLBACK, A);
  // The current level is TPL_APPLICATION, below the event's, so the notification has finished by
  // the time SignalEvent returns.
  EXPECT_EQ(Bs()->SignalEvent(EventA), EFI_SUCCESS);
  EXPECT_EQ(Log, (Strings{"A@TPL_CALLBACK"}));

  Bs()->RaiseTPL(TPL_CALLBACK);
  Bs()->SignalEvent(EventA);
  // The event is already pending, so this signal adds nothing. The final log has two entries: one
  // from the first signal above and one for this pair.
  Bs()->SignalEvent(EventA);
  EXPECT_EQ(Log.size(), 1u) << "an event at the current level waits";
  Bs()->RestoreTPL(TPL_APPLICATION);
  EXPECT_EQ(Log, (Strings{"A@TPL_CALLBACK", "A@TPL_CALLBACK"})) << "two signals while pending run it once";
}

TEST_F(SimEvents, NotificationsAtOneLevelDoNotInterruptEachOther) {
  EFI_EVENT EventB = Create(TPL_NOTIFY, B);
  EFI_EVENT EventC = Create(TPL_CALLBACK, C);
  // A runs at TPL_CALLBACK. C is at the same level and has to wait until A has returned, while B
  // is higher and interrupts A inside the SignalEvent call, before "A returns" is logged.
  A.Action = [&](EFI_EVENT) {
    Bs()->SignalEvent(EventC);
    Bs()->SignalEvent(EventB);
    Log.push_back("A returns");
  };
  Bs()->SignalEvent(Create(TPL_CALLBACK, A));
  EXPECT_EQ(Log, (Strings{"A@TPL_CALLBACK", "B@TPL_NOTIFY", "A returns", "C@TPL_CALLBACK"}));
}

TEST_F(SimEvents, CloseEventIsSafeInsideTheEventsOwnNotification) {
  A.Action = [&](EFI_EVENT Self) {
    // The handle becomes invalid at once, even though its notification is still running; the
    // signal on the next line must be refused and not queued.
    EXPECT_EQ(Bs()->CloseEvent(Self), EFI_SUCCESS);
    EXPECT_EQ(Bs()->SignalEvent(Self), EFI_INVALID_PARAMETER);
  };
  EFI_EVENT EventA = Create(TPL_CALLBACK, A);
  Bs()->SignalEvent(EventA);
  EXPECT_EQ(Log, (Strings{"A@TPL_CALLBACK"}));
  EXPECT_EQ(Firmware.LiveEventCount(), 0u);
  // The test's own copy of the handle is now stale. It must be recognised as closed and answered
  // with an error.
  EXPECT_EQ(Bs()->CloseEvent(EventA), EFI_INVALID_PARAMETER);
}

TEST_F(SimEvents, ClosingAPendingEventCancelsItsNotification) {
  EFI_EVENT EventA = Create(TPL_CALLBACK, A);
  Bs()->RaiseTPL(TPL_NOTIFY);
  Bs()->SignalEvent(EventA);
  // The event is pending here because the level is above its own. Had the request survived the
  // close, lowering the level would run a notification for an event that no longer exists.
  Bs()->CloseEvent(EventA);
  Bs()->RestoreTPL(TPL_APPLICATION);
  EXPECT_TRUE(Log.empty());
}

TEST_F(SimEvents, TracesEachCallInWords) {
  EFI_EVENT EventA = Create(TPL_CALLBACK, A);
  Bs()->SignalEvent(EventA);
  const std::vector<sim::TraceEntry> &Trace = Firmware.Trace();
  // Two calls give three entries, because the notification run by SignalEvent is recorded too. It
  // stands after SignalEvent although it ends first: an entry takes its place when the call begins
  // and shows its result once that is known.
  ASSERT_EQ(Trace.size(), 3u);
  EXPECT_EQ(Trace[0].Service, "CreateEvent");
  EXPECT_EQ(Trace[0].Arguments[0], "EVT_NOTIFY_SIGNAL");
  EXPECT_EQ(Trace[0].Arguments[1], "TPL_CALLBACK");
  EXPECT_EQ(Trace[0].Arguments[4], "event out");
  // Events are numbered from 1, and the trace prints that number instead of an address, so the
  // text is the same in every run.
  EXPECT_EQ(Trace[0].Result, "EFI_SUCCESS, event #1");
  EXPECT_EQ(Trace[1].Text(), "SignalEvent(event #1) = EFI_SUCCESS");
  EXPECT_EQ(Trace[2].Kind, sim::CallKind::Notification);
  EXPECT_EQ(Trace[2].Depth, 1u) << "run inside SignalEvent";
  EXPECT_EQ(Trace[2].Arguments[0], "event #1");
}

// A loop of calls fills the trace to its limit; the last entry counts the
// calls past it, and the levels still nest.
TEST_F(SimEvents, TheTraceStopsGrowingAtItsLimit) {
  for (int Index = 0; Index < 100005; Index++) {
    Bs()->RestoreTPL(Bs()->RaiseTPL(TPL_CALLBACK));
  }
  const std::vector<sim::TraceEntry> &Trace = Firmware.Trace();
  ASSERT_EQ(Trace.size(), 100001u);
  EXPECT_EQ(Trace.back().Text(), "TraceLimitReached(100000 calls recorded) = 100010 more not recorded");
  EXPECT_EQ(Trace.back().Depth, 0u);
  EXPECT_EQ(Firmware.CurrentTpl(), TPL_APPLICATION);
}

class SimProtocols : public SimEvents {
 protected:
  const EFI_GUID Guid = sim::kPlatformServiceProtocolGuid;
  // Without a Handle argument the call gets a null handle and the firmware makes a new one, so
  // repeated calls put their instances on separate handles. Pass Handle to reuse a handle or to
  // learn which one was made.
  EFI_STATUS Install(VOID *Interface, EFI_HANDLE *Handle = nullptr) {
    EFI_HANDLE Fresh = nullptr;
    return Bs()->InstallProtocolInterface(Handle ? Handle : &Fresh, &Guid, EFI_NATIVE_INTERFACE, Interface);
  }
  // These serve as distinct addresses to pass as interfaces; their values play no part in the
  // tests.
  int First = 1, Second = 2, Third = 3;
};

TEST_F(SimProtocols, InstallationsSignalRegisteredEventsBeforeInstallReturns) {
  EFI_EVENT Event = Create(TPL_CALLBACK, A);
  VOID *Key = nullptr;
  ASSERT_EQ(Bs()->RegisterProtocolNotify(&Guid, Event, &Key), EFI_SUCCESS);
  // The level is below the event's, so the notification runs inside the install call and is
  // already logged when it returns.
  EXPECT_EQ(Install(&First), EFI_SUCCESS);
  EXPECT_EQ(Log, (Strings{"A@TPL_CALLBACK"}));
  Install(&Second);
  EXPECT_EQ(Log.size(), 2u);

  // Closing the event must also remove its registration. A leftover one would make the next
  // install signal a closed event.
  Bs()->CloseEvent(Event);
  EXPECT_EQ(Firmware.NotifyRegistrationCount(), 0u);
  Install(&Third);
  EXPECT_EQ(Log.size(), 2u) << "a closed event is no longer registered";
}

TEST_F(SimProtocols, LocateProtocolFindsTheFirstInstanceOrReportsNotFound) {
  // Starting from a non-null value shows that a failed search clears the result instead of leaving
  // it as it was.
  VOID *Interface = &Third;
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Interface, nullptr);

  Install(&First);
  Install(&Second);
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &First);
  // Two instances are installed by now, but under another GUID, so the search has to compare GUIDs
  // and clear the result again.
  EXPECT_EQ(Bs()->LocateProtocol(&sim::kPcdProtocolGuid, nullptr, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Interface, nullptr);
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(SimProtocols, ARegistrationKeyYieldsEachLaterInstanceOnce) {
  // Installed before the registration, so the key must not return it later.
  Install(&First);
  VOID *Key = nullptr;
  Bs()->RegisterProtocolNotify(&Guid, Create(TPL_CALLBACK, A), &Key);
  Install(&Second);
  Install(&Third);
  VOID *Interface = nullptr;
  // Each successful search with the key moves past the instance it returns: first Second, then
  // Third, then nothing. A search without a key would keep finding First.
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, Key, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &Second);
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, Key, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &Third);
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, Key, &Interface), EFI_NOT_FOUND);
  EXPECT_EQ(Interface, nullptr);
}

TEST_F(SimProtocols, AProtocolGoesOnAHandleOnce) {
  EFI_HANDLE Handle = nullptr;
  EXPECT_EQ(Install(&First, &Handle), EFI_SUCCESS);
  ASSERT_NE(Handle, nullptr);
  // The handle now carries this protocol, and a different interface pointer does not make it a new
  // one.
  EXPECT_EQ(Install(&Second, &Handle), EFI_INVALID_PARAMETER);
  // A null pointer to the handle differs from a pointer to a null handle: the latter asks for a
  // new handle, the former leaves nowhere to store it.
  EXPECT_EQ(Bs()->InstallProtocolInterface(nullptr, &Guid, EFI_NATIVE_INTERFACE, &First),
            EFI_INVALID_PARAMETER);
}

TEST_F(SimProtocols, UninstallRemovesOneInstanceAndRegistrationsStillSeeTheRest) {
  EFI_HANDLE FirstHandle = nullptr, SecondHandle = nullptr;
  Install(&First, &FirstHandle);
  VOID *Key = nullptr;
  Bs()->RegisterProtocolNotify(&Guid, Create(TPL_CALLBACK, A), &Key);
  Install(&Second, &SecondHandle);
  EXPECT_EQ(Bs()->UninstallProtocolInterface(FirstHandle, &Guid, &Second), EFI_NOT_FOUND)
      << "wrong interface";
  EXPECT_EQ(Bs()->UninstallProtocolInterface(SecondHandle, &Guid, &First), EFI_NOT_FOUND) << "wrong handle";
  EXPECT_EQ(Bs()->UninstallProtocolInterface(FirstHandle, &Guid, &First), EFI_SUCCESS);
  EXPECT_EQ(Firmware.ProtocolCount(), 1u);
  VOID *Interface = nullptr;
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, nullptr, &Interface), EFI_SUCCESS);
  EXPECT_EQ(Interface, &Second);
  EXPECT_EQ(Bs()->LocateProtocol(&Guid, Key, &Interface), EFI_SUCCESS) << "the instance after the key stays";
  EXPECT_EQ(Interface, &Second);
  EXPECT_EQ(Bs()->UninstallProtocolInterface(FirstHandle, &Guid, &First), EFI_NOT_FOUND);
}

TEST_F(SimProtocols, AnInstallFailsWhenTheTestAsks) {
  Firmware.FailInstallProtocolInterface(1, EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Install(&First), EFI_SUCCESS);
  EXPECT_EQ(Install(&Second), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Install(&Third), EFI_SUCCESS);
  EXPECT_EQ(Firmware.ProtocolCount(), 2u);
}

// One GetVariable call: what is passed in, and what status, size, data and attributes must come
// out.
struct GetCase {
  const char *Name;
  const CHAR16 *VariableName;
  // The Null flags replace the matching argument with a null pointer. OtherVendor passes a valid
  // GUID under which nothing is stored.
  bool OtherVendor, NullVendor, NullSize, NullData;
  // The buffer size that the caller claims. It must not exceed the 10 bytes of the test's buffer.
  UINTN SizeIn;
  EFI_STATUS Status;
  // The size variable after the call: 4, the stored length, on success and when the buffer is too
  // small, otherwise unchanged from SizeIn.
  UINTN SizeOut;
  size_t BytesWritten;
  bool AttributesWritten;
};

// Null data has two outcomes. With size 0 it is a size query and gives EFI_BUFFER_TOO_SMALL with
// the needed 4; with size 4 the value would fit, so the missing buffer is an invalid parameter.
// The size is thus judged before the data pointer.
constexpr GetCase kGetCases[] = {
    {"exact size", u"Setup", false, false, false, false, 4, EFI_SUCCESS, 4, 4, true},
    {"larger buffer", u"Setup", false, false, false, false, 10, EFI_SUCCESS, 4, 4, true},
    {"buffer one byte short", u"Setup", false, false, false, false, 3, EFI_BUFFER_TOO_SMALL, 4, 0, true},
    {"size query without buffer", u"Setup", false, false, false, true, 0, EFI_BUFFER_TOO_SMALL, 4, 0, true},
    {"unknown name", u"Setup2", false, false, false, false, 10, EFI_NOT_FOUND, 10, 0, false},
    {"name under another vendor", u"Setup", true, false, false, false, 10, EFI_NOT_FOUND, 10, 0, false},
    {"null name", nullptr, false, false, false, false, 10, EFI_INVALID_PARAMETER, 10, 0, false},
    {"null vendor", u"Setup", false, true, false, false, 10, EFI_INVALID_PARAMETER, 10, 0, false},
    {"null size", u"Setup", false, false, true, false, 10, EFI_INVALID_PARAMETER, 10, 0, false},
    {"null data that would fit", u"Setup", false, false, false, true, 4, EFI_INVALID_PARAMETER, 4, 0, false},
};

TEST_F(SimFirmwareTest, GetVariableGivesTheStandardResults) {
  // Stores the bytes 1 to 4 with attributes 3, so that byte Index of the value equals Index + 1.
  Firmware.SetVariable(u"Setup", sim::kSetupVariableGuid, {1, 2, 3, 4}, 3);
  const EFI_GUID Other = sim::kPcdProtocolGuid;
  for (const GetCase &C : kGetCases) {
    SCOPED_TRACE(C.Name);
    UINT8 Data[10];
    // The fill value occurs nowhere in the variable, so bytes that the call must leave alone can
    // be told from those it wrote. 0xFFFF does the same for the attributes.
    std::memset(Data, 0xEE, sizeof(Data));
    UINT32 Attributes = 0xFFFF;
    UINTN Size = C.SizeIn;
    const EFI_GUID *Vendor = C.NullVendor ? nullptr : C.OtherVendor ? &Other : &sim::kSetupVariableGuid;
    EFI_STATUS Status = gRuntimeServices->GetVariable(
        C.VariableName, Vendor, &Attributes, C.NullSize ? nullptr : &Size, C.NullData ? nullptr : Data);
    EXPECT_EQ(Status, C.Status) << sim::StatusName(Status);
    EXPECT_EQ(Size, C.SizeOut);
    for (size_t Index = 0; Index < sizeof(Data); Index++) {
      // For the larger-buffer row, bytes 0 to 3 must read 1 to 4 and bytes 4 to 9 must still be
      // 0xEE.
      EXPECT_EQ(Data[Index], Index < C.BytesWritten ? Index + 1 : 0xEE) << "byte " << Index;
    }
    EXPECT_EQ(Attributes, C.AttributesWritten ? 3u : 0xFFFFu);
  }
}

// A name the image hands a service reaches the trace, and the trace reaches
// a terminal: nothing in it may act on the terminal.
TEST_F(SimFirmwareTest, NamesFromTheImageAreTracedPrintable) {
  UINTN Size = 0;
  gRuntimeServices->GetVariable(u"Set\x1B[2J\u202E\x85up", &sim::kSetupVariableGuid, nullptr, &Size, nullptr);
  EXPECT_EQ(Firmware.Trace().back().Arguments[0], "\"Set\\x1B[2J\\u202E\\x85up\"");
  EXPECT_EQ(sim::Printable("a\xff\xc3\xa9\n"), "a\\xFF\xc3\xa9\\x0A");
}

TEST_F(SimFirmwareTest, SetVariableStoresAndDeletes) {
  const UINT8 Bytes[] = {7, 8};
  EXPECT_EQ(gRuntimeServices->SetVariable(u"Boot0001", &sim::kSetupVariableGuid, 7, sizeof(Bytes), Bytes),
            EFI_SUCCESS);
  EXPECT_EQ(Firmware.Variable(u"Boot0001", sim::kSetupVariableGuid), (std::vector<uint8_t>{7, 8}));
  // A size of 0 deletes the variable, and the data pointer may then be null.
  EXPECT_EQ(gRuntimeServices->SetVariable(u"Boot0001", &sim::kSetupVariableGuid, 7, 0, nullptr), EFI_SUCCESS);
  EXPECT_FALSE(Firmware.Variable(u"Boot0001", sim::kSetupVariableGuid));
  // Deleting it again reports that it is gone; a deleted variable is not kept as an empty one.
  EXPECT_EQ(gRuntimeServices->SetVariable(u"Boot0001", &sim::kSetupVariableGuid, 7, 0, nullptr),
            EFI_NOT_FOUND);
}

TEST(SimPool, FailsExactlyTheNthAllocationFromNow) {
  sim::Firmware Fw;
  sim::Pool &Pool = Fw.GetPool();
  EFI_BOOT_SERVICES *Bs = Fw.SystemTable()->BootServices;
  VOID *Buffers[4] = {};
  // This allocation comes before the arming, so the test shows that the count starts at
  // FailNthAllocation and not at the first allocation.
  Bs->AllocatePool(EfiBootServicesData, 1, &Buffers[0]);
  Pool.FailNthAllocation(3);
  EXPECT_TRUE(Pool.FailureArmed());
  // The variable points at a known address, so an unwanted write by the failing call would show.
  VOID *Untouched = &Buffers;
  EXPECT_EQ(Bs->AllocatePool(EfiBootServicesData, 8, &Buffers[1]), EFI_SUCCESS);
  EXPECT_EQ(Bs->AllocatePool(EfiBootServicesData, 8, &Buffers[2]), EFI_SUCCESS);
  // The third allocation since arming. The failure then disarms itself, and the next allocation
  // succeeds again.
  EXPECT_EQ(Bs->AllocatePool(EfiBootServicesData, 8, &Untouched), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(Untouched, &Buffers) << "a failed allocation writes no result";
  EXPECT_FALSE(Pool.FailureArmed());
  EXPECT_EQ(Bs->AllocatePool(EfiBootServicesData, 5, &Buffers[3]), EFI_SUCCESS);
  // The failed call counts too: one before arming, two successes, the failure and one more. The
  // live bytes are those of the four successes, 1 + 8 + 8 + 5 = 22.
  EXPECT_EQ(Pool.AllocationCalls(), 5u);
  EXPECT_EQ(Pool.LiveCount(), 4u);
  EXPECT_EQ(Pool.LiveBytes(), 22u);
  // New buffers hold a fill pattern to the last byte, so code that expects zeroed memory is not
  // helped by chance.
  EXPECT_EQ(static_cast<UINT8 *>(Buffers[3])[4], sim::Pool::kFillByte);

  Pool.FailNthAllocation(1);
  // Without this cancellation, the request just made would fail the very next allocation.
  Pool.FailNthAllocation(0);
  VOID *Another = nullptr;
  EXPECT_EQ(Bs->AllocatePool(EfiBootServicesData, 1, &Another), EFI_SUCCESS) << "0 cancels";
  Bs->FreePool(Another);
  for (VOID *Buffer : Buffers) {
    EXPECT_EQ(Bs->FreePool(Buffer), EFI_SUCCESS);
  }
  EXPECT_EQ(Pool.LiveCount(), 0u);
  // An injected failure is part of the test and must not be recorded as misuse.
  EXPECT_TRUE(Pool.Problems().empty());
}

struct MisuseCase {
  const char *Name;
  // A std::function, because the foreign-pointer row captures a local array. It returns the status
  // of the call whose result matters, which need not be the last one made.
  std::function<EFI_STATUS(EFI_BOOT_SERVICES *)> Misuse;
  EFI_STATUS Status;
  const char *Problem;
};

TEST(SimPool, RecordsEachMisuseAsAProblem) {
  // Lives on the stack, so its address cannot come from the pool.
  UINT8 Foreign[4];
  const MisuseCase kCases[] = {
      {"double free",
       [](EFI_BOOT_SERVICES *Bs) {
         VOID *Buffer = nullptr;
         Bs->AllocatePool(EfiBootServicesData, 4, &Buffer);
         Bs->FreePool(Buffer);
         return Bs->FreePool(Buffer);
       },
       EFI_INVALID_PARAMETER, "double free"},
      {"foreign pointer", [&](EFI_BOOT_SERVICES *Bs) { return Bs->FreePool(Foreign); }, EFI_INVALID_PARAMETER,
       "which the pool did not allocate"},
      {"pointer inside a buffer",
       [](EFI_BOOT_SERVICES *Bs) {
         VOID *Buffer = nullptr;
         Bs->AllocatePool(EfiBootServicesData, 16, &Buffer);
         // The refused call must leave the buffer allocated. The correct release after it brings
         // the live count to 0, and the one recorded problem is then the inner pointer.
         EFI_STATUS Status = Bs->FreePool(static_cast<UINT8 *>(Buffer) + 4);
         Bs->FreePool(Buffer);
         return Status;
       },
       EFI_INVALID_PARAMETER, "4 bytes into a pool buffer of 16 bytes"},
      {"null pointer", [](EFI_BOOT_SERVICES *Bs) { return Bs->FreePool(nullptr); }, EFI_INVALID_PARAMETER,
       "FreePool of a null pointer"},
      {"wrong memory type",
       [](EFI_BOOT_SERVICES *Bs) {
         VOID *Buffer = nullptr;
         // The allocation succeeds despite the wrong type, so a caller would notice nothing; the
         // recorded problem is the sole sign of it.
         EFI_STATUS Status = Bs->AllocatePool(EfiLoaderData, 4, &Buffer);
         Bs->FreePool(Buffer);
         return Status;
       },
       EFI_SUCCESS, "memory type EfiLoaderData instead of EfiBootServicesData"},
      {"null result pointer",
       [](EFI_BOOT_SERVICES *Bs) { return Bs->AllocatePool(EfiBootServicesData, 4, nullptr); },
       EFI_INVALID_PARAMETER, "null result pointer"},
  };
  for (const MisuseCase &C : kCases) {
    SCOPED_TRACE(C.Name);
    // A new firmware per row keeps earlier problems out, which is why exactly one can be expected.
    sim::Firmware Fw;
    EXPECT_EQ(C.Misuse(Fw.SystemTable()->BootServices), C.Status);
    std::vector<std::string> Problems = Fw.GetPool().Problems();
    ASSERT_EQ(Problems.size(), 1u);
    EXPECT_NE(Problems[0].find(C.Problem), std::string::npos) << Problems[0];
    EXPECT_EQ(Fw.GetPool().LiveCount(), 0u);
  }
}

using SimServicesDeathTest = SimFirmwareTest;

// The suite name ends in DeathTest, which makes GoogleTest run it ahead of the others. EXPECT_EXIT
// executes its statement in a child process, so the fixture's firmware survives in the parent.
TEST_F(SimServicesDeathTest, MissingServicesFailTheRunNamingTheirSlot) {
  // The child has to leave with this status; a crash does not count. The text is a pattern matched
  // against its error output, hence the escaped parentheses further down.
  const auto Fails = ::testing::ExitedWithCode(sim::kFailureExitStatus);
  EXPECT_EXIT(Firmware.SystemTable()->BootServices->SetTimer(nullptr, TimerCancel, 0), Fails,
              "the image called boot service SetTimer, which the simulator does not provide");
  EXPECT_EXIT(Firmware.SystemTable()->BootServices->CreateEventEx(0, 0, nullptr, nullptr, nullptr, nullptr),
              Fails, "boot service CreateEventEx");
  EXPECT_EXIT(Firmware.SystemTable()->RuntimeServices->GetTime(nullptr, nullptr), Fails,
              "runtime service GetTime, which the simulator does not provide");

  sim::Platform Platform(Firmware);
  Platform.InstallPlatformService();
  Platform.InstallPcd();
  using AnyService = EFI_STATUS(EFIAPI *)();
  // The interface is treated as a plain array of 8-byte pointers, so slot 112 lies at byte 112 * 8
  // = 896, and slots 14 and 16 at 112 and 128. They border on slots 113 and 15, which are
  // provided, so an offset error by one would show.
  VOID *const *Services = static_cast<VOID *const *>(Platform.PlatformServiceInstances()[0]);
  VOID *const *Pcd = static_cast<VOID *const *>(Platform.PcdInstances()[0]);
  EXPECT_EXIT(reinterpret_cast<AnyService>(Services[112])(), Fails,
              "PlatformServiceProtocol slot 112 \\(byte offset 896\\), which the simulated platform");
  EXPECT_EXIT(reinterpret_cast<AnyService>(Pcd[14])(), Fails, "PcdProtocol slot 14 \\(byte offset 112\\)");
  EXPECT_EXIT(reinterpret_cast<AnyService>(Pcd[16])(), Fails, "PcdProtocol slot 16 \\(byte offset 128\\)");
}

TEST_F(SimServicesDeathTest, MisusedPriorityLevelsFailTheRun) {
  EFI_BOOT_SERVICES *Bs = Firmware.SystemTable()->BootServices;
  const auto Fails = ::testing::ExitedWithCode(sim::kFailureExitStatus);
  // RestoreTPL may only lower the level, so going from TPL_APPLICATION up to TPL_NOTIFY is an
  // error.
  EXPECT_EXIT(Bs->RestoreTPL(TPL_NOTIFY), Fails,
              "RestoreTPL to TPL_NOTIFY while the level is TPL_APPLICATION");
  Bs->RaiseTPL(TPL_NOTIFY);
  EXPECT_EXIT(Bs->RaiseTPL(TPL_CALLBACK), Fails, "RaiseTPL from TPL_NOTIFY to TPL_CALLBACK");
  // The failing RaiseTPL happened in the child, so the parent is still at TPL_NOTIFY and has to
  // step down itself.
  Bs->RestoreTPL(TPL_APPLICATION);
}

TEST_F(SimFirmwareTest, PlatformRecordsItsServicesAndTracesItsOwnCallsApart) {
  sim::Platform Platform(Firmware);
  Strings Log;
  // Searches for the protocol from inside the notification, as a driver waiting for it would. The
  // result is not used; the call is there to appear in the trace.
  Probe Looker{"looker", &Firmware, &Log, [&](EFI_EVENT) {
                 VOID *Interface = nullptr;
                 gBootServices->LocateProtocol(&sim::kPlatformServiceProtocolGuid, nullptr, &Interface);
               }};
  EFI_EVENT Event = nullptr;
  gBootServices->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, ProbeNotify, &Looker, &Event);
  VOID *Key = nullptr;
  gBootServices->RegisterProtocolNotify(&sim::kPlatformServiceProtocolGuid, Event, &Key);
  ASSERT_EQ(Platform.InstallPlatformService(), EFI_SUCCESS);
  ASSERT_EQ(Platform.InstallPcd(), EFI_SUCCESS);

  const std::vector<sim::TraceEntry> &Trace = Firmware.Trace();
  // In order: CreateEvent, RegisterProtocolNotify, the platform's first install, the notification
  // it sets off, the search made in there, and the second install. That last one has another GUID
  // and signals nothing.
  ASSERT_EQ(Trace.size(), 6u);
  EXPECT_EQ(Trace[2].Service, "InstallProtocolInterface");
  EXPECT_TRUE(Trace[2].ByPlatform);
  EXPECT_EQ(Trace[3].Kind, sim::CallKind::Notification);
  EXPECT_FALSE(Trace[3].ByPlatform) << "a notification's calls are the code under test's";
  EXPECT_EQ(Trace[4].Text(),
            "LocateProtocol(PlatformServiceProtocol, registration null, interface out) = EFI_SUCCESS, "
            "PlatformServiceProtocol on handle #2");
  // Depth counts the calls an entry is nested in: the install is at 0, its notification at 1 and
  // the search inside that at 2.
  EXPECT_EQ(Trace[3].Depth, 1u);
  EXPECT_EQ(Trace[4].Depth, 2u);
  EXPECT_TRUE(Trace[5].ByPlatform);

  VOID *Instance = const_cast<VOID *>(Platform.PlatformServiceInstances()[0]);
  // Slot 113 takes the interface itself and a 32-bit tag. The cast must match that signature,
  // because the table holds untyped pointers.
  auto Tagged = reinterpret_cast<EFI_STATUS(EFIAPI *)(VOID *, UINT32)>(static_cast<VOID **>(Instance)[113]);
  Platform.SetTaggedCallStatus(EFI_DEVICE_ERROR);
  // The preset status comes back to the caller. The trace also spells the tag as text, lowest byte
  // first: 0x24, 0x41, 0x38, 0x30 read "$A80".
  EXPECT_EQ(Tagged(Instance, 0x30384124), EFI_DEVICE_ERROR);
  auto *Pcd = static_cast<VOID **>(const_cast<VOID *>(Platform.PcdInstances()[0]));
  // Unlike the tagged call, slot 15 receives no interface pointer, just the token and an 8-bit
  // value.
  EXPECT_EQ(reinterpret_cast<EFI_STATUS(EFIAPI *)(UINTN, UINT8)>(Pcd[15])(608, 1), EFI_SUCCESS);

  ASSERT_EQ(Platform.TaggedCalls().size(), 1u);
  EXPECT_EQ(Platform.TaggedCalls()[0].Interface, Instance);
  EXPECT_EQ(Platform.TaggedCalls()[0].Tag, 0x30384124u);
  EXPECT_EQ(
      Firmware.Trace()[Platform.TaggedCalls()[0].TraceIndex].Text(),
      "PlatformServiceProtocol.TaggedCall(PlatformServiceProtocol on handle #2, tag 0x30384124 \"$A80\") = "
      "EFI_DEVICE_ERROR");
  ASSERT_EQ(Platform.TokenSets().size(), 1u);
  EXPECT_EQ(Platform.TokenSets()[0].Token, 608u);
  EXPECT_EQ(Platform.TokenSets()[0].Value, 1u);
  EXPECT_EQ(Firmware.Trace().back().Text(), "PcdProtocol.Set8(token 608, value 1) = EFI_SUCCESS");
}

TEST(SimNames, GuidTextRoundTripsAndRejectsMalformedText) {
  // The lower-case digits must be accepted, while GuidText writes upper case, so the text returns
  // normalised and not letter for letter.
  std::optional<EFI_GUID> Guid = sim::ParseGuid("3724cf01-00C2-9762-11B3-0EA8AA897200");
  ASSERT_TRUE(Guid);
  EXPECT_EQ(Guid->Data1, 0x3724CF01u);
  EXPECT_EQ(Guid->Data3, 0x9762u);
  // Data4 starts with the fourth group, 11B3, and continues into the last one, so its first byte
  // is 0x11 and its eighth is the final 00.
  EXPECT_EQ(Guid->Data4[0], 0x11u);
  EXPECT_EQ(Guid->Data4[7], 0x00u);
  EXPECT_EQ(sim::GuidText(*Guid), "3724CF01-00C2-9762-11B3-0EA8AA897200");
  // In turn: no text, one digit too few, a dash one place late, a letter that is no hex digit, and
  // one digit too many.
  for (const char *Bad : {"", "3724CF01-00C2-9762-11B3-0EA8AA89720", "3724CF01-00C2-9762-11B30-EA8AA897200",
                          "3724CF01-00C2-9762-11B3-0EA8AA89720G", "3724CF01-00C2-9762-11B3-0EA8AA8972000"}) {
    EXPECT_FALSE(sim::ParseGuid(Bad)) << Bad;
  }
}

// The fixture itself: a leak or a pool problem must fail the test.
Strings CapturedFailures(const std::function<void()> &Body) {
  ::testing::TestPartResultArray Results;
  {
    ::testing::ScopedFakeTestPartResultReporter Reporter(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &Results);
    // Failures raised on this thread are collected in Results instead of failing the running test.
    // The inner block ends the interception before the messages are read.
    Body();
  }
  Strings Messages;
  for (int Index = 0; Index < Results.size(); Index++) {
    Messages.push_back(Results.GetTestPartResult(Index).message());
  }
  return Messages;
}

class SimFixture : public SimFirmwareTest {};

TEST_F(SimFixture, ReportsLeaksAndPoolProblems) {
  VOID *Leaked = AllocateBootPool(12);
  Strings Failures = CapturedFailures([&] { ExpectPoolClean("here"); });
  ASSERT_EQ(Failures.size(), 1u);
  EXPECT_NE(Failures[0].find("here: the pool still holds 1 buffers (12 bytes): leaked"), std::string::npos);

  // The first call releases the buffer held above; the second is a deliberate double free. The
  // next check therefore finds no leak and exactly one recorded problem.
  gBootServices->FreePool(Leaked);
  gBootServices->FreePool(Leaked);
  Failures = CapturedFailures([&] { ExpectPoolClean("there"); });
  ASSERT_EQ(Failures.size(), 1u);
  EXPECT_NE(Failures[0].find("there: pool problem: double free"), std::string::npos);
}

TEST_F(SimFixture, SweepFailsEachAllocationInTurn) {
  std::vector<bool> Got;
  size_t Runs = RunWithEachAllocationFailing([&] {
    for (int Index = 0; Index < 3; Index++) {
      VOID *Buffer = AllocateBootPool(8);
      // Results of all runs go into one list, three per run, so the position of each false shows
      // which allocation failed in which run.
      Got.push_back(Buffer != nullptr);
      if (Buffer != nullptr) {
        gBootServices->FreePool(Buffer);
      }
    }
  });
  // Three runs with a failure and one without. The sweep needs the last one to find that the code
  // makes no further allocation.
  EXPECT_EQ(Runs, 4u);
  EXPECT_EQ(Got,
            (std::vector<bool>{false, true, true, true, false, true, true, true, false, true, true, true}))
      << "run N fails the N-th of the three allocations; the fourth run fails none";
}

TEST_F(SimFixture, SweepReportsTheRunThatLeaked) {
  // Declared outside the sweep so that the buffers leaked on purpose can be released afterwards.
  std::vector<VOID *> Kept;
  Strings Failures = CapturedFailures([&] {
    RunWithEachAllocationFailing([&] {
      VOID *First = AllocateBootPool(8);
      // Run 1 fails here and holds nothing. Run 2 gets this buffer, fails on the second and leaks
      // the first; run 3 gets both and frees both.
      if (First == nullptr) {
        return;
      }
      VOID *Second = AllocateBootPool(8);
      if (Second == nullptr) {
        Kept.push_back(First);  // the fault: the first buffer is not released
        return;
      }
      gBootServices->FreePool(Second);
      gBootServices->FreePool(First);
    });
  });
  for (VOID *Buffer : Kept) {
    gBootServices->FreePool(Buffer);
  }
  // Run 3 starts and ends with the one leaked buffer. Since each run is compared with its own
  // start, the blame falls on run 2 alone and there is a single failure.
  ASSERT_EQ(Failures.size(), 1u) << ::testing::PrintToString(Failures);
  EXPECT_NE(Failures[0].find("with allocation 2 failing: the pool held 0 buffers before the run and 1 after"),
            std::string::npos)
      << Failures[0];
}

}  // namespace
