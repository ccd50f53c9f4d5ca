// boot: what a machine boots, read from an efivarfs directory. Every problem
// is reported where it occurs and the listing goes on; the exit status says
// whether there was one. Nothing is written.
#include <cstdio>
#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>

#include "boot.h"
#include "boot_variables.h"
#include "tool.h"

namespace devpath {

namespace {

struct Kind {
  const char *Prefix;  // "Boot" for Boot####
  const char *Order;   // the variable that orders them, or null
  const char *Key;     // the JSON member
  std::optional<std::vector<unsigned>> BootListing::*Numbers;
  std::optional<VariableProblem> BootListing::*OrderError;
  std::vector<BootEntry> BootListing::*Entries;
};

constexpr Kind kKinds[] = {
    {"Boot", "BootOrder", "boot", &BootListing::BootOrder, &BootListing::BootOrderError, &BootListing::Boot},
    {"Driver", "DriverOrder", "driver", &BootListing::DriverOrder, &BootListing::DriverOrderError,
     &BootListing::Driver},
    {"SysPrep", "SysPrepOrder", "sysprep", &BootListing::SysPrepOrder, &BootListing::SysPrepOrderError,
     &BootListing::SysPrep},
    {"PlatformRecovery", nullptr, "platform_recovery", nullptr, nullptr, &BootListing::PlatformRecovery},
};

struct Console {
  const char *Name;
  std::optional<BootConsole> BootListing::*Shown;
};

constexpr Console kConsoles[] = {
    {"ConIn", &BootListing::ConIn}, {"ConOut", &BootListing::ConOut}, {"ErrOut", &BootListing::ErrOut}};

// Gives the four upper-case digits that EntryNumber accepts, so Entry can turn a number back into
// the variable's name: 0x1A gives "001A".
std::string Number4(unsigned Number) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "%04X", Number);
  return Buffer;
}

// A value that is there but unusable, as its line shows it: a file that
// cannot be read says so itself.
std::string InPlace(const VariableProblem &Problem) {
  return Problem.What == VariableProblem::Kind::Unreadable ? Problem.Message
                                                           : "malformed: " + Problem.Message;
}

// The four digits of Boot#### beside a number, or beside each of a list.
Json HexForm(const Json &Numbers) {
  if (Numbers.is_null()) {
    return nullptr;
  }
  if (!Numbers.is_array()) {
    return Number4(Numbers.get<unsigned>());
  }
  Json Digits = Json::array();
  for (const Json &Each : Numbers) {
    Digits.push_back(Number4(Each.get<unsigned>()));
  }
  return Digits;
}

Json ErrorJson(const VariableProblem &Problem) {
  return {{"message", Problem.Message}, {"offset", Problem.Offset ? Json(*Problem.Offset) : Json(nullptr)}};
}

// The listing shows paths as they are and checks no round trip.
PathOptions Listed(const Options &O) {
  PathOptions Chosen(O.Flags());
  Chosen.CheckLosses = false;
  return Chosen;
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

// Renders what the library read: the lines, or with --json the document,
// then every problem on standard error.
class Listing {
 public:
  Listing(Streams &Output, const Options &Given, const BootListing &Read) : Io(Output), O(Given), L(Read) {}

  int Run() {
    Set("directory", O.Input);
    SetNumber("boot_current", Word("BootCurrent", L.BootCurrent, L.BootCurrentError));
    SetNumber("boot_next", Word("BootNext", L.BootNext, L.BootNextError));
    Set("timeout", Word("Timeout", L.Timeout, L.TimeoutError));
    for (const Kind &Each : kKinds) {
      Entries(Each);
    }
    Json Consoles = Json::object();
    for (const Console &Each : kConsoles) {
      Json Shown = ConsoleShown(Each.Name, L.*Each.Shown);
      if (O.Json) {
        Consoles[Each.Name] = std::move(Shown);
      }
    }
    Set("consoles", std::move(Consoles));
    if (O.Json) {
      Doc["problems"] = L.Problems;
      PrintJson(Io, Doc);
    }
    for (const std::string &Each : L.Problems) {
      Io.Err << "devpath: " << EscapeControls(Each) << "\n";
    }
    return L.Problems.empty() ? kSuccess : kMalformedInput;
  }

 private:
  // Only the JSON mode builds the document.
  void Set(const std::string &Key, Json Value) {
    if (O.Json) {
      Doc[Key] = std::move(Value);
    }
  }

  // An entry number or a list of them, and beside it the form the text
  // listing shows.
  void SetNumber(const std::string &Key, const Json &Numbers) {
    Set(Key, Numbers);
    Set(Key + "_hex", HexForm(Numbers));
  }

  void Text(const std::string &Line) {
    if (!O.Json) {
      Io.Out << Line << "\n";
    }
  }

  Json Word(const std::string &Name, std::optional<unsigned> Value,
            const std::optional<VariableProblem> &Failed) {
    if (Failed) {
      Text(Name + ": " + EscapeControls(InPlace(*Failed)));
      return nullptr;
    }
    std::string Shown = !Value              ? "not set"
                        : Name == "Timeout" ? std::to_string(*Value) + " seconds"
                                            : Number4(*Value);
    if (Value && Name == "Timeout" && *Value == 0xFFFF) {
      Shown = "0xFFFF (wait for a key)";
    }
    Text(Name + ": " + Shown);
    return Value ? Json(*Value) : Json(nullptr);
  }

  // A kind other than Boot is left out of the text when nothing of it is set;
  // the document has its members all the same, the order first.
  void Entries(const Kind &Each) {
    const std::vector<BootEntry> &Found = L.*Each.Entries;
    const std::optional<std::vector<unsigned>> *Order = Each.Order ? &(L.*Each.Numbers) : nullptr;
    const std::optional<VariableProblem> *Failed = Each.Order ? &(L.*Each.OrderError) : nullptr;
    if (Order) {
      SetNumber(std::string(Each.Key) + "_order", *Order ? Json(**Order) : Json(nullptr));
    }
    if (std::string_view(Each.Key) != "boot" && !(Order && *Order) && !(Failed && *Failed) && Found.empty()) {
      Set(Each.Key, Json::array());
      return;
    }
    if (Order) {
      OrderLines(Each.Order, *Order, *Failed, Found);
    }
    Json List = Json::array();
    for (const BootEntry &Shown : Found) {
      Json Entry = EntryShown(Each, Shown);
      if (O.Json) {
        List.push_back(std::move(Entry));
      }
    }
    Set(Each.Key, std::move(List));
  }

  void OrderLines(const std::string &Name, const std::optional<std::vector<unsigned>> &Order,
                  const std::optional<VariableProblem> &Failed, const std::vector<BootEntry> &Found) {
    if (Failed) {
      Text(Name + ": " + EscapeControls(InPlace(*Failed)));
    } else if (!O.Json) {
      std::string Shown;
      for (unsigned Number : Order.value_or(std::vector<unsigned>{})) {
        Shown += (Shown.empty() ? "" : ",") + Number4(Number);
      }
      Text(Name + ": " + (Order ? Shown : "not set"));
    }
    for (const BootEntry &Each : Found) {
      if (Each.OrderWarning) {
        Text("  Warning: " + *Each.OrderWarning);
      }
    }
  }

  Json EntryShown(const Kind &Each, const BootEntry &Shown) {
    const std::string &Name = Shown.Name;
    Json Out;
    if (O.Json) {
      Out = {{"name", Name},
             {"number", Shown.Number},
             {"order_position", Shown.OrderPosition ? Json(*Shown.OrderPosition) : Json(nullptr)},
             {"option", nullptr},
             {"error", Shown.Error ? ErrorJson(*Shown.Error) : Json(nullptr)},
             {"partial", Shown.Partial ? PartialOptionJson(*Shown.Partial) : Json(nullptr)}};
    }
    std::string Place = Each.Order == nullptr ? ""
                        : Shown.OrderPosition ? std::string(" (") + Each.Order + " " +
                                                    std::to_string(*Shown.OrderPosition) + ")"
                                              : std::string(" (not in ") + Each.Order + ")";
    if (Shown.Error) {
      const std::optional<PartialLoadOption> &Partial = Shown.Partial;
      if (!O.Verbose && Partial && Partial->Description) {
        // The entry as far as it reads, then where it breaks.
        Text(PartialOptionLine(Name, *Partial) + "  " + EscapeControls(Shown.Error->Message));
        return Out;
      }
      Text(Name + (O.Verbose ? Place : "") + ": " + EscapeControls(Shown.Error->Message));
      if (O.Verbose && !O.Json && Partial) {
        PrintPartialOption(Io.Out, *Partial, "  ");
      }
      return Out;
    }
    const LoadOption &Option = *Shown.Option;
    if (O.Json) {
      Out["option"] = LoadOptionJson(Option, Shown.Warnings);
      return Out;
    }
    if (!O.Verbose) {
      Io.Out << OneLine(Name, Option) << "\n";
      return Out;
    }
    Io.Out << Name << Place << "\n";
    for (const std::string &Warning : Shown.Warnings) {
      Io.Out << "  Warning: " << EscapeControls(Warning) << "\n";
    }
    PrintLoadOption(Io.Out, Option, "  ");
    return Out;
  }

  Json ConsoleShown(const std::string &Name, const std::optional<BootConsole> &Shown) {
    if (!Shown) {
      Text(Name + ": not set");
      return nullptr;
    }
    if (Shown->Error) {
      const VariableProblem &Failed = *Shown->Error;
      Text(Name + ": " +
           EscapeControls(Failed.What == VariableProblem::Kind::Broken ? "broken: " + Failed.Message
                                                                       : InPlace(Failed)));
      return Json{{"path", nullptr}, {"error", ErrorJson(Failed)}};
    }
    Text(Name + ": " + EscapeControls(Shown->Path->Utf8Text()));
    return O.Json ? Json{{"path", PathJson(*Shown->Path)}, {"error", nullptr}} : Json();
  }

  Streams &Io;
  const Options &O;
  const BootListing &L;
  Json Doc = Json::object();
};

}  // namespace

int ListBoot(Streams &Io, const Options &O) {
  Result<BootListing> Read = ReadBootVariables(O.Input, Listed(O));
  if (!Read.Ok()) {
    // "devpath boot frobnicate" reads the word as the directory to list.
    std::error_code Code;
    bool Word = !std::filesystem::path(O.Input).has_parent_path() && !std::filesystem::exists(O.Input, Code);
    return Malformed(
        Io, Read.Error->Message +
                (Word ? " (nor is it a command of devpath boot: 'devpath boot --help' lists them)" : ""));
  }
  return Listing(Io, O, Read.Value).Run();
}

std::string ListingText(const Options &Given, const std::string &Directory,
                        const std::map<std::string, VariableFile> *Overlay) {
  Options O = Given;
  O.Json = false;
  O.Input = Directory;
  Result<BootListing> Read = ReadBootVariables(Directory, Listed(O), Overlay);
  if (!Read.Ok()) {
    return "";
  }
  std::istringstream In;
  std::ostringstream Out, Err;
  Streams Captured{In, Out, Err};
  Listing(Captured, O, Read.Value).Run();
  return Out.str();
}

}  // namespace devpath
