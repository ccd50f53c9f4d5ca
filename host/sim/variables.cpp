// The variable store and the two variable services.
#include <cstring>

#include "host/sim/firmware_state.h"
#include "host/sim/names.h"

namespace sim {

namespace {

// Longer names are not read further: the store holds none that long.
constexpr size_t kLongestName = 1024;
// The store's limit on one variable's data, as real variable stores have one.
constexpr size_t kLargestVariable = size_t{64} * 1024;

// Expects a non-null Name; its callers test for null first. The length test comes before the read,
// so Name[1024] is never touched and a longer name comes back as its first 1024 units.
std::u16string ReadName(const CHAR16 *Name) {
  std::u16string Text;
  while (Text.size() < kLongestName && Name[Text.size()] != 0) {
    Text.push_back(Name[Text.size()]);
  }
  return Text;
}

// Printable escapes control characters, so a guest's name cannot break up the trace line.
std::string NameText(const CHAR16 *Name) {
  return Name == nullptr ? "name null" : "\"" + Printable(Utf8(ReadName(Name))) + "\"";
}

// Reads the size when called, which is before GetVariable overwrites it, so the trace shows the
// capacity the caller offered.
std::string SizeText(const UINTN *Size) {
  return Size == nullptr ? "size null" : "size " + std::to_string(*Size);
}

// The longest text, "attributes 0xFFFFFFFF", is 21 characters and a terminator, which fits in 32.
std::string AttributesText(UINT32 Attributes) {
  char Text[32];
  std::snprintf(Text, sizeof(Text), "attributes 0x%X", Attributes);
  return Text;
}

}  // namespace

// The host's way into the store: it applies neither the attribute rules nor the size limit of the
// guest's service.
void Firmware::SetVariable(std::u16string Name, const EFI_GUID &Vendor, std::vector<uint8_t> Data,
                           uint32_t Attributes) {
  VariableKey Key{std::move(Name), BytesOf(Vendor)};
  if (Data.empty()) {
    // Erasing instead of storing an empty vector keeps a set variable distinct from a missing one.
    S->Variables.erase(Key);
    return;
  }
  S->Variables[std::move(Key)] = StoredVariable{Attributes, std::move(Data)};
}

// Returns a copy, so later changes to the store do not reach the caller.
std::optional<std::vector<uint8_t>> Firmware::Variable(const std::u16string &Name,
                                                       const EFI_GUID &Vendor) const {
  auto Found = S->Variables.find(VariableKey{Name, BytesOf(Vendor)});
  if (Found == S->Variables.end()) {
    return std::nullopt;
  }
  return Found->second.Data;
}

// As the UEFI standard has it: the attributes are returned with the size when
// the buffer is too small, and the data only when it fits.
EFI_STATUS EFIAPI Firmware::State::GetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                               UINT32 *Attributes, UINTN *DataSize, VOID *Data) {
  State &S = Active();
  // These checks precede Begin because building its arguments already reads the name, the GUID and
  // the size.
  S.RequireGuestText("GetVariable", "variable name", VariableName, kLongestName);
  S.RequireGuest("GetVariable", "vendor GUID", VendorGuid, sizeof(EFI_GUID), Access::Read);
  S.RequireGuest("GetVariable", "attributes", Attributes, sizeof(UINT32), Access::Write);
  S.RequireGuest("GetVariable", "data size", DataSize, sizeof(UINTN), Access::Write);
  // Begin runs before the arguments are judged, so refused calls pass through it too; each return
  // below hands Index to End.
  size_t Index =
      S.Begin(CallKind::RuntimeService, "GetVariable",
              {NameText(VariableName), VendorGuid == nullptr ? "vendor null" : GuidName(*VendorGuid),
               S.Out("attributes", Attributes), SizeText(DataSize), S.Out("data", Data)});
  if (VariableName == nullptr || VendorGuid == nullptr || DataSize == nullptr) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  auto Found = S.Variables.find(VariableKey{ReadName(VariableName), BytesOf(*VendorGuid)});
  if (Found == S.Variables.end()) {
    return S.End(Index, EFI_NOT_FOUND);
  }
  const StoredVariable &Stored = Found->second;
  // With 5 bytes stored and *DataSize 4, the caller gets size 5 and the attributes, and Data stays
  // untouched.
  if (*DataSize < Stored.Data.size()) {
    *DataSize = Stored.Data.size();
    if (Attributes != nullptr) {
      *Attributes = Stored.Attributes;
    }
    return S.End(Index, EFI_BUFFER_TOO_SMALL, "size " + std::to_string(*DataSize) + " needed");
  }
  // Tested only after the size, so a caller may ask for the size with *DataSize 0 and a null Data.
  if (Data == nullptr) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  // Checks the stored size, the number of bytes about to be written, which may be less than the
  // caller offered.
  S.RequireGuest("GetVariable", "data", Data, Stored.Data.size(), Access::Write);
  std::memcpy(Data, Stored.Data.data(), Stored.Data.size());
  *DataSize = Stored.Data.size();
  if (Attributes != nullptr) {
    *Attributes = Stored.Attributes;
  }
  // A preset answer replaces the status only after data, size and attributes have been written. It
  // serves one call; calls that returned earlier leave it waiting.
  EFI_STATUS Status = S.GetVariableAnswer.value_or(EFI_SUCCESS);
  S.GetVariableAnswer.reset();
  return S.End(Index, Status, "size " + std::to_string(*DataSize));
}

// A size of 0, or no access attribute, deletes the variable.
EFI_STATUS EFIAPI Firmware::State::SetVariable(const CHAR16 *VariableName, const EFI_GUID *VendorGuid,
                                               UINT32 Attributes, UINTN DataSize, const VOID *Data) {
  State &S = Active();
  S.RequireGuestText("SetVariable", "variable name", VariableName, kLongestName);
  S.RequireGuest("SetVariable", "vendor GUID", VendorGuid, sizeof(EFI_GUID), Access::Read);
  S.RequireGuest("SetVariable", "data", Data, DataSize, Access::Read);
  size_t Index =
      S.Begin(CallKind::RuntimeService, "SetVariable",
              {NameText(VariableName), VendorGuid == nullptr ? "vendor null" : GuidName(*VendorGuid),
               AttributesText(Attributes), "size " + std::to_string(DataSize), "data " + PointerText(Data)});
  // An empty name is refused here, while GetVariable simply looks it up. Null Data is allowed with
  // size 0, since a deletion reads no data.
  if (VariableName == nullptr || VariableName[0] == 0 || VendorGuid == nullptr ||
      (DataSize != 0 && Data == nullptr)) {
    return S.End(Index, EFI_INVALID_PARAMETER);
  }
  constexpr UINT32 kAccess = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  // The access bits are 2 (boot service) and 4 (runtime). Attributes 7 keep both and pass, 5 keep
  // only 4 and are refused, 1 keep neither and go on to the deletion below.
  if ((Attributes & kAccess) == EFI_VARIABLE_RUNTIME_ACCESS) {
    return S.End(Index, EFI_INVALID_PARAMETER, "runtime access needs boot-service access");
  }
  VariableKey Key{ReadName(VariableName), BytesOf(*VendorGuid)};
  if (DataSize == 0 || (Attributes & kAccess) == 0) {
    if (S.Variables.erase(Key) == 0) {
      return S.End(Index, EFI_NOT_FOUND);
    }
    return S.End(Index, EFI_SUCCESS, "deleted");
  }
  // 65536 bytes are accepted and 65537 refused; a refused call leaves the old value in place.
  if (DataSize > kLargestVariable) {
    return S.End(Index, EFI_OUT_OF_RESOURCES);
  }
  const UINT8 *Bytes = static_cast<const UINT8 *>(Data);
  S.Variables[std::move(Key)] = StoredVariable{Attributes, std::vector<uint8_t>(Bytes, Bytes + DataSize)};
  return S.End(Index, EFI_SUCCESS);
}

}  // namespace sim
