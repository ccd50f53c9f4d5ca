// Finds a file's partition through the kernel: the file's st_dev names the
// partition in /sys/dev/block (its "partition" number, its parent the disk),
// and /proc/self/mountinfo gives the mount the path goes through, with the
// folder of the partition mounted there (not "/" for a bind mount).
#include "mounts.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace devpath {

namespace {

namespace fs = std::filesystem;

struct Mount {
  std::string Device;  // MAJ:MIN
  std::string Root;    // the folder of the file system mounted
  std::string Point;
  std::string Type;
};

// mountinfo writes a space, tab, newline or backslash in a path as \ooo.
std::string Unescaped(const std::string &Field) {
  std::string Out;
  for (size_t Index = 0; Index < Field.size(); Index++) {
    auto Octal = [&](size_t At) { return At < Field.size() && Field[At] >= '0' && Field[At] <= '7'; };
    if (Field[Index] == '\\' && Octal(Index + 1) && Octal(Index + 2) && Octal(Index + 3)) {
      Out += char((Field[Index + 1] - '0') * 64 + (Field[Index + 2] - '0') * 8 + (Field[Index + 3] - '0'));
      Index += 3;
    } else {
      Out += Field[Index];
    }
  }
  return Out;
}

std::vector<Mount> ReadMounts() {
  std::ifstream File("/proc/self/mountinfo");
  std::vector<Mount> Mounts;
  for (std::string Line; std::getline(File, Line);) {
    std::istringstream Fields(Line);
    std::string Id, Parent, Device, Root, Point, Word, Type;
    Fields >> Id >> Parent >> Device >> Root >> Point;
    while (Fields >> Word && Word != "-") {
    }
    Fields >> Type;
    Mounts.push_back({Device, Unescaped(Root), Unescaped(Point), Type});
  }
  return Mounts;
}

std::string DeviceText(dev_t Device) {
  return std::to_string(major(Device)) + ":" + std::to_string(minor(Device));
}

// What of Path lies below Folder ("/a" of "/mnt/a" below "/mnt", "" for
// Folder itself); nullopt when Folder is not Path or one of its folders.
std::optional<std::string> Below(const std::string &Path, const std::string &Folder) {
  if (Folder == "/") {
    return Path == "/" ? std::string() : Path;
  }
  if (Path.compare(0, Folder.size(), Folder) != 0 ||
      (Path.size() > Folder.size() && Path[Folder.size()] != '/')) {
    return std::nullopt;
  }
  return Path.substr(Folder.size());
}

std::optional<std::string> FirstLine(const fs::path &File) {
  std::ifstream In(File);
  std::string Line;
  if (!In || !std::getline(In, Line)) {
    return std::nullopt;
  }
  return Line;
}

std::optional<uint64_t> NumberIn(const fs::path &File) {
  std::optional<std::string> Line = FirstLine(File);
  uint64_t Value = 0;
  if (!Line || std::from_chars(Line->data(), Line->data() + Line->size(), Value).ec != std::errc()) {
    return std::nullopt;
  }
  return Value;
}

// The device's name under /dev (DEVNAME of its uevent, else its folder's).
std::string DeviceName(const fs::path &Folder) {
  std::ifstream Events(Folder / "uevent");
  for (std::string Line; std::getline(Events, Line);) {
    if (Line.starts_with("DEVNAME=")) {
      return Line.substr(8);
    }
  }
  std::error_code Ignored;
  return fs::canonical(Folder, Ignored).filename().string();
}

// The mount of Device that the path Real goes through: the deepest one, and
// of two at one place the later, which covers the other.
const Mount *MountOf(const std::vector<Mount> &Mounts, const std::string &Device, const std::string &Real) {
  const Mount *Best = nullptr;
  for (const Mount &Each : Mounts) {
    if (Each.Device == Device && Below(Real, Each.Point) &&
        (!Best || Each.Point.size() >= Best->Point.size())) {
      Best = &Each;
    }
  }
  return Best;
}

}  // namespace

std::optional<FilePlace> LocateFile(const std::string &Path, std::string &Error) {
  char *Resolved = realpath(Path.c_str(), nullptr);
  if (!Resolved) {
    Error = "cannot find " + Path + ": " + std::strerror(errno) +
            " (without --disk, --loader names a file on a mounted partition)";
    return std::nullopt;
  }
  std::string Real(Resolved);
  std::free(Resolved);
  struct stat Info {};
  if (stat(Real.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) {
    Error = Path + " is not a regular file";
    return std::nullopt;
  }
  std::vector<Mount> Mounts = ReadMounts();
  const Mount *Holder = MountOf(Mounts, DeviceText(Info.st_dev), Real);
  if (!Holder) {
    Error = "cannot find the mount that holds " + Real + " in /proc/self/mountinfo";
    return std::nullopt;
  }
  std::string Where = Holder->Type + " mounted at " + Holder->Point;
  fs::path Device = "/sys/dev/block/" + DeviceText(Info.st_dev);
  std::error_code Code;
  if (!fs::exists(Device, Code)) {
    Error = Path + " is on " + Where + ", not on a disk partition";
    return std::nullopt;
  }
  FilePlace Place;
  Place.Partition = "/dev/" + DeviceName(Device);
  std::optional<uint64_t> Number = NumberIn(Device / "partition");
  std::optional<uint64_t> Start = NumberIn(Device / "start"), Size = NumberIn(Device / "size");
  if (!Number || !Start || !Size || *Number == 0 || *Number > 0xFFFFFFFF) {
    Error =
        Path + " is on " + Place.Partition + " (" + Where +
        "), which is not a partition of a disk (a whole disk, a loop device without partitions, a volume)";
    return std::nullopt;
  }
  Place.Disk = "/dev/" + DeviceName(fs::canonical(Device, Code).parent_path());
  Place.Number = unsigned(*Number);
  Place.Start = *Start;
  Place.Size = *Size;
  std::string Rest = *Below(Real, Holder->Point);
  Place.Inside = Holder->Root == "/" ? Rest : Holder->Root + Rest;
  return Place;
}

std::optional<std::string> MountedPath(const std::string &Disk, unsigned Number, const std::string &Inside) {
  struct stat Info {};
  if (stat(Disk.c_str(), &Info) != 0 || !S_ISBLK(Info.st_mode)) {
    return std::nullopt;
  }
  std::error_code Code;
  fs::path Folder = fs::canonical("/sys/dev/block/" + DeviceText(Info.st_rdev), Code);
  std::optional<std::string> Partition;
  for (const fs::directory_entry &Each : fs::directory_iterator(Folder, Code)) {
    if (NumberIn(Each.path() / "partition") == Number) {
      Partition = FirstLine(Each.path() / "dev");
    }
  }
  for (const Mount &Each : ReadMounts()) {
    std::optional<std::string> Rest =
        Partition && Each.Device == *Partition ? Below(Inside, Each.Root) : std::nullopt;
    if (Rest && !Rest->empty()) {
      return (Each.Point == "/" ? "" : Each.Point) + *Rest;
    }
  }
  return std::nullopt;
}

}  // namespace devpath
