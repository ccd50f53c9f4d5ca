// boot: what a machine boots, read from an efivarfs directory. Every problem
// is reported where it occurs and the listing goes on; the exit status says
// whether there was one. Nothing is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>

#include "tool.h"

namespace devpath {

namespace {

constexpr std::string_view kGlobalGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr size_t kPrefix = 4;  // efivarfs puts the variable's attributes first

struct Kind {
  const char *Prefix;  // "Boot" for Boot####
  const char *Order;   // the variable that orders them, or null
  const char *Key;     // the JSON member
};

constexpr Kind kKinds[] = {
    {"Boot", "BootOrder", "boot"},
    {"Driver", "DriverOrder", "driver"},
    {"SysPrep", "SysPrepOrder", "sysprep"},
    {"PlatformRecovery", nullptr, "platform_recovery"},
};

constexpr const char *kConsoles[] = {"ConIn", "ConOut", "ErrOut"};

using Variables = std::map<std::string, Bytes>;

std::string Number4(unsigned Number) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "%04X", Number);
  return Buffer;
}

bool SameGuid(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

// The global variables of the directory by name, each with its prefix.
std::optional<Variables> ReadVariables(Streams &Io, const std::string &Directory, std::string &Error) {
  std::error_code Code;
  std::filesystem::directory_iterator Entries(Directory, Code);
  if (Code) {
    Error = "cannot read the directory " + Directory + ": " + Code.message();
    return std::nullopt;
  }
  Variables Found;
  for (const std::filesystem::directory_entry &Entry : Entries) {
    std::string Name = Entry.path().filename().string();
    if (Name.size() <= kGlobalGuid.size() + 1 || Name[Name.size() - kGlobalGuid.size() - 1] != '-' ||
        !SameGuid(std::string_view(Name).substr(Name.size() - kGlobalGuid.size()), kGlobalGuid)) {
      continue;
    }
    std::string ReadError;
    std::optional<Bytes> Data = ReadBytes(Io, Entry.path().string(), ReadError);
    Found[Name.substr(0, Name.size() - kGlobalGuid.size() - 1)] = Data.value_or(Bytes{});
  }
  return Found;
}

// The number of a Prefix#### name: four upper-case hex digits.
std::optional<unsigned> EntryNumber(const std::string &Name, std::string_view Prefix) {
  if (Name.size() != Prefix.size() + 4 || Name.compare(0, Prefix.size(), Prefix) != 0) {
    return std::nullopt;
  }
  unsigned Number = 0;
  for (char Digit : Name.substr(Prefix.size())) {
    bool Decimal = Digit >= '0' && Digit <= '9', Upper = Digit >= 'A' && Digit <= 'F';
    if (!Decimal && !Upper) {
      return std::nullopt;
    }
    Number = Number << 4 | unsigned(Decimal ? Digit - '0' : Digit - 'A' + 10);
  }
  return Number;
}

class Listing {
 public:
  Listing(Streams &Output, const Options &Given, Variables Read)
      : Io(Output), O(Given), Found(std::move(Read)) {}

  int Run() {
    Doc["directory"] = O.Input;
    Doc["boot_current"] = Word("BootCurrent");
    Doc["boot_next"] = Word("BootNext");
    Doc["timeout"] = Word("Timeout");
    for (const Kind &Each : kKinds) {
      Entries(Each);
    }
    Json Consoles = Json::object();
    for (const char *Name : kConsoles) {
      Consoles[Name] = Console(Name);
    }
    Doc["consoles"] = Consoles;
    Doc["problems"] = Problems;
    if (O.Json) {
      Io.Out << Doc.dump(2) << "\n";
    }
    for (const std::string &Each : Problems) {
      Io.Err << "devpath: " << Each << "\n";
    }
    return Problems.empty() ? kSuccess : kMalformedInput;
  }

 private:
  void Problem(const std::string &Name, const std::string &Message) {
    Problems.push_back(Name + ": " + Message);
  }

  // The value after the prefix, or nullopt (a problem when the variable is
  // there but too short).
  std::optional<std::span<const uint8_t>> Value(const std::string &Name) {
    auto At = Found.find(Name);
    if (At == Found.end()) {
      return std::nullopt;
    }
    if (At->second.size() < kPrefix) {
      Problem(Name, std::to_string(At->second.size()) + " bytes, without the 4-byte attribute prefix");
      return std::nullopt;
    }
    return std::span<const uint8_t>(At->second).subspan(kPrefix);
  }

  std::optional<std::vector<unsigned>> Words(const std::string &Name) {
    std::optional<std::span<const uint8_t>> Data = Value(Name);
    if (!Data) {
      return std::nullopt;
    }
    if (Data->size() % 2 != 0) {
      Problem(Name, std::to_string(Data->size()) + " bytes, not a whole number of 2-byte values");
      return std::nullopt;
    }
    std::vector<unsigned> Out;
    for (size_t Index = 0; Index < Data->size(); Index += 2) {
      Out.push_back(unsigned((*Data)[Index] | (*Data)[Index + 1] << 8));
    }
    return Out;
  }

  Json Word(const std::string &Name) {
    std::optional<std::vector<unsigned>> Values = Words(Name);
    if (Values && Values->size() != 1) {
      Problem(Name, std::to_string(2 * Values->size()) + " bytes where 2 belong");
      Values.reset();
    }
    if (!O.Json) {
      std::string Shown = !Values             ? "not set"
                          : Name == "Timeout" ? std::to_string(Values->front()) + " seconds"
                                              : Number4(Values->front());
      if (Values && Name == "Timeout" && Values->front() == 0xFFFF) {
        Shown = "0xFFFF (wait for a key)";
      }
      Io.Out << Name << ": " << Shown << "\n";
    }
    return Values ? Json(Values->front()) : Json(nullptr);
  }

  void Entries(const Kind &Each) {
    std::optional<std::vector<unsigned>> Order;
    if (Each.Order) {
      Order = Words(Each.Order);
    }
    std::vector<unsigned> Present;
    for (const auto &[Name, Data] : Found) {
      if (std::optional<unsigned> Number = EntryNumber(Name, Each.Prefix)) {
        Present.push_back(*Number);
      }
    }
    if (std::string_view(Each.Key) != "boot" && !Order && Present.empty()) {
      Doc[Each.Key] = Json::array();
      if (Each.Order) {
        Doc[std::string(Each.Key) + "_order"] = nullptr;
      }
      return;
    }
    if (Each.Order) {
      Doc[std::string(Each.Key) + "_order"] = Order ? Json(*Order) : Json(nullptr);
      if (!O.Json) {
        std::string Shown;
        for (unsigned Number : Order.value_or(std::vector<unsigned>{})) {
          Shown += (Shown.empty() ? "" : ",") + Number4(Number);
        }
        Io.Out << Each.Order << ": " << (Order ? Shown : "not set") << "\n";
      }
    }
    std::vector<unsigned> Listed = Order.value_or(std::vector<unsigned>{});
    for (unsigned Number : Present) {
      if (std::find(Listed.begin(), Listed.end(), Number) == Listed.end()) {
        Listed.push_back(Number);
      }
    }
    Json List = Json::array();
    size_t InOrder = Order ? Order->size() : 0;
    for (size_t Index = 0; Index < Listed.size(); Index++) {
      List.push_back(Entry(Each, Listed[Index], Index < InOrder ? std::optional(Index + 1) : std::nullopt));
    }
    Doc[Each.Key] = List;
  }

  Json Entry(const Kind &Each, unsigned Number, std::optional<size_t> Position) {
    std::string Name = Each.Prefix + Number4(Number);
    Json Out = {{"name", Name},
                {"number", Number},
                {"order_position", Position ? Json(*Position) : Json(nullptr)},
                {"option", nullptr},
                {"error", nullptr}};
    std::string Place = Each.Order == nullptr ? ""
                        : Position ? std::string(" (") + Each.Order + " " + std::to_string(*Position) + ")"
                                   : std::string(" (not in ") + Each.Order + ")";
    auto Broken = [&](const std::string &Message, std::optional<size_t> Offset) {
      Problem(Name, Message);
      Out["error"] = {{"message", Message}, {"offset", Offset ? Json(*Offset) : Json(nullptr)}};
      if (!O.Json) {
        Io.Out << Name << Place << ": " << EscapeControls(Message) << "\n";
      }
      return Out;
    };
    auto At = Found.find(Name);
    if (At == Found.end()) {
      return Broken(std::string("named in ") + Each.Order + ", but there is no " + Name + " variable",
                    std::nullopt);
    }
    Result<LoadOption> Decoded = DecodeLoadOption(At->second, VariableFraming::Efivarfs, Listed());
    if (!Decoded.Ok()) {
      return Broken("broken: " + Decoded.Error->Message, Decoded.Error->Position);
    }
    Out["option"] = LoadOptionJson(Decoded.Value, Decoded.Warnings);
    if (!O.Json) {
      Io.Out << Name << Place << "\n";
      for (const std::string &Warning : Decoded.Warnings) {
        Io.Out << "  Warning: " << EscapeControls(Warning) << "\n";
      }
      PrintLoadOption(Io.Out, Decoded.Value, "  ");
    }
    return Out;
  }

  Json Console(const std::string &Name) {
    std::optional<std::span<const uint8_t>> Data = Value(Name);
    if (!Data) {
      if (!O.Json && Found.count(Name) == 0) {
        Io.Out << Name << ": not set\n";
      }
      return nullptr;
    }
    Result<DevicePath> Path = RenderPath(*Data, Listed(), kPrefix);
    if (!Path.Ok()) {
      Problem(Name, "broken: " + Path.Error->Message);
      if (!O.Json) {
        Io.Out << Name << ": broken: " << EscapeControls(Path.Error->Message) << "\n";
      }
      return Json{{"path", nullptr}, {"error", FailureJson(*Path.Error)}};
    }
    if (!O.Json) {
      Io.Out << Name << ": " << EscapeControls(Path.Value.Utf8Text()) << "\n";
    }
    return Json{{"path", PathJson(Path.Value)}, {"error", nullptr}};
  }

  // The listing shows paths as they are and checks no round trip.
  PathOptions Listed() const {
    PathOptions Chosen(O.Flags());
    Chosen.CheckLosses = false;
    return Chosen;
  }

  Streams &Io;
  const Options &O;
  Variables Found;
  Json Doc = Json::object();
  std::vector<std::string> Problems;
};

}  // namespace

int ListBoot(Streams &Io, const Options &O) {
  std::string Error;
  std::optional<Variables> Found = ReadVariables(Io, O.Input, Error);
  if (!Found) {
    return Malformed(Io, Error);
  }
  return Listing(Io, O, std::move(*Found)).Run();
}

}  // namespace devpath
