// Reading an efivarfs directory into a BootListing.
#include "boot_variables.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>

namespace devpath {

namespace {

// Compared without regard to case through SameGuid, but written in this spelling when Scan makes
// up a file name for an overlay variable.
constexpr std::string_view kGlobalGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr size_t kPrefix = 4;  // efivarfs puts the variable's attributes first

// Upper case and four digits wide, the one form EntryNumber accepts, so a name built from an
// order's number matches the key a file gave in Files.
std::string Number4(unsigned Number) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "%04X", Number);
  return Buffer;
}

// Reads errno as it stands, so it has to run before another call, such as close, can change it.
std::string Reason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

const char *KindOf(mode_t Mode) {
  return S_ISDIR(Mode)    ? "a directory"
         : S_ISFIFO(Mode) ? "a FIFO"
         : S_ISCHR(Mode)  ? "a character device"
         : S_ISBLK(Mode)  ? "a block device"
         : S_ISSOCK(Mode) ? "a socket"
                          : "not a regular file";
}

// The size test comes first because std::equal reads as many characters of B as A has. The casts
// keep negative char values away from std::tolower, which is undefined for them.
bool SameGuid(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

// The number of a Prefix#### name: four upper-case hex digits.
std::optional<unsigned> EntryNumber(const std::string &Name, std::string_view Prefix) {
  // Length alone does not settle it: "BootNext" is also four characters longer than "Boot" and is
  // turned away below, at its 'N'.
  if (Name.size() != Prefix.size() + 4 || Name.compare(0, Prefix.size(), Prefix) != 0) {
    return std::nullopt;
  }
  unsigned Number = 0;
  for (char Digit : Name.substr(Prefix.size())) {
    bool Decimal = Digit >= '0' && Digit <= '9', Upper = Digit >= 'A' && Digit <= 'F';
    if (!Decimal && !Upper) {
      return std::nullopt;
    }
    // Each digit shifts the earlier ones up by four bits: "001A" goes 0, 0, 1, then 1 << 4 | 10 =
    // 26.
    Number = Number << 4 | unsigned(Decimal ? Digit - '0' : Digit - 'A' + 10);
  }
  return Number;
}

using Kind = VariableProblem::Kind;

// An entry before its variable is read.
BootEntry Unread(const char *Prefix, unsigned Number, std::optional<size_t> Position) {
  BootEntry Entry;
  Entry.Name = Prefix + Number4(Number);
  Entry.Number = Number;
  Entry.OrderPosition = Position;
  return Entry;
}

// Turns a directory of variable files into one BootListing. Scan must run first: it fills Files
// with the names that count as set, the overlay already applied, and the rest consults that map
// before loading anything. Read then goes through the variables, with Load fetching whole files
// and Value cutting off the attributes. A bad variable does not stop the run; its problem is kept
// beside its own field or entry and also added to Out.Problems.
class Reader {
 public:
  Reader(std::string Where, const PathOptions &Given, const VariableOverlay *Standing)
      : Directory(std::move(Where)), Options(Given), Overlay(Standing) {}

  // The names of the directory's global variables, each with the files that
  // hold it (more than one when their GUIDs differ only in case); a variable
  // the overlay names is held by it alone, or is gone.
  std::optional<Failure> Scan() {
    // With an error code the iterator does not throw: a failed open or step sets Code, which ends
    // the loop and is looked at after it.
    std::error_code Code;
    std::filesystem::directory_iterator Entries(Directory, Code);
    for (; !Code && Entries != std::filesystem::directory_iterator(); Entries.increment(Code)) {
      std::string Name = Entries->path().filename().string();
      // The minimum keeps a short name from wrapping the subtraction; it gives 0, which the next
      // test refuses along with an empty stem. "BootOrder-" and the GUID are 46 characters, less
      // 37 leaves 9, the index of the dash.
      size_t Stem = Name.size() - std::min(Name.size(), kGlobalGuid.size() + 1);
      if (Stem > 0 && Name[Stem] == '-' && SameGuid(std::string_view(Name).substr(Stem + 1), kGlobalGuid)) {
        Files[Name.substr(0, Stem)].push_back(Name);
      }
    }
    if (Code) {
      // An error partway through gives up the whole scan, even if some names were already
      // gathered.
      return Failure{"cannot read the directory " + Directory + ": " + Code.message(), 0};
    }
    if (Overlay) {
      for (const auto &[Name, File] : *Overlay) {
        if (File) {
          // Assigning replaces files found in the directory, so duplicates differing in case no
          // longer matter. The name only marks the variable as set, since Load takes the overlay's
          // bytes before it looks at files.
          Files[Name] = {Name + "-" + std::string(kGlobalGuid)};
        } else {
          Files.erase(Name);
        }
      }
    }
    return std::nullopt;
  }

  BootListing Read() {
    // Tested after the overlay is applied, and only a warning: the reads below simply find nothing
    // set.
    if (Files.empty()) {
      Out.Problems.push_back("warning: " + Directory +
                             " does not look like a variable store: no file in it is named NAME-" +
                             std::string(kGlobalGuid));
    }
    Out.BootCurrent = Word("BootCurrent", Out.BootCurrentError);
    Out.BootNext = Word("BootNext", Out.BootNextError);
    Out.Timeout = Word("Timeout", Out.TimeoutError);
    Out.Boot = Entries("Boot", "BootOrder", Out.BootOrder, Out.BootOrderError);
    Out.Driver = Entries("Driver", "DriverOrder", Out.DriverOrder, Out.DriverOrderError);
    Out.SysPrep = Entries("SysPrep", "SysPrepOrder", Out.SysPrepOrder, Out.SysPrepOrderError);
    // Placeholders for the reference parameters: with a null order name Entries never writes to
    // them.
    std::optional<std::vector<unsigned>> NoOrder;
    std::optional<VariableProblem> NoError;
    Out.PlatformRecovery = Entries("PlatformRecovery", nullptr, NoOrder, NoError);
    Out.ConIn = Console("ConIn");
    Out.ConOut = Console("ConOut");
    Out.ErrOut = Console("ErrOut");
    // Moves the member out, so a Reader is good for one Read.
    return std::move(Out);
  }

 private:
  void Report(const std::string &Name, const std::string &Message) {
    Out.Problems.push_back(Name + ": " + Message);
  }

  // The variable's whole file; nullopt with Failed set when it cannot be read.
  std::optional<Bytes> Load(const std::string &Name, std::string &Failed) {
    // Callers check Files first, and Scan erased the names whose overlay value is empty, so there
    // are bytes here. They need the attribute prefix just as a file does.
    if (Overlay && Overlay->count(Name) != 0) {
      return Overlay->at(Name);
    }
    const std::vector<std::string> &Held = Files.at(Name);
    if (Held.size() > 1) {
      std::string Names;
      for (const std::string &File : Held) {
        Names += (Names.empty() ? "" : ", ") + File;
      }
      Failed = "cannot be read: " + std::to_string(Held.size()) +
               " files hold it, their GUIDs differing only in case (" + Names + "); none is read";
      return std::nullopt;
    }
    std::string Error;
    std::optional<Bytes> Data = ReadRegularFile(Directory + "/" + Held.front(), Error);
    if (!Data) {
      Failed = "cannot be read: " + Error;
    }
    return Data;
  }

  // The value after the prefix; nullopt when the variable is not set, or
  // with Failed set when it is there but unusable.
  std::optional<Bytes> Value(const std::string &Name, std::optional<VariableProblem> &Failed) {
    if (Files.count(Name) == 0) {
      return std::nullopt;
    }
    std::string Unreadable;
    std::optional<Bytes> Data = Load(Name, Unreadable);
    if (!Data) {
      Failed = VariableProblem{Unreadable, std::nullopt, Kind::Unreadable};
    } else if (Data->size() < kPrefix) {
      Failed = VariableProblem{std::to_string(Data->size()) + " bytes, without the 4-byte attribute prefix",
                               std::nullopt, Kind::Malformed};
      Data.reset();
    } else {
      // Exactly four bytes pass the test above and leave an empty value, which is different from a
      // variable that is not set.
      Data->erase(Data->begin(), Data->begin() + kPrefix);
    }
    return Data;
  }

  // A variable of 2-byte values; a problem is reported, set in Failed and
  // gives nullopt.
  std::optional<std::vector<unsigned>> Words(const std::string &Name, std::optional<VariableProblem> &Failed,
                                             std::optional<size_t> Count = {}) {
    // Failed must come in empty, because anything in it afterwards counts as this call's problem.
    // When Value fails, Data is empty, so neither size test overwrites its message.
    std::optional<Bytes> Data = Value(Name, Failed);
    auto Malformed = [](const std::string &Message) {
      return VariableProblem{Message, std::nullopt, Kind::Malformed};
    };
    if (Data && Data->size() % 2 != 0) {
      Failed = Malformed(std::to_string(Data->size()) + " bytes, not a whole number of 2-byte values");
    } else if (Data && Count && Data->size() != 2 * *Count) {
      // Sizes are counted without the prefix: an 8-byte file read with a Count of 1 reports 4
      // bytes where 2 belong.
      Failed =
          Malformed(std::to_string(Data->size()) + " bytes where " + std::to_string(2 * *Count) + " belong");
    }
    if (Failed) {
      Report(Name, Failed->Message);
      return std::nullopt;
    }
    if (!Data) {
      return std::nullopt;
    }
    std::vector<unsigned> Values;
    Values.reserve(Data->size() / 2);
    for (size_t Index = 0; Index < Data->size(); Index += 2) {
      // Low byte first: 80 01 gives 0x0180. No result exceeds 0xFFFF, which Entries relies on when
      // it indexes by number.
      Values.push_back(unsigned((*Data)[Index] | (*Data)[Index + 1] << 8));
    }
    return Values;
  }

  std::optional<unsigned> Word(const std::string &Name, std::optional<VariableProblem> &Failed) {
    // The count of 1 guarantees that a returned list has a front element.
    std::optional<std::vector<unsigned>> Values = Words(Name, Failed, 1);
    return Values ? std::optional(Values->front()) : std::nullopt;
  }

  // The order's entries once each, in the order of their first position;
  // each number named more than once is reported once.
  std::vector<BootEntry> Ordered(const char *Prefix, const char *OrderName,
                                 const std::vector<unsigned> &Order) {
    // For the order 1, 2, 1 the first loop lists 0001 at position 1 and 0002 at position 2 and
    // ends with counts of 2 and 1. Warnings wait for a second loop because the totals are not
    // known sooner.
    std::map<unsigned, size_t> Count;
    std::vector<BootEntry> Listed;
    for (size_t Index = 0; Index < Order.size(); Index++) {
      if (Count[Order[Index]]++ == 0) {
        Listed.push_back(Unread(Prefix, Order[Index], Index + 1));
      }
    }
    for (BootEntry &Each : Listed) {
      if (size_t Times = Count[Each.Number]; Times > 1) {
        Each.OrderWarning = "names " + Number4(Each.Number) + " " + std::to_string(Times) + " times; " +
                            Each.Name + " is listed once, at position " + std::to_string(*Each.OrderPosition);
        Report(OrderName, *Each.OrderWarning);
      }
    }
    return Listed;
  }

  std::vector<BootEntry> Entries(const char *Prefix, const char *OrderName,
                                 std::optional<std::vector<unsigned>> &Order,
                                 std::optional<VariableProblem> &OrderError) {
    std::vector<BootEntry> Listed;
    if (OrderName) {
      Order = Words(OrderName, OrderError);
      if (Order) {
        Listed = Ordered(Prefix, OrderName, *Order);
      }
    }
    // One flag for each 16-bit number; both Words and EntryNumber stay within that range.
    std::vector<bool> InOrder(0x10000);
    for (const BootEntry &Each : Listed) {
      InOrder[Each.Number] = true;
    }
    // The map is sorted by name, and fixed-width upper-case hex sorts as its value does, so
    // entries outside the order follow it in ascending number.
    for (const auto &Each : Files) {
      std::optional<unsigned> Number = EntryNumber(Each.first, Prefix);
      if (Number && !InOrder[*Number]) {
        Listed.push_back(Unread(Prefix, *Number, std::nullopt));
      }
    }
    for (BootEntry &Each : Listed) {
      Decode(Each, OrderName);
    }
    return Listed;
  }

  void Decode(BootEntry &Found, const char *OrderName) {
    auto Broken = [&](const std::string &Message, std::optional<size_t> Offset, Kind What) {
      Report(Found.Name, Message);
      Found.Error = VariableProblem{Message, Offset, What};
    };
    // Only a number taken from an order can lack a file, since the other entries come from Files
    // itself. OrderName is therefore not null here.
    if (Files.count(Found.Name) == 0) {
      Broken(std::string("named in ") + OrderName + ", but there is no " + Found.Name + " variable",
             std::nullopt, Kind::Missing);
      return;
    }
    std::string Failed;
    std::optional<Bytes> Data = Load(Found.Name, Failed);
    if (!Data) {
      Broken(Failed, std::nullopt, Kind::Unreadable);
      return;
    }
    // Load leaves the attribute prefix on, unlike Value, and the framing argument goes with that.
    Result<LoadOption> Decoded = DecodeLoadOption(*Data, VariableFraming::Efivarfs, Options);
    if (!Decoded.Ok()) {
      Broken("broken: " + Decoded.Error->Message, Decoded.Error->Position, Kind::Broken);
      // No partial decoding is tried after running out of memory; the entry then carries only its
      // error.
      if (!Decoded.Error->OutOfMemory) {
        Found.Partial = DecodeLoadOptionPartly(*Data, VariableFraming::Efivarfs, Options);
      }
      return;
    }
    Found.Option = std::move(Decoded.Value);
    Found.Warnings = std::move(Decoded.Warnings);
  }

  // An unset variable gives nullopt, while one that is set but unusable gives a BootConsole
  // holding only the problem. Value does not report by itself, so that is done here.
  std::optional<BootConsole> Console(const std::string &Name) {
    std::optional<VariableProblem> Failed;
    std::optional<Bytes> Data = Value(Name, Failed);
    if (Failed) {
      Report(Name, Failed->Message);
      return BootConsole{std::nullopt, std::move(Failed)};
    }
    if (!Data) {
      return std::nullopt;
    }
    Result<DevicePath> Path = RenderPath(*Data, Options, kPrefix);
    if (!Path.Ok()) {
      Report(Name, "broken: " + Path.Error->Message);
      return BootConsole{std::nullopt,
                         VariableProblem{Path.Error->Message, Path.Error->Position, Kind::Broken}};
    }
    return BootConsole{std::move(Path.Value), std::nullopt};
  }

  std::string Directory;
  PathOptions Options;
  // Not owned and may be null; it has to outlive the Reader.
  const VariableOverlay *Overlay;
  // Keyed by variable name without the GUID. After Scan, a key is present exactly when the
  // variable counts as set.
  std::map<std::string, std::vector<std::string>> Files;
  BootListing Out;
};

}  // namespace

// Opened without blocking, so that a FIFO in a file's place is refused
// instead of waited on.
std::optional<Bytes> ReadRegularFile(const std::string &Path, std::string &Error) {
  errno = 0;
  int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Descriptor < 0) {
    Error = "cannot open " + Path + Reason();
    return std::nullopt;
  }
  struct stat Info {};
  std::optional<Bytes> Data;
  std::string TooLarge = Path + " is larger than the 16 MiB devpath reads";
  // Asks about the open descriptor rather than the path, so the file checked is the one read even
  // if the path is replaced meanwhile.
  if (fstat(Descriptor, &Info) != 0) {
    Error = "cannot read " + Path + Reason();
  } else if (!S_ISREG(Info.st_mode)) {
    Error = Path + " is " + KindOf(Info.st_mode) + ", not a regular file";
  } else if (uintmax_t(Info.st_size) > kRegularFileLimit) {
    Error = TooLarge;
  } else {
    // Makes an empty file a success with no bytes rather than nullopt.
    Data.emplace();
    uint8_t Chunk[65536];
    ssize_t Read = 0;
    while ((Read = read(Descriptor, Chunk, sizeof Chunk)) != 0) {
      if (Read < 0 && errno == EINTR) {
        continue;
      }
      // The limit is tested again because the file may yield more than the size fstat gave. A
      // negative Read is caught first, before the cast could turn it into a huge size; exactly the
      // limit is still accepted.
      if (Read < 0 || Data->size() + size_t(Read) > kRegularFileLimit) {
        Error = Read < 0 ? "cannot read " + Path + Reason() : TooLarge;
        Data.reset();
        break;
      }
      Data->insert(Data->end(), Chunk, Chunk + Read);
    }
  }
  // Every path after a successful open comes through here, with any error text already built from
  // errno.
  close(Descriptor);
  return Data;
}

// Fails only when the directory cannot be scanned; trouble with single variables is returned
// inside the listing.
Result<BootListing> ReadBootVariables(const std::string &Directory, const PathOptions &Options,
                                      const VariableOverlay *Overlay) {
  Reader Store(Directory, Options, Overlay);
  if (std::optional<Failure> Failed = Store.Scan()) {
    return {{}, std::move(Failed), {}};
  }
  return {Store.Read(), std::nullopt, {}};
}

}  // namespace devpath
