#include "devpath_core.h"

#include <cstdio>

namespace devpath {

namespace {

constexpr uint32_t kActive = 0x00000001;
constexpr uint32_t kForceReconnect = 0x00000002;
constexpr uint32_t kHidden = 0x00000008;
constexpr uint32_t kCategoryMask = 0x00001F00;
constexpr uint32_t kCategoryApp = 0x00000100;

std::string Hex32(uint32_t Value) {
  char Buffer[16];
  std::snprintf(Buffer, sizeof Buffer, "0x%08X", Value);
  return Buffer;
}

// Little-endian: bytes 09 01 00 00 give 0x00000109. The caller must have checked that four bytes
// exist from Offset on. The top byte is widened to unsigned first because shifting it by 24 as an
// int could reach the sign bit.
uint32_t Read32(std::span<const uint8_t> Data, size_t Offset) {
  return Data[Offset] | Data[Offset + 1] << 8 | Data[Offset + 2] << 16 | uint32_t(Data[Offset + 3]) << 24;
}

// The nodes of a path that breaks at Offset, before it: the bytes up to
// there walked with an end-of-path node put after them, which is then left
// out again. Nullopt when the pool runs out.
std::optional<DevicePath> PathBefore(std::span<const uint8_t> Path, size_t Offset, size_t Base,
                                     const PathOptions &Options) {
  static constexpr uint8_t kEndPath[] = {0x7F, 0xFF, 4, 0};
  Bytes Before(Path.begin(), Path.begin() + std::ptrdiff_t(Offset));
  Before.insert(Before.end(), std::begin(kEndPath), std::end(kEndPath));
  PathOptions Plain = Options;
  Plain.CheckLosses = false;
  devpath::Result<DevicePath> Walked = RenderPath(Before, Plain, Base);
  if (!Walked.Ok()) {
    return std::nullopt;
  }
  DevicePath &Shown = Walked.Value;
  Shown.Data.resize(Offset);
  Shown.Nodes.pop_back();
  return std::move(Shown);
}

// The option at Data, whose offsets count from Base; Partial, when given,
// gets every field that decodes before the place where it breaks.
Result<LoadOption> DecodeBare(std::span<const uint8_t> Data, size_t Base, const PathOptions &Options,
                              PartialLoadOption *Partial = nullptr) {
  Result<LoadOption> Result;
  auto Fail = [&](const std::string &Message, size_t Offset, bool OutOfMemory = false) {
    if (Partial != nullptr) {
      Partial->Paths = std::move(Result.Value.Paths);
      Partial->BreaksAt = Offset;
    }
    Result.Value = {};
    Result.Error = Failure{Message, Offset, OutOfMemory};
    return Result;
  };
  if (Data.size() < 6) {
    return Fail("load option of " + std::to_string(Data.size()) +
                    " bytes is shorter than its 6-byte header (attributes, file-path-list length)",
                Base);
  }
  LoadOption &Option = Result.Value;
  Option.Attributes = Read32(Data, 0);
  if (Partial != nullptr) {
    Partial->Attributes = Option.Attributes;
  }
  size_t ListLength = Data[4] | Data[5] << 8;
  size_t Offset = 6;
  for (;; Offset += 2) {
    if (Offset + 2 > Data.size()) {
      return Fail("description at byte offset " + std::to_string(Base + 6) + " has no terminator", Base + 6);
    }
    char16_t Unit = char16_t(Data[Offset] | Data[Offset + 1] << 8);
    if (Unit == 0) {
      Offset += 2;
      break;
    }
    Option.Description.push_back(Unit);
  }
  if (Partial != nullptr) {
    Partial->Description = Option.Description;
  }
  if (ListLength > Data.size() - Offset) {
    return Fail("file-path-list length " + std::to_string(ListLength) + " at byte offset " +
                    std::to_string(Base + 4) + " runs past the end: " + std::to_string(Data.size() - Offset) +
                    " bytes follow the description",
                Base + 4);
  }
  if (ListLength == 0) {
    return Fail("file-path-list length at byte offset " + std::to_string(Base + 4) +
                    " is 0: a load option holds at least one path",
                Base + 4);
  }
  if (Partial != nullptr) {
    Partial->OptionalDataLength = Data.size() - Offset - ListLength;
  }
  std::span<const uint8_t> List = Data.subspan(Offset, ListLength);
  for (size_t Used = 0; Used < ListLength;) {
    devpath::Result<DevicePath> Path = RenderPath(List.subspan(Used), Options, Base + Offset + Used);
    if (!Path.Ok()) {
      if (Partial != nullptr && !Path.Error->OutOfMemory) {
        Partial->BrokenPath = PathBefore(List.subspan(Used), Path.Error->Position - Base - Offset - Used,
                                         Base + Offset + Used, Options);
      }
      return Fail("path " + std::to_string(Option.Paths.size() + 1) +
                      " of the file-path list: " + Path.Error->Message,
                  Path.Error->Position, Path.Error->OutOfMemory);
    }
    for (const std::string &Warning : Path.Warnings) {
      Result.Warnings.push_back("path " + std::to_string(Option.Paths.size() + 1) + ": " + Warning);
    }
    Used += Path.Value.Data.size();
    Option.Paths.push_back(std::move(Path.Value));
  }
  Option.OptionalData.assign(Data.begin() + std::ptrdiff_t(Offset + ListLength), Data.end());
  return Result;
}

}  // namespace

Result<LoadOption> DecodeLoadOption(std::span<const uint8_t> Data, VariableFraming Framing,
                                    const PathOptions &Options) {
  EnsurePool();
  auto Prefixed = [&]() {
    if (Data.size() < 4) {
      Result<LoadOption> Result;
      Result.Error =
          Failure{"variable of " + std::to_string(Data.size()) + " bytes has no 4-byte attribute prefix", 0};
      return Result;
    }
    Result<LoadOption> Result = DecodeBare(Data.subspan(4), 4, Options);
    if (Result.Ok()) {
      Result.Value.VariableAttributes = Read32(Data, 0);
    }
    return Result;
  };
  if (Framing == VariableFraming::Efivarfs) {
    return Prefixed();
  }
  Result<LoadOption> Bare = DecodeBare(Data, 0, Options);
  // Out of memory says nothing about the framing: no other reading is tried.
  if (Framing == VariableFraming::Bare || Bare.Ok() || Bare.Error->OutOfMemory) {
    return Bare;
  }
  Result<LoadOption> WithPrefix = Prefixed();
  return WithPrefix.Ok() ? WithPrefix : Bare;
}

PartialLoadOption DecodeLoadOptionPartly(std::span<const uint8_t> Data, VariableFraming Framing,
                                         const PathOptions &Options) {
  EnsurePool();
  PartialLoadOption Partial;
  bool Prefixed = Framing == VariableFraming::Efivarfs;
  if (Framing == VariableFraming::Automatic) {
    // The automatic reading gives the bare one's failure.
    Result<LoadOption> Decoded = DecodeLoadOption(Data, Framing, Options);
    Prefixed = Decoded.Ok() && Decoded.Value.VariableAttributes.has_value();
  }
  if (!Prefixed) {
    Result<LoadOption> Bare = DecodeBare(Data, 0, Options, &Partial);
    if (Bare.Ok()) {
      Partial.Paths = std::move(Bare.Value.Paths);
    }
    return Partial;
  }
  if (Data.size() < 4) {
    return Partial;
  }
  Partial.VariableAttributes = Read32(Data, 0);
  Result<LoadOption> Decoded = DecodeBare(Data.subspan(4), 4, Options, &Partial);
  if (Decoded.Ok()) {
    Partial.Paths = std::move(Decoded.Value.Paths);
  }
  return Partial;
}

std::string DescribeLoadOptionAttributes(uint32_t Attributes) {
  std::string Words = Attributes & kActive ? "active" : "inactive";
  if (Attributes & kForceReconnect) {
    Words += ", force-reconnect";
  }
  if (Attributes & kHidden) {
    Words += ", hidden";
  }
  // The category is a number in bits 8 to 12, compared whole rather than bit by bit. 0x00000109
  // reads "active, hidden, category app"; other values are printed unshifted, so 0x200 gives
  // "category 0x00000200".
  uint32_t Category = Attributes & kCategoryMask;
  Words += Category == 0              ? ", category boot"
           : Category == kCategoryApp ? ", category app"
                                      : ", category " + Hex32(Category);
  uint32_t Unknown = Attributes & ~(kActive | kForceReconnect | kHidden | kCategoryMask);
  if (Unknown != 0) {
    Words += ", other bits " + Hex32(Unknown);
  }
  return Words;
}

std::string DescribeVariableAttributes(uint32_t Attributes) {
  static constexpr struct {
    uint32_t Bit;
    const char *Word;
  } kBits[] = {{0x01, "non-volatile"},
               {0x02, "boot-service access"},
               {0x04, "runtime access"},
               {0x08, "hardware error record"},
               {0x10, "authenticated write access"},
               {0x20, "time-based authenticated write access"},
               {0x40, "append write"}};
  std::string Words;
  uint32_t Known = 0;
  for (const auto &Entry : kBits) {
    // Known is gathered from the table itself, so a new row also leaves the "other bits"
    // remainder. 0x87 names the three lowest bits and then "other bits 0x00000080".
    Known |= Entry.Bit;
    if (Attributes & Entry.Bit) {
      Words += (Words.empty() ? "" : ", ") + std::string(Entry.Word);
    }
  }
  if (Attributes & ~Known) {
    Words += (Words.empty() ? "other bits " : ", other bits ") + Hex32(Attributes & ~Known);
  }
  return Words.empty() ? "none" : Words;
}

}  // namespace devpath
