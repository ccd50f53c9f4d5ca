// The start-up hook's scenarios, run on the real driver.efi: loaded by the PE
// loader into the simulated firmware, with the simulated platform installed
// before or after the driver starts. Each scenario loads the image anew, so
// that its image-wide state starts at zero.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/sim_fixture.h"
#include "host/pe/pe_loader.h"
#include "host/sim/names.h"
#include "host/sim/platform.h"

namespace {

// The two Twice values install a second instance in the same phase as the first, so the scenario
// can check that the extra one changes nothing.
enum class Install { Never, Before, After, AfterTwice, BeforeTwice };

// Describes the variable by its size and the two bytes the driver's decision depends on;
// SetupBytes fills the rest with zeros.
struct SetupVariable {
  size_t Size;   // 0: no variable
  UINT8 First;   // the byte at offset 243, when the variable reaches it
  UINT8 Second;  // the byte at offset 252, when the variable reaches it
  bool OtherVendor;
};

// Rows are filled by position, so a row that sets a later status must spell out the ones before
// it. EFI_SUCCESS in a status field means that nothing is injected.
struct Scenario {
  const char *Name;
  Install Platform;
  SetupVariable Setup;
  bool Pcd;
  bool ExpectTokenSet;
  // Doubles as the status the entry point is expected to return.
  EFI_STATUS CreateEventFailure = EFI_SUCCESS;
  EFI_STATUS TaggedCallStatus = EFI_SUCCESS;
  EFI_STATUS TokenSetStatus = EFI_SUCCESS;
  EFI_STATUS GetVariableStatus = EFI_SUCCESS;  // returned in place of a success
};

// GoogleTest finds this by argument-dependent lookup and prints the scenario's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const Scenario &S, std::ostream *Out) {
  *Out << S.Name;
}

constexpr SetupVariable kMatch295 = {295, 1, 2, false};

// The expectations are partly derived from the row: one with Pcd false must have matching options,
// because the test then expects one PcdProtocol lookup and no token set.
const Scenario kScenarios[] = {
    {"InstalledBefore", Install::Before, kMatch295, true, true},
    {"InstalledAfter", Install::After, kMatch295, true, true},
    {"SecondInstallHasNoEffect", Install::AfterTwice, kMatch295, true, true},
    {"FirstOfTwoInstancesIsCalled", Install::BeforeTwice, kMatch295, true, true},
    {"NeverInstalled", Install::Never, kMatch295, true, false},
    {"Setup253BytesMatches", Install::Before, {253, 1, 2, false}, true, true},
    {"Options1And1DoNotMatch", Install::Before, {295, 1, 1, false}, true, false},
    {"Options2And2DoNotMatch", Install::After, {295, 2, 2, false}, true, false},
    {"Setup296BytesIsTooLarge", Install::Before, {296, 1, 2, false}, true, false},
    // 252 bytes reach offset 243 only; the stack under the notification holds 2s,
    // so an uncleared buffer would match.
    {"Setup252BytesDoesNotMatch", Install::Before, {252, 1, 2, false}, true, false},
    {"SetupMissing", Install::After, {0, 0, 0, false}, true, false},
    {"SetupUnderAnotherVendorOnly", Install::Before, {295, 1, 2, true}, true, false},
    {"PcdAbsentWhileOptionsMatch", Install::Before, kMatch295, false, false},
    {"TaggedServiceFailureIsIgnored", Install::Before, kMatch295, true, true, EFI_SUCCESS, EFI_DEVICE_ERROR},
    {"TokenSetFailureIsIgnored", Install::After, kMatch295, true, true, EFI_SUCCESS, EFI_SUCCESS,
     EFI_NOT_FOUND},
    {"CreateEventFailureIsReturned", Install::Before, kMatch295, true, false, EFI_OUT_OF_RESOURCES},
    // Only EFI_SUCCESS is success: a warning may come with data that is not the variable's.
    {"GetVariableWarningIsNotSuccess", Install::Before, kMatch295, true, false, EFI_SUCCESS, EFI_SUCCESS,
     EFI_SUCCESS, EFI_WARN_BUFFER_TOO_SMALL},
};

// Equals the value wanted at offset 252. With a 252-byte variable, offset 243 receives its 1 from
// the variable and offset 252 keeps whatever the buffer held, so stale stack contents would
// complete the match.
constexpr UINT8 kStackPoison = 2;
const std::u16string kSetupName = u"Setup";

// A byte is stored only when the size goes past its offset: 252 bytes hold offset 243 but end at
// offset 251, while 253 bytes hold both.
std::vector<uint8_t> SetupBytes(const SetupVariable &Setup) {
  std::vector<uint8_t> Bytes(Setup.Size, 0);
  if (Setup.Size > 243) {
    Bytes[243] = Setup.First;
  }
  if (Setup.Size > 252) {
    Bytes[252] = Setup.Second;
  }
  return Bytes;
}

class DriverImage : public SimFirmwareTest, public ::testing::WithParamInterface<Scenario> {
 protected:
  // Trace indices of the calls the image made (not the platform) to Service.
  std::vector<size_t> ImageCalls(const std::string &Service) const {
    // Indices come out in trace order, so element 0 is the image's first call to the service and
    // comparing two indices compares the times of two calls.
    std::vector<size_t> Indices;
    const std::vector<sim::TraceEntry> &Trace = Firmware.Trace();
    for (size_t Index = 0; Index < Trace.size(); Index++) {
      if (!Trace[Index].ByPlatform && Trace[Index].Service == Service) {
        Indices.push_back(Index);
      }
    }
    return Indices;
  }

  const sim::TraceEntry &At(size_t Index) const { return Firmware.Trace()[Index]; }

  std::string TraceText() const {
    std::string Text;
    for (const sim::TraceEntry &Entry : Firmware.Trace()) {
      // Nested calls are indented two more spaces per level: depth 0 gets two spaces, depth 1 gets
      // four.
      Text += std::string(2 * Entry.Depth + 2, ' ') + (Entry.ByPlatform ? "[platform] " : "") + Entry.Text() +
              "\n";
    }
    return Text;
  }
};

// Configures the platform from the row, runs the image's entry point, makes any late
// installations, and then judges everything from the recorded trace. The two early returns cover
// the rows in which the policy cannot run.
TEST_P(DriverImage, Scenario) {
#ifndef FWT_DRIVER_IMAGE
  GTEST_SKIP() << "built without the driver image";
#else
  const Scenario &S = GetParam();
  pe::LoadResult Loaded = pe::LoadImageFile(FWT_DRIVER_IMAGE);
  ASSERT_TRUE(Loaded.Image) << Loaded.Error;
  Firmware.NameImage(Loaded.Image->Base(), Loaded.Image->Size());
  Firmware.PoisonStackBeforeNotify(kStackPoison);

  sim::Platform Platform(Firmware);
  Platform.SetTaggedCallStatus(S.TaggedCallStatus);
  Platform.SetTokenSetStatus(S.TokenSetStatus);
  if (S.Setup.Size != 0) {
    // The PCD protocol's GUID serves here simply as a different vendor, so a variable of the right
    // name exists but a lookup by name and vendor must miss it.
    Firmware.SetVariable(kSetupName, S.Setup.OtherVendor ? sim::kPcdProtocolGuid : sim::kSetupVariableGuid,
                         SetupBytes(S.Setup));
  }
  if (S.Pcd) {
    Platform.InstallPcd();
  }
  bool Before = S.Platform == Install::Before || S.Platform == Install::BeforeTwice;
  bool After = S.Platform == Install::After || S.Platform == Install::AfterTwice;
  if (Before) {
    Platform.InstallPlatformService();
  }
  if (S.Platform == Install::BeforeTwice) {
    Platform.InstallPlatformService();
  }
  // Armed after the early installations and right before the entry point, whose first call is
  // expected to be CreateEvent.
  if (S.CreateEventFailure != EFI_SUCCESS) {
    Firmware.FailNextCreateEvent(S.CreateEventFailure);
  }
  if (S.GetVariableStatus != EFI_SUCCESS) {
    Firmware.AnswerNextGetVariable(S.GetVariableStatus);
  }

  // EntryStart and EntryEnd bracket the calls made while the entry point ran: an index below
  // EntryEnd happened before it returned, and one at or above it belongs to a later installation.
  size_t EntryStart = Firmware.Trace().size();
  EFI_STATUS Status = Loaded.Image->EntryPoint()(Firmware.ImageHandle(), Firmware.SystemTable());
  size_t EntryEnd = Firmware.Trace().size();
  if (After) {
    Platform.InstallPlatformService();
  }
  if (S.Platform == Install::AfterTwice) {
    Platform.InstallPlatformService();
  }
  // Built after the last firmware call, so a failing check below shows the whole trace.
  SCOPED_TRACE("trace:\n" + TraceText());

  EXPECT_EQ(Status, S.CreateEventFailure) << sim::StatusName(Status);
  std::vector<size_t> Creates = ImageCalls("CreateEvent");
  ASSERT_EQ(Creates.size(), 1u);
  EXPECT_EQ(Creates[0], EntryStart);
  // The third argument is compared with itself, so whatever text stands for the notification
  // function is accepted; the other four and the count of five are fixed.
  EXPECT_EQ(At(Creates[0]).Arguments,
            (std::vector<std::string>{"EVT_NOTIFY_SIGNAL", "TPL_CALLBACK", At(Creates[0]).Arguments[2],
                                      "context null", "event out"}));

  // Without an event there is nothing to register, signal or close, so the checks end here. The
  // loop starts one past EntryStart because that entry is the failed CreateEvent itself.
  if (S.CreateEventFailure != EFI_SUCCESS) {
    for (size_t Index = EntryStart + 1; Index < Firmware.Trace().size(); Index++) {
      EXPECT_TRUE(At(Index).ByPlatform)
          << "the image made a call after CreateEvent failed: " << At(Index).Text();
    }
    EXPECT_EQ(Firmware.LiveEventCount(), 0u);
    EXPECT_TRUE(Platform.TaggedCalls().empty());
    return;
  }

  std::vector<size_t> Registers = ImageCalls("RegisterProtocolNotify");
  std::vector<size_t> Signals = ImageCalls("SignalEvent");
  ASSERT_EQ(Registers.size(), 1u);
  ASSERT_EQ(Signals.size(), 1u);
  EXPECT_EQ(At(Registers[0]).Arguments[0], "PlatformServiceProtocol");
  EXPECT_EQ(At(Registers[0]).Arguments[1], "event #1");
  EXPECT_EQ(At(Signals[0]).Arguments[0], "event #1");
  // Registration has to come first: an installation that fell between a signal whose lookup failed
  // and a later registration would go unnoticed.
  EXPECT_LT(Registers[0], Signals[0]);
  EXPECT_LT(Signals[0], EntryEnd);

  // Every notification first looks for the protocol with no registration key.
  std::vector<size_t> Notifications = ImageCalls("notify");
  // The entry point's own signal causes one notification in every row that gets this far. A late
  // installation adds a second; AfterTwice still ends at two because the event is closed before
  // the second installation.
  size_t ExpectedNotifications = After ? 2 : 1;
  ASSERT_EQ(Notifications.size(), ExpectedNotifications);
  for (size_t Notification : Notifications) {
    EXPECT_EQ(At(Notification).Arguments[0], "event #1");
    EXPECT_EQ(At(Notification).Arguments[1], "TPL_CALLBACK");
    const sim::TraceEntry &Lookup = At(Notification + 1);
    // The text is cut after the first closing parenthesis, which leaves out the status: it differs
    // between a failed and a successful lookup.
    EXPECT_EQ(Lookup.Text().substr(0, Lookup.Text().find(')') + 1),
              "LocateProtocol(PlatformServiceProtocol, registration null, interface out)");
  }
  if (After) {
    EXPECT_EQ(At(Notifications[0] + 1).Status, EFI_NOT_FOUND);
    EXPECT_LT(Notifications[0], EntryEnd);
    // With the notification at index n and its lookup at n + 1, EntryEnd must be n + 2, so nothing
    // else was traced before the entry point returned.
    EXPECT_EQ(Notifications[0] + 2, EntryEnd) << "a failed lookup is the notification's only call";
  }

  std::vector<sim::TaggedCall> Tagged = Platform.TaggedCalls();
  std::vector<size_t> Reads = ImageCalls("GetVariable");
  std::vector<size_t> Closes = ImageCalls("CloseEvent");
  // A lookup that finds nothing must leave both the event and its registration alive, or a later
  // installation could not wake the driver.
  if (S.Platform == Install::Never) {
    EXPECT_TRUE(Tagged.empty());
    EXPECT_TRUE(Reads.empty());
    EXPECT_TRUE(Closes.empty());
    EXPECT_EQ(Firmware.LiveEventCount(), 1u) << "the event waits for an installation";
    EXPECT_EQ(Firmware.NotifyRegistrationCount(), 1u);
    EXPECT_TRUE(Platform.TokenSets().empty());
    return;
  }

  // The tagged service: once, on the first instance, with the tag, at
  // TPL_CALLBACK, before the variable is read.
  ASSERT_EQ(Tagged.size(), 1u);
  EXPECT_EQ(Tagged[0].Interface, Platform.PlatformServiceInstances()[0]);
  EXPECT_EQ(Tagged[0].Tag, 0x30384124u);
  EXPECT_EQ(Tagged[0].Tpl, TPL_CALLBACK);
  // An equality of two booleans, so it checks both ways: early installations must give a tagged
  // call inside the entry point, late ones a call after it.
  EXPECT_EQ(Before, Tagged[0].TraceIndex < EntryEnd)
      << "with the protocol present, the policy runs in SignalEvent";
  ASSERT_EQ(Reads.size(), 1u);
  EXPECT_LT(Tagged[0].TraceIndex, Reads[0]);
  // The size is the buffer's capacity, not the variable's length, so it is 295 in every row. That
  // is why 253 bytes can be read and 296 do not fit.
  EXPECT_EQ(At(Reads[0]).Arguments, (std::vector<std::string>{"\"Setup\"", "SetupVariableGuid",
                                                              "attributes null", "size 295", "data out"}));

  std::vector<sim::TokenSet> Sets = Platform.TokenSets();
  if (S.ExpectTokenSet) {
    ASSERT_EQ(Sets.size(), 1u);
    EXPECT_EQ(Sets[0].Token, 608u);
    EXPECT_EQ(Sets[0].Value, 1u);
    EXPECT_EQ(Sets[0].Tpl, TPL_CALLBACK);
    // The token may be set only after the variable has been read, since the decision rests on its
    // contents.
    EXPECT_LT(Reads[0], Sets[0].TraceIndex);
  } else {
    EXPECT_TRUE(Sets.empty());
  }
  std::vector<size_t> PcdLookups;
  for (size_t Lookup : ImageCalls("LocateProtocol")) {
    if (At(Lookup).Arguments[0] == "PcdProtocol") {
      PcdLookups.push_back(Lookup);
    }
  }
  // A token set implies a match. The row without PCD also matches but has nowhere to set the
  // token, so it is added here; the remaining rows are mismatches or failed reads.
  bool OptionsMatch = S.ExpectTokenSet || !S.Pcd;
  EXPECT_EQ(PcdLookups.size(), OptionsMatch ? 1u : 0u)
      << "PcdProtocol is looked for only when the options match";

  // The event is closed, last, and nothing the image does follows.
  ASSERT_EQ(Closes.size(), 1u);
  // Comparing the full text also checks that closing the event succeeded.
  EXPECT_EQ(At(Closes[0]).Text(), "CloseEvent(event #1) = EFI_SUCCESS");
  for (size_t Index = Closes[0] + 1; Index < Firmware.Trace().size(); Index++) {
    EXPECT_TRUE(At(Index).ByPlatform) << "the image called after closing its event: " << At(Index).Text();
  }
  EXPECT_EQ(Firmware.LiveEventCount(), 0u);
  EXPECT_EQ(Firmware.NotifyRegistrationCount(), 0u);

  // The driver must leave the variable as it found it: no write is traced, and the stored bytes
  // still equal those put in before the run.
  EXPECT_TRUE(ImageCalls("SetVariable").empty());
  if (S.Setup.Size != 0) {
    EXPECT_EQ(
        Firmware.Variable(kSetupName, S.Setup.OtherVendor ? sim::kPcdProtocolGuid : sim::kSetupVariableGuid),
        SetupBytes(S.Setup));
  }
#endif
}

// A protocol may be installed with a null interface; LocateProtocol then
// succeeds and hands back null. The notification treats that as not found:
// it returns without calling through it and keeps waiting.
TEST_F(SimFirmwareTest, NullPlatformServiceInterfaceIsNotCalledThrough) {
#ifndef FWT_DRIVER_IMAGE
  GTEST_SKIP() << "built without the driver image";
#else
  pe::LoadResult Loaded = pe::LoadImageFile(FWT_DRIVER_IMAGE);
  ASSERT_TRUE(Loaded.Image) << Loaded.Error;
  Firmware.NameImage(Loaded.Image->Base(), Loaded.Image->Size());
  sim::Platform Platform(Firmware);
  Platform.InstallPcd();
  {
    // The scope object lives in this block alone, so it is gone before the entry point runs.
    sim::Firmware::PlatformScope Scope(Firmware);
    // A null handle asks the firmware to create a new one for the protocol.
    EFI_HANDLE Handle = nullptr;
    ASSERT_EQ(Firmware.SystemTable()->BootServices->InstallProtocolInterface(
                  &Handle, &sim::kPlatformServiceProtocolGuid, EFI_NATIVE_INTERFACE, nullptr),
              EFI_SUCCESS);
  }
  EXPECT_EQ(Loaded.Image->EntryPoint()(Firmware.ImageHandle(), Firmware.SystemTable()), EFI_SUCCESS);
  // Collected over the whole trace and required below; without it the test would also pass if the
  // driver had not looked for the protocol at all.
  bool Located = false;
  for (const sim::TraceEntry &Entry : Firmware.Trace()) {
    Located |=
        Entry.Text() ==
        "LocateProtocol(PlatformServiceProtocol, registration null, interface out) = EFI_SUCCESS, null";
    EXPECT_NE(Entry.Service, "GetVariable") << "the notification went on past a null interface";
  }
  EXPECT_TRUE(Located);
  EXPECT_TRUE(Platform.TaggedCalls().empty());
  // The event stays open, so a later installation with a usable interface can still be noticed.
  EXPECT_EQ(Firmware.LiveEventCount(), 1u) << "the event keeps waiting";
#endif
}

// The row's name becomes the test's suffix, so it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(StartUpHook, DriverImage, ::testing::ValuesIn(kScenarios),
                         [](const ::testing::TestParamInfo<Scenario> &Info) {
                           return std::string(Info.param.Name);
                         });

}  // namespace
