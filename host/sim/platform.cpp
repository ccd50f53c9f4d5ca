/*
 * Offers the image two protocols whose interfaces are plain arrays of function pointers, where one
 * slot in each records its calls and the others end the run naming the slot. Installing builds
 * such an array, keeps it in the platform's state and publishes it through the firmware's own
 * InstallProtocolInterface. The image later calls bare EFIAPI functions, which find the state
 * through a process-wide pointer, so one platform can exist at a time. A recorded call goes both
 * into the firmware's trace and into a list here, joined by the trace index. The Firmware must
 * outlive the Platform, which holds a reference to it.
 */
#include "host/sim/platform.h"

#include <array>
#include <string>
#include <utility>

#include "host/sim/names.h"

namespace sim {

namespace {

using PlatformServiceTable = std::array<VOID *, Platform::kPlatformServiceSlots>;
using PcdTable = std::array<VOID *, Platform::kPcdSlots>;

// Slots are 8-byte pointers, so slot 113 begins at byte offset 904 and slot 15 at 120.
constexpr size_t kTaggedCallSlot = Platform::kTaggedCallOffset / 8;
constexpr size_t kSet8Slot = Platform::kSet8Offset / 8;
// Guards the unchecked array indexing in the install methods as well as the slot numbers
// themselves.
static_assert(kTaggedCallSlot == 113 && kTaggedCallSlot < Platform::kPlatformServiceSlots);
static_assert(kSet8Slot == 15 && kSet8Slot < Platform::kPcdSlots);

// Not an owner: the constructor points it at the state held by S, and the destructor clears it.
Platform::State *gActivePlatform = nullptr;

Platform::State &ActivePlatform() {
  if (gActivePlatform == nullptr) {
    FailRun("a platform service was called while no simulated platform exists");
  }
  return *gActivePlatform;
}

[[noreturn]] void FailMissingSlot(const char *Protocol, size_t Slot) {
  FailRun(std::string("the image called ") + Protocol + " slot " + std::to_string(Slot) + " (byte offset " +
          std::to_string(Slot * 8) + "), which the simulated platform does not provide");
}

// A stub cannot tell which pointer it was reached through, so the slot number is built into a
// separate function per slot. It declares no parameters and reads none before the run ends.
template <size_t Slot>
EFI_STATUS EFIAPI MissingPlatformServiceSlot() {
  FailMissingSlot("PlatformServiceProtocol", Slot);
}

template <size_t Slot>
EFI_STATUS EFIAPI MissingPcdSlot() {
  FailMissingSlot("PcdProtocol", Slot);
}

// Expands to one stub address per index. The sequence must be as long as the array: a shorter one
// would leave null pointers in the remaining slots.
template <size_t... Slots>
PlatformServiceTable PlatformServiceStubs(std::index_sequence<Slots...>) {
  return {reinterpret_cast<VOID *>(&MissingPlatformServiceSlot<Slots>)...};
}

template <size_t... Slots>
PcdTable PcdStubs(std::index_sequence<Slots...>) {
  return {reinterpret_cast<VOID *>(&MissingPcdSlot<Slots>)...};
}

}  // namespace

struct Platform::State {
  explicit State(Firmware &Owner) : Fw(Owner) {}

  Firmware &Fw;
  // The arrays' addresses are handed out as interfaces, so each array has its own allocation;
  // growing the vector moves the owning pointers and not the slots.
  std::vector<std::unique_ptr<PlatformServiceTable>> PlatformServices;
  std::vector<std::unique_ptr<PcdTable>> Pcds;
  // Both statuses persist: they answer later calls until set again.
  EFI_STATUS TaggedCallStatus = EFI_SUCCESS;
  EFI_STATUS TokenSetStatus = EFI_SUCCESS;
  std::vector<TaggedCall> Calls;
  std::vector<TokenSet> Sets;

  static EFI_STATUS EFIAPI RecordTaggedCall(VOID *This, UINT32 Tag);
  static EFI_STATUS EFIAPI RecordSet8(UINTN TokenNumber, UINT8 Value);

  EFI_STATUS Install(const EFI_GUID &Guid, VOID *Interface);
};

EFI_STATUS EFIAPI Platform::State::RecordTaggedCall(VOID *This, UINT32 Tag) {
  State &S = ActivePlatform();
  size_t Index = S.Fw.BeginCall(CallKind::ProtocolService, "PlatformServiceProtocol.TaggedCall",
                                {S.Fw.Describe(This), "tag " + TagText(Tag)});
  // The index ties this record to its trace entry, so a test can place the call among the
  // firmware's. The priority level is the one in force during the call, and the record is kept
  // even when an error status is returned.
  S.Calls.push_back({This, Tag, S.Fw.CurrentTpl(), Index});
  S.Fw.EndCall(Index, S.TaggedCallStatus, StatusName(S.TaggedCallStatus));
  return S.TaggedCallStatus;
}

// Unlike the tagged call, this service receives no This pointer, so a record cannot show which
// installed instance was used.
EFI_STATUS EFIAPI Platform::State::RecordSet8(UINTN TokenNumber, UINT8 Value) {
  State &S = ActivePlatform();
  size_t Index = S.Fw.BeginCall(CallKind::ProtocolService, "PcdProtocol.Set8",
                                {"token " + std::to_string(TokenNumber), "value " + std::to_string(Value)});
  S.Sets.push_back({TokenNumber, Value, S.Fw.CurrentTpl(), Index});
  S.Fw.EndCall(Index, S.TokenSetStatus, StatusName(S.TokenSetStatus));
  return S.TokenSetStatus;
}

EFI_STATUS Platform::State::Install(const EFI_GUID &Guid, VOID *Interface) {
  // While this lives, the install is traced as the platform's and the firmware skips its
  // guest-pointer checks, which would refuse the host-side GUID once an image is named.
  Firmware::PlatformScope Scope(Fw);
  // A null handle asks for a new one, so installing the same protocol again adds another instance.
  EFI_HANDLE Handle = nullptr;
  return Fw.SystemTable()->BootServices->InstallProtocolInterface(&Handle, &Guid, EFI_NATIVE_INTERFACE,
                                                                  Interface);
}

Platform::Platform(Firmware &Fw) : S(std::make_unique<State>(Fw)) {
  if (gActivePlatform != nullptr) {
    FailRun("a second simulated platform was created while one exists");
  }
  gActivePlatform = S.get();
}

Platform::~Platform() {
  // The arrays are freed with S right after this, so the image must not call through an installed
  // interface any more.
  gActivePlatform = nullptr;
}

EFI_STATUS Platform::InstallPlatformService() {
  auto Table = std::make_unique<PlatformServiceTable>(
      PlatformServiceStubs(std::make_index_sequence<kPlatformServiceSlots>()));
  (*Table)[kTaggedCallSlot] = reinterpret_cast<VOID *>(&State::RecordTaggedCall);
  // The array is complete and owned before it is installed, because installing can run the image's
  // notification, which may locate the interface and call it straight away.
  S->PlatformServices.push_back(std::move(Table));
  return S->Install(kPlatformServiceProtocolGuid, S->PlatformServices.back()->data());
}

EFI_STATUS Platform::InstallPcd() {
  auto Table = std::make_unique<PcdTable>(PcdStubs(std::make_index_sequence<kPcdSlots>()));
  (*Table)[kSet8Slot] = reinterpret_cast<VOID *>(&State::RecordSet8);
  S->Pcds.push_back(std::move(Table));
  return S->Install(kPcdProtocolGuid, S->Pcds.back()->data());
}

// In order of installation. These are the same addresses that were installed, so a recorded This
// can be compared with them; an array stays listed even if its install returned an error.
std::vector<const void *> Platform::PlatformServiceInstances() const {
  std::vector<const void *> Instances;
  for (const auto &Table : S->PlatformServices) {
    Instances.push_back(Table->data());
  }
  return Instances;
}

std::vector<const void *> Platform::PcdInstances() const {
  std::vector<const void *> Instances;
  for (const auto &Table : S->Pcds) {
    Instances.push_back(Table->data());
  }
  return Instances;
}

void Platform::SetTaggedCallStatus(EFI_STATUS Status) {
  S->TaggedCallStatus = Status;
}

void Platform::SetTokenSetStatus(EFI_STATUS Status) {
  S->TokenSetStatus = Status;
}

// Returns a copy, so calls made afterwards appear only when it is asked again.
std::vector<TaggedCall> Platform::TaggedCalls() const {
  return S->Calls;
}

std::vector<TokenSet> Platform::TokenSets() const {
  return S->Sets;
}

}  // namespace sim
