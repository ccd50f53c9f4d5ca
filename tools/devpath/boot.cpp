// boot: what a machine boots, read from an efivarfs directory. Every problem
// is reported where it occurs and the listing goes on; the exit status says
// whether there was one. Nothing is written.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "boot.h"
#include "store.h"
#include "tool.h"

namespace devpath {

namespace {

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

std::string Number4(unsigned Number) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "%04X", Number);
  return Buffer;
}

// The store's global variables; Overlay, where it names a variable, stands
// for its file (nullopt: the variable is gone), as a listing of what a change
// would leave. Nothing is opened here: a variable is read only when the
// listing shows it.
struct Store {
  std::string Directory;
  VariableNames Files;
  const std::map<std::string, VariableFile> *Overlay = nullptr;
};

std::optional<Store> ScanStore(const std::string &Directory,
                               const std::map<std::string, VariableFile> *Overlay, std::string &Error) {
  std::optional<VariableNames> Found = ScanGlobalVariables(Directory, Error);
  if (!Found) {
    return std::nullopt;
  }
  if (Overlay) {
    for (const auto &[Name, File] : *Overlay) {
      if (File) {
        (*Found)[Name] = {Name + "-" + std::string(kGlobalGuid)};
      } else {
        Found->erase(Name);
      }
    }
  }
  return Store{Directory, std::move(*Found), Overlay};
}

// Why a variable that is there has no usable value; Unreadable when its
// file could not be read at all.
struct ValueProblem {
  std::string Message;
  bool Unreadable = false;

  std::string InPlace() const { return Unreadable ? Message : "malformed: " + Message; }
};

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

// NAME* DESCRIPTION  PATH  PATH  data: DATA, "*" marking an active entry.
std::string OneLine(const std::string &Name, const LoadOption &Option) {
  std::string Line = Name + ((Option.Attributes & 0x1) != 0 ? "* " : "  ") + Utf16ToUtf8(Option.Description);
  for (const DevicePath &Path : Option.Paths) {
    Line += "  " + Path.Utf8Text();
  }
  if (!Option.OptionalData.empty()) {
    Line += "  data: " + ViewOptionalData(Option.OptionalData).Text;
  }
  return EscapeControls(Line);
}

class Listing {
 public:
  Listing(Streams &Output, const Options &Given, Store Scanned)
      : Io(Output), O(Given), Found(std::move(Scanned)) {}

  int Run() {
    if (Found.Files.empty()) {
      Problems.push_back("warning: " + O.Input +
                         " does not look like a variable store: no file in it is named NAME-" +
                         std::string(kGlobalGuid));
    }
    Set("directory", O.Input);
    Set("boot_current", Word("BootCurrent"));
    Set("boot_next", Word("BootNext"));
    Set("timeout", Word("Timeout"));
    for (const Kind &Each : kKinds) {
      Entries(Each);
    }
    Json Consoles = Json::object();
    for (const char *Name : kConsoles) {
      Json Shown = Console(Name);
      if (O.Json) {
        Consoles[Name] = std::move(Shown);
      }
    }
    Set("consoles", std::move(Consoles));
    if (O.Json) {
      Doc["problems"] = Problems;
      PrintJson(Io, Doc);
    }
    for (const std::string &Each : Problems) {
      Io.Err << "devpath: " << EscapeControls(Each) << "\n";
    }
    return Problems.empty() ? kSuccess : kMalformedInput;
  }

 private:
  // Only the JSON mode builds the document.
  void Set(const std::string &Key, Json Value) {
    if (O.Json) {
      Doc[Key] = std::move(Value);
    }
  }

  void Text(const std::string &Line) {
    if (!O.Json) {
      Io.Out << Line << "\n";
    }
  }

  void Problem(const std::string &Name, const std::string &Message) {
    Problems.push_back(Name + ": " + Message);
  }

  bool Present(const std::string &Name) const { return Found.Files.count(Name) != 0; }

  // The variable's whole file, prefix included; nullopt with Problem set
  // when it cannot be read.
  std::optional<Bytes> Load(const std::string &Name, ValueProblem &Failed) {
    if (Found.Overlay && Found.Overlay->count(Name) != 0) {
      return Found.Overlay->at(Name);
    }
    const std::vector<std::string> &Files = Found.Files.at(Name);
    if (Files.size() > 1) {
      std::string Names;
      for (const std::string &File : Files) {
        Names += (Names.empty() ? "" : ", ") + File;
      }
      Failed = {"cannot be read: " + std::to_string(Files.size()) +
                    " files hold it, their GUIDs differing only in case (" + Names + "); none is read",
                true};
      return std::nullopt;
    }
    std::string Error;
    std::optional<Bytes> Data = ReadRegularFile(Found.Directory + "/" + Files.front(), Error);
    if (!Data) {
      Failed = {"cannot be read: " + Error, true};
    }
    return Data;
  }

  // The value after the prefix; nullopt when the variable is not set, or
  // with Failed set when it is there but unusable.
  std::optional<Bytes> Value(const std::string &Name, std::optional<ValueProblem> &Failed) {
    if (!Present(Name)) {
      return std::nullopt;
    }
    ValueProblem Problem;
    std::optional<Bytes> Data = Load(Name, Problem);
    if (Data && Data->size() < kPrefix) {
      Problem = {std::to_string(Data->size()) + " bytes, without the 4-byte attribute prefix"};
      Data.reset();
    }
    if (!Data) {
      Failed = Problem;
      return std::nullopt;
    }
    Data->erase(Data->begin(), Data->begin() + kPrefix);
    return Data;
  }

  std::optional<std::vector<unsigned>> Words(const std::string &Name, std::optional<ValueProblem> &Failed) {
    std::optional<Bytes> Data = Value(Name, Failed);
    if (!Data) {
      return std::nullopt;
    }
    if (Data->size() % 2 != 0) {
      Failed = ValueProblem{std::to_string(Data->size()) + " bytes, not a whole number of 2-byte values"};
      return std::nullopt;
    }
    std::vector<unsigned> Out;
    Out.reserve(Data->size() / 2);
    for (size_t Index = 0; Index < Data->size(); Index += 2) {
      Out.push_back(unsigned((*Data)[Index] | (*Data)[Index + 1] << 8));
    }
    return Out;
  }

  Json Word(const std::string &Name) {
    std::optional<ValueProblem> Failed;
    std::optional<std::vector<unsigned>> Values = Words(Name, Failed);
    if (Values && Values->size() != 1) {
      Failed = ValueProblem{std::to_string(2 * Values->size()) + " bytes where 2 belong"};
      Values.reset();
    }
    if (Failed) {
      Problem(Name, Failed->Message);
      Text(Name + ": " + EscapeControls(Failed->InPlace()));
      return nullptr;
    }
    std::string Shown = !Values             ? "not set"
                        : Name == "Timeout" ? std::to_string(Values->front()) + " seconds"
                                            : Number4(Values->front());
    if (Values && Name == "Timeout" && Values->front() == 0xFFFF) {
      Shown = "0xFFFF (wait for a key)";
    }
    Text(Name + ": " + Shown);
    return Values ? Json(Values->front()) : Json(nullptr);
  }

  // The order's entries once each, in the order of their first position
  // (from 1, into Positions); each number named more than once is reported
  // once.
  std::vector<unsigned> Distinct(const Kind &Each, const std::vector<unsigned> &Order,
                                 std::vector<size_t> &Positions) {
    std::vector<size_t> Count(0x10000), First(0x10000);
    std::vector<unsigned> Listed;
    for (size_t Index = 0; Index < Order.size(); Index++) {
      if (Count[Order[Index]]++ == 0) {
        First[Order[Index]] = Index + 1;
        Listed.push_back(Order[Index]);
        Positions.push_back(Index + 1);
      }
    }
    for (unsigned Number : Listed) {
      if (Count[Number] > 1) {
        std::string Message = "names " + Number4(Number) + " " + std::to_string(Count[Number]) + " times; " +
                              Each.Prefix + Number4(Number) + " is listed once, at position " +
                              std::to_string(First[Number]);
        Problem(Each.Order, Message);
        Text("  Warning: " + Message);
      }
    }
    return Listed;
  }

  void Entries(const Kind &Each) {
    std::optional<std::vector<unsigned>> Order;
    std::optional<ValueProblem> Failed;
    if (Each.Order) {
      Order = Words(Each.Order, Failed);
    }
    std::vector<unsigned> Present;
    for (const auto &[Name, Files] : Found.Files) {
      if (std::optional<unsigned> Number = EntryNumber(Name, Each.Prefix)) {
        Present.push_back(*Number);
      }
    }
    if (std::string_view(Each.Key) != "boot" && !Order && !Failed && Present.empty()) {
      Set(Each.Key, Json::array());
      if (Each.Order) {
        Set(std::string(Each.Key) + "_order", nullptr);
      }
      return;
    }
    std::vector<unsigned> Listed;
    std::vector<size_t> Positions;
    if (Each.Order) {
      Set(std::string(Each.Key) + "_order", Order ? Json(*Order) : Json(nullptr));
      if (Failed) {
        Problem(Each.Order, Failed->Message);
        Text(std::string(Each.Order) + ": " + EscapeControls(Failed->InPlace()));
      } else if (!O.Json) {
        std::string Shown;
        for (unsigned Number : Order.value_or(std::vector<unsigned>{})) {
          Shown += (Shown.empty() ? "" : ",") + Number4(Number);
        }
        Text(std::string(Each.Order) + ": " + (Order ? Shown : "not set"));
      }
      if (Order) {
        Listed = Distinct(Each, *Order, Positions);
      }
    }
    size_t InOrder = Listed.size();
    std::vector<bool> Ordered(0x10000);
    for (unsigned Number : Listed) {
      Ordered[Number] = true;
    }
    for (unsigned Number : Present) {
      if (!Ordered[Number]) {
        Listed.push_back(Number);
      }
    }
    Json List = Json::array();
    for (size_t Index = 0; Index < Listed.size(); Index++) {
      Json Shown =
          Entry(Each, Listed[Index], Index < InOrder ? std::optional(Positions[Index]) : std::nullopt);
      if (O.Json) {
        List.push_back(std::move(Shown));
      }
    }
    Set(Each.Key, std::move(List));
  }

  Json Entry(const Kind &Each, unsigned Number, std::optional<size_t> Position) {
    std::string Name = Each.Prefix + Number4(Number);
    Json Out;
    if (O.Json) {
      Out = {{"name", Name},
             {"number", Number},
             {"order_position", Position ? Json(*Position) : Json(nullptr)},
             {"option", nullptr},
             {"error", nullptr}};
    }
    std::string Place = Each.Order == nullptr ? ""
                        : Position ? std::string(" (") + Each.Order + " " + std::to_string(*Position) + ")"
                                   : std::string(" (not in ") + Each.Order + ")";
    auto Broken = [&](const std::string &Message, std::optional<size_t> Offset) {
      Problem(Name, Message);
      if (O.Json) {
        Out["error"] = {{"message", Message}, {"offset", Offset ? Json(*Offset) : Json(nullptr)}};
      }
      Text(Name + (O.Verbose ? Place : "") + ": " + EscapeControls(Message));
      return Out;
    };
    if (!Present(Name)) {
      return Broken(std::string("named in ") + Each.Order + ", but there is no " + Name + " variable",
                    std::nullopt);
    }
    ValueProblem Failed;
    std::optional<Bytes> Data = Load(Name, Failed);
    if (!Data) {
      return Broken(Failed.Message, std::nullopt);
    }
    Result<LoadOption> Decoded = DecodeLoadOption(*Data, VariableFraming::Efivarfs, Listed());
    if (!Decoded.Ok()) {
      return Broken("broken: " + Decoded.Error->Message, Decoded.Error->Position);
    }
    if (O.Json) {
      Out["option"] = LoadOptionJson(Decoded.Value, Decoded.Warnings);
      return Out;
    }
    if (!O.Verbose) {
      Io.Out << OneLine(Name, Decoded.Value) << "\n";
      return Out;
    }
    Io.Out << Name << Place << "\n";
    for (const std::string &Warning : Decoded.Warnings) {
      Io.Out << "  Warning: " << EscapeControls(Warning) << "\n";
    }
    PrintLoadOption(Io.Out, Decoded.Value, "  ");
    return Out;
  }

  Json Console(const std::string &Name) {
    std::optional<ValueProblem> Failed;
    std::optional<Bytes> Data = Value(Name, Failed);
    if (Failed) {
      Problem(Name, Failed->Message);
      Text(Name + ": " + EscapeControls(Failed->InPlace()));
      return Json{{"path", nullptr}, {"error", {{"message", Failed->Message}, {"offset", nullptr}}}};
    }
    if (!Data) {
      Text(Name + ": not set");
      return nullptr;
    }
    Result<DevicePath> Path = RenderPath(*Data, Listed(), kPrefix);
    if (!Path.Ok()) {
      Problem(Name, "broken: " + Path.Error->Message);
      Text(Name + ": broken: " + EscapeControls(Path.Error->Message));
      return Json{{"path", nullptr}, {"error", FailureJson(*Path.Error)}};
    }
    Text(Name + ": " + EscapeControls(Path.Value.Utf8Text()));
    return O.Json ? Json{{"path", PathJson(Path.Value)}, {"error", nullptr}} : Json();
  }

  // The listing shows paths as they are and checks no round trip.
  PathOptions Listed() const {
    PathOptions Chosen(O.Flags());
    Chosen.CheckLosses = false;
    return Chosen;
  }

  Streams &Io;
  const Options &O;
  Store Found;
  Json Doc = Json::object();
  std::vector<std::string> Problems;
};

}  // namespace

int ListBoot(Streams &Io, const Options &O) {
  std::string Error;
  std::optional<Store> Found = ScanStore(O.Input, nullptr, Error);
  if (!Found) {
    return Malformed(Io, Error);
  }
  return Listing(Io, O, std::move(*Found)).Run();
}

std::string ListingText(const Options &Given, const std::string &Directory,
                        const std::map<std::string, VariableFile> *Overlay) {
  Options O = Given;
  O.Json = false;
  O.Input = Directory;
  std::istringstream In;
  std::ostringstream Out, Err;
  Streams Captured{In, Out, Err};
  std::string Error;
  std::optional<Store> Found = ScanStore(Directory, Overlay, Error);
  if (Found) {
    Listing(Captured, O, std::move(*Found)).Run();
  }
  return Out.str();
}

}  // namespace devpath
