// The path of a boot entry from a disk and a loader: the hard-drive node from
// the partition table (disks.h), the loader's path inside the partition given
// or found through the kernel (mounts.h), joined as one path text that the
// library then builds like any other.
#include "disk_entry.h"

#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <optional>

#include "disks.h"
#include "mounts.h"

namespace devpath {

namespace {

// What the file-path node's text cannot carry: the characters no FAT name
// holds, and those the path text reads as its own syntax.
constexpr std::string_view kNotInFatNames = "\"*:<>?|\\/";
constexpr std::string_view kPathSyntax = ",()";

std::string NameProblem(const std::string &Name) {
  if (Name.empty()) {
    return "has an empty name (two separators together, or one at the end)";
  }
  if (Name == "." || Name == "..") {
    return "has a \"" + Name + "\" name, which firmware does not resolve";
  }
  for (char Each : Name) {
    if (static_cast<unsigned char>(Each) < 0x20 || Each == 0x7F) {
      return "holds a control character";
    }
    if (kNotInFatNames.find(Each) != std::string_view::npos) {
      return std::string("holds '") + Each + "', which no FAT name holds";
    }
    if (kPathSyntax.find(Each) != std::string_view::npos) {
      return std::string("holds '") + Each + "', which the device-path text reads as its own syntax";
    }
  }
  Result<std::u16string> Units = Utf8ToUtf16(Name);
  if (!Units.Ok()) {
    return "is not UTF-8 (" + Units.Error->Message + ")";
  }
  return Units.Value.size() > 255 ? "has a name of more than 255 characters" : "";
}

// The loader's path inside its partition, names joined with backslashes as
// its file-path node holds them; nullopt with Error when Given does not start
// at the partition's root or a name is one no FAT partition holds.
std::optional<std::string> InsidePath(const std::string &Given, std::string_view Separators,
                                      std::string &Error) {
  if (Given.empty() || Separators.find(Given[0]) == std::string_view::npos) {
    Error = "is not a path from the partition's root (\\EFI\\NAME\\LOADER.efi)";
    return std::nullopt;
  }
  std::string Inside;
  for (size_t Start = 1; Start <= Given.size();) {
    size_t End = std::min(Given.find_first_of(Separators, Start), Given.size());
    std::string Name = Given.substr(Start, End - Start);
    if (Error = NameProblem(Name); !Error.empty()) {
      return std::nullopt;
    }
    Inside += "\\" + Name;
    Start = End + 1;
  }
  return Inside;
}

std::string Refused(const std::string &Reason) {
  return Reason + "; nothing was changed";
}

// With --disk: the partition from its table, and the loader checked to be
// there when the partition is mounted on this machine.
std::optional<DiskPartition> FromDisk(Streams &Io, const Options &O, std::string &Inside, int &Status) {
  std::string Error;
  std::optional<std::string> Path = InsidePath(*O.Loader, "\\/", Error);
  if (!Path) {
    Status = Malformed(Io, Refused("--loader \"" + *O.Loader + "\" " + Error));
    return std::nullopt;
  }
  std::optional<DiskPartition> Partition = ReadPartition(O.Disk, O.Part, Error);
  if (Partition) {
    Error = NotFat(*Partition);
  }
  if (!Error.empty()) {
    Status = Malformed(Io, Refused(Error));
    return std::nullopt;
  }
  std::string Slashed = *Path;
  std::replace(Slashed.begin(), Slashed.end(), '\\', '/');
  std::optional<std::string> Mounted = MountedPath(O.Disk, O.Part, Slashed);
  struct stat Info {};
  if (Mounted && (stat(Mounted->c_str(), &Info) != 0 || !S_ISREG(Info.st_mode))) {
    Status = Malformed(Io, Refused(*Path + " is not on partition " + std::to_string(O.Part) + " of " +
                                   O.Disk + ", which is mounted: there is no file " + *Mounted));
    return std::nullopt;
  }
  Inside = *Path;
  return Partition;
}

// Without --disk: the partition the file lives on, read from its disk's
// table, which must still be the one the kernel reads the partition by.
std::optional<DiskPartition> FromFile(Streams &Io, const Options &O, std::string &Inside, int &Status) {
  std::string Error;
  std::optional<FilePlace> Place = LocateFile(*O.Loader, Error);
  std::optional<std::string> Path = Place ? InsidePath(Place->Inside, "/", Error) : std::nullopt;
  if (!Path) {
    Status =
        Malformed(Io, Refused(Place ? "--loader: " + Place->Inside + " " + Error : "--loader: " + Error));
    return std::nullopt;
  }
  std::optional<DiskPartition> Partition = ReadPartition(Place->Disk, Place->Number, Error);
  uint64_t Blocks = Partition ? Partition->BlockSize / 512 : 1;
  if (Partition && (Partition->Start * Blocks != Place->Start || Partition->Size * Blocks != Place->Size)) {
    Error = Place->Partition + " starts at sector " + std::to_string(Place->Start) + " and holds " +
            std::to_string(Place->Size) + ", but partition " + std::to_string(Place->Number) +
            " of the table on " + Place->Disk + " starts at " + std::to_string(Partition->Start * Blocks) +
            " and holds " + std::to_string(Partition->Size * Blocks) +
            ": the table changed since the kernel read it (partprobe " + Place->Disk + ")";
  } else if (Partition) {
    Error = NotFat(*Partition);
  }
  if (!Error.empty()) {
    Status = Malformed(Io, Refused(*O.Loader + " is on " + Place->Partition + ", but " + Error));
    return std::nullopt;
  }
  Inside = *Path;
  return Partition;
}

}  // namespace

void AddDiskOptions(CLI::App *Command, Options &O, CLI::Option *Paths, bool Edit) {
  std::string Replaces = Edit ? "; the path built replaces the entry's first" : "";
  CLI::Option *Loader =
      Command
          ->add_option(
              "--loader", O.Loader,
              "build the path from the loader: without --disk, a file on a mounted FAT partition of "
              "a GPT or MBR disk (its disk, partition and path inside found through the kernel); with "
              "--disk, its path inside the partition (\\EFI\\NAME\\LOADER.efi), checked to be there "
              "when the partition is mounted" +
                  Replaces)
          ->type_name("FILE");
  CLI::Option *Disk = Command
                          ->add_option("--disk", O.Disk,
                                       "with --part and --loader: the disk, a block device or a disk image "
                                       "(512-byte sectors), whose partition table gives the HD node")
                          ->type_name("DEV|IMAGE");
  CLI::Option *Part =
      Command->add_option("--part", O.Part, "the partition of --disk, numbered as in its table (from 1)")
          ->type_name("N")
          ->check(CLI::Range(1u, 0xFFFFFFFFu).description(""));
  Disk->needs(Loader)->needs(Part);
  Part->needs(Disk);
  Loader->excludes(Paths);
}

int DiskBootPath(Streams &Io, const Options &O, std::string &Text) {
  int Status = kSuccess;
  std::string Inside;
  std::optional<DiskPartition> Partition =
      O.Disk.empty() ? FromFile(Io, O, Inside, Status) : FromDisk(Io, O, Inside, Status);
  if (Partition) {
    Text = HardDriveText(*Partition) + "/" + Inside;
  }
  return Status;
}

}  // namespace devpath
