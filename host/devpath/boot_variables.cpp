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

constexpr std::string_view kGlobalGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr size_t kPrefix = 4;  // efivarfs puts the variable's attributes first
constexpr size_t kFileLimit = size_t{16} << 20;

std::string Number4(unsigned Number) {
  char Buffer[8];
  std::snprintf(Buffer, sizeof Buffer, "%04X", Number);
  return Buffer;
}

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

// A regular file up to the limit. Opened without blocking, so that a FIFO
// in a variable's place is refused instead of waited on.
std::optional<Bytes> ReadVariableFile(const std::string &Path, std::string &Error) {
  errno = 0;
  int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Descriptor < 0) {
    Error = "cannot open " + Path + Reason();
    return std::nullopt;
  }
  struct stat Info {};
  std::optional<Bytes> Data;
  std::string TooLarge = Path + " is larger than the 16 MiB devpath reads";
  if (fstat(Descriptor, &Info) != 0) {
    Error = "cannot read " + Path + Reason();
  } else if (!S_ISREG(Info.st_mode)) {
    Error = Path + " is " + KindOf(Info.st_mode) + ", not a regular file";
  } else if (uintmax_t(Info.st_size) > kFileLimit) {
    Error = TooLarge;
  } else {
    Data.emplace();
    uint8_t Chunk[65536];
    ssize_t Read = 0;
    while ((Read = read(Descriptor, Chunk, sizeof Chunk)) != 0) {
      if (Read < 0 && errno == EINTR) {
        continue;
      }
      if (Read < 0 || Data->size() + size_t(Read) > kFileLimit) {
        Error = Read < 0 ? "cannot read " + Path + Reason() : TooLarge;
        Data.reset();
        break;
      }
      Data->insert(Data->end(), Chunk, Chunk + Read);
    }
  }
  close(Descriptor);
  return Data;
}

bool SameGuid(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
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

class Reader {
 public:
  Reader(std::string Where, const PathOptions &Given) : Directory(std::move(Where)), Options(Given) {}

  // The names of the directory's global variables, each with the files that
  // hold it (more than one when their GUIDs differ only in case).
  std::optional<Failure> Scan() {
    std::error_code Code;
    std::filesystem::directory_iterator Entries(Directory, Code);
    for (; !Code && Entries != std::filesystem::directory_iterator(); Entries.increment(Code)) {
      std::string Name = Entries->path().filename().string();
      size_t Stem = Name.size() - std::min(Name.size(), kGlobalGuid.size() + 1);
      if (Stem > 0 && Name[Stem] == '-' && SameGuid(std::string_view(Name).substr(Stem + 1), kGlobalGuid)) {
        Files[Name.substr(0, Stem)].push_back(Name);
      }
    }
    if (Code) {
      return Failure{"cannot read the directory " + Directory + ": " + Code.message(), 0};
    }
    return std::nullopt;
  }

  BootListing Read() {
    if (Files.empty()) {
      Out.Problems.push_back("warning: " + Directory +
                             " does not look like a variable store: no file in it is named NAME-" +
                             std::string(kGlobalGuid));
    }
    Out.BootCurrent = Word("BootCurrent");
    Out.BootNext = Word("BootNext");
    Out.Timeout = Word("Timeout");
    Out.Boot = Entries("Boot", "BootOrder", Out.BootOrder);
    Out.Driver = Entries("Driver", "DriverOrder", Out.DriverOrder);
    Out.SysPrep = Entries("SysPrep", "SysPrepOrder", Out.SysPrepOrder);
    std::optional<std::vector<unsigned>> NoOrder;
    Out.PlatformRecovery = Entries("PlatformRecovery", nullptr, NoOrder);
    Out.ConIn = Console("ConIn");
    Out.ConOut = Console("ConOut");
    Out.ErrOut = Console("ErrOut");
    return std::move(Out);
  }

 private:
  void Problem(const std::string &Name, const std::string &Message) {
    Out.Problems.push_back(Name + ": " + Message);
  }

  // The variable's whole file; nullopt with Failed set when it cannot be read.
  std::optional<Bytes> Load(const std::string &Name, std::string &Failed) {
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
    std::optional<Bytes> Data = ReadVariableFile(Directory + "/" + Held.front(), Error);
    if (!Data) {
      Failed = "cannot be read: " + Error;
    }
    return Data;
  }

  // The value after the prefix; nullopt when the variable is not set, or
  // with Failed set when it is there but unusable.
  std::optional<Bytes> Value(const std::string &Name, std::optional<std::string> &Failed) {
    if (Files.count(Name) == 0) {
      return std::nullopt;
    }
    std::string Problem;
    std::optional<Bytes> Data = Load(Name, Problem);
    if (Data && Data->size() < kPrefix) {
      Problem = std::to_string(Data->size()) + " bytes, without the 4-byte attribute prefix";
      Data.reset();
    }
    if (!Data) {
      Failed = Problem;
      return std::nullopt;
    }
    Data->erase(Data->begin(), Data->begin() + kPrefix);
    return Data;
  }

  // A variable of 2-byte values; a problem is reported and gives nullopt.
  std::optional<std::vector<unsigned>> Words(const std::string &Name, std::optional<size_t> Count = {}) {
    std::optional<std::string> Failed;
    std::optional<Bytes> Data = Value(Name, Failed);
    if (Data && Data->size() % 2 != 0) {
      Failed = std::to_string(Data->size()) + " bytes, not a whole number of 2-byte values";
    } else if (Data && Count && Data->size() != 2 * *Count) {
      Failed = std::to_string(Data->size()) + " bytes where " + std::to_string(2 * *Count) + " belong";
    }
    if (Failed) {
      Problem(Name, *Failed);
      return std::nullopt;
    }
    if (!Data) {
      return std::nullopt;
    }
    std::vector<unsigned> Values;
    for (size_t Index = 0; Index < Data->size(); Index += 2) {
      Values.push_back(unsigned((*Data)[Index] | (*Data)[Index + 1] << 8));
    }
    return Values;
  }

  std::optional<unsigned> Word(const std::string &Name) {
    std::optional<std::vector<unsigned>> Values = Words(Name, 1);
    return Values ? std::optional(Values->front()) : std::nullopt;
  }

  // The order's entries once each, in the order of their first position
  // (from 1, into Positions); each number named more than once is reported once.
  std::vector<unsigned> Distinct(const char *Prefix, const char *OrderName,
                                 const std::vector<unsigned> &Order, std::vector<size_t> &Positions) {
    std::map<unsigned, std::pair<size_t, size_t>> Seen;  // number: count, first position
    std::vector<unsigned> Listed;
    for (size_t Index = 0; Index < Order.size(); Index++) {
      auto [Place, Added] = Seen.try_emplace(Order[Index], 0, Index + 1);
      if (Place->second.first++ == 0) {
        Listed.push_back(Order[Index]);
        Positions.push_back(Index + 1);
      }
    }
    for (unsigned Number : Listed) {
      auto [Count, First] = Seen[Number];
      if (Count > 1) {
        Problem(OrderName, "names " + Number4(Number) + " " + std::to_string(Count) + " times; " + Prefix +
                               Number4(Number) + " is listed once, at position " + std::to_string(First));
      }
    }
    return Listed;
  }

  std::vector<BootEntry> Entries(const char *Prefix, const char *OrderName,
                                 std::optional<std::vector<unsigned>> &Order) {
    std::vector<unsigned> Listed;
    std::vector<size_t> Positions;
    if (OrderName) {
      Order = Words(OrderName);
      if (Order) {
        Listed = Distinct(Prefix, OrderName, *Order, Positions);
      }
    }
    size_t InOrder = Listed.size();
    std::vector<bool> Ordered(0x10000);
    for (unsigned Number : Listed) {
      Ordered[Number] = true;
    }
    for (const auto &Each : Files) {
      std::optional<unsigned> Number = EntryNumber(Each.first, Prefix);
      if (Number && !Ordered[*Number]) {
        Listed.push_back(*Number);
      }
    }
    std::vector<BootEntry> Found;
    for (size_t Index = 0; Index < Listed.size(); Index++) {
      Found.push_back(Entry(Prefix, OrderName, Listed[Index],
                            Index < InOrder ? std::optional(Positions[Index]) : std::nullopt));
    }
    return Found;
  }

  BootEntry Entry(const char *Prefix, const char *OrderName, unsigned Number,
                  std::optional<size_t> Position) {
    BootEntry Found{Prefix + Number4(Number), Number, Position, std::nullopt, {}, std::nullopt};
    auto Broken = [&](const std::string &Message, std::optional<size_t> Offset) {
      Problem(Found.Name, Message);
      Found.Error = VariableProblem{Message, Offset};
      return Found;
    };
    if (Files.count(Found.Name) == 0) {
      return Broken(std::string("named in ") + OrderName + ", but there is no " + Found.Name + " variable",
                    std::nullopt);
    }
    std::string Failed;
    std::optional<Bytes> Data = Load(Found.Name, Failed);
    if (!Data) {
      return Broken(Failed, std::nullopt);
    }
    Result<LoadOption> Decoded = DecodeLoadOption(*Data, VariableFraming::Efivarfs, Options);
    if (!Decoded.Ok()) {
      return Broken("broken: " + Decoded.Error->Message, Decoded.Error->Position);
    }
    Found.Option = std::move(Decoded.Value);
    Found.Warnings = std::move(Decoded.Warnings);
    return Found;
  }

  std::optional<BootConsole> Console(const std::string &Name) {
    std::optional<std::string> Failed;
    std::optional<Bytes> Data = Value(Name, Failed);
    if (Failed) {
      Problem(Name, *Failed);
      return BootConsole{std::nullopt, VariableProblem{*Failed, std::nullopt}};
    }
    if (!Data) {
      return std::nullopt;
    }
    Result<DevicePath> Path = RenderPath(*Data, Options, kPrefix);
    if (!Path.Ok()) {
      Problem(Name, "broken: " + Path.Error->Message);
      return BootConsole{std::nullopt, VariableProblem{Path.Error->Message, Path.Error->Position}};
    }
    return BootConsole{std::move(Path.Value), std::nullopt};
  }

  std::string Directory;
  PathOptions Options;
  std::map<std::string, std::vector<std::string>> Files;
  BootListing Out;
};

}  // namespace

Result<BootListing> ReadBootVariables(const std::string &Directory, const PathOptions &Options) {
  Reader Store(Directory, Options);
  if (std::optional<Failure> Failed = Store.Scan()) {
    return {{}, std::move(Failed), {}};
  }
  return {Store.Read(), std::nullopt, {}};
}

}  // namespace devpath
