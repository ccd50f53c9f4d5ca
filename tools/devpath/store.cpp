// Writing a variable so that it is never left half-written: efivarfs takes
// the attributes and the value in one write() to the variable's file, a
// directory gets a temporary file renamed over the old one. Either way the
// immutable flag is cleared first and set again after, and the value is read
// back and compared.
#include "store.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "tool.h"

namespace devpath {

namespace {

constexpr long kEfivarfsMagic = 0xde5e81e4;

bool SameGuid(std::string_view A, std::string_view B) {
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

// The file's inode flags; nullopt where the file system keeps none.
std::optional<int> InodeFlags(const std::string &Path) {
  int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Descriptor < 0) {
    return std::nullopt;
  }
  int Flags = 0;
  bool Read = ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) == 0;
  close(Descriptor);
  return Read ? std::optional(Flags) : std::nullopt;
}

bool SetImmutable(const std::string &Path, bool Immutable) {
  int Descriptor = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (Descriptor < 0) {
    return false;
  }
  int Flags = 0;
  bool Done = ioctl(Descriptor, FS_IOC_GETFLAGS, &Flags) == 0;
  Flags = Immutable ? Flags | FS_IMMUTABLE_FL : Flags & ~FS_IMMUTABLE_FL;
  Done = Done && ioctl(Descriptor, FS_IOC_SETFLAGS, &Flags) == 0;
  int Saved = errno;
  close(Descriptor);
  errno = Saved;
  return Done;
}

// efivarfs replaces a variable with what one write() to its file holds, and
// creates one the same way; a write cut short is refused, never continued.
// A regular file written so (as the tests do) is cut to the value after it,
// which efivarfs does by itself.
bool WriteWhole(const std::string &Path, const Bytes &Data, bool Regular) {
  int Descriptor = open(Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (Descriptor < 0) {
    return false;
  }
  ssize_t Written = 0;
  do {
    Written = write(Descriptor, Data.data(), Data.size());
  } while (Written < 0 && errno == EINTR);
  int Saved = Written == ssize_t(Data.size()) ? 0 : Written < 0 ? errno : EIO;
  if (Saved == 0 && Regular && ftruncate(Descriptor, off_t(Data.size())) != 0) {
    Saved = errno;
  }
  if (close(Descriptor) != 0 && Saved == 0) {
    Saved = errno;
  }
  errno = Saved;
  return Saved == 0;
}

std::string FirstDifference(const VariableFile &Wanted, const VariableFile &Found) {
  if (!Wanted || !Found) {
    return Found ? "it is still there" : "it is gone";
  }
  size_t Index = 0;
  while (Index < Wanted->size() && Index < Found->size() && (*Wanted)[Index] == (*Found)[Index]) {
    Index++;
  }
  return "the bytes differ from byte " + std::to_string(Index) + " (" + std::to_string(Found->size()) +
         " bytes read, " + std::to_string(Wanted->size()) + " written)";
}

}  // namespace

StoreFaults &TestStoreFaults() {
  static StoreFaults Faults;
  return Faults;
}

std::string ExplainWriteError(int Code) {
  switch (Code) {
    case EROFS:
      return "the variable store is read-only (a firmware without run-time variable writes, or efivarfs "
             "mounted read-only)";
    case ENOSPC:
      return "no space left in the firmware's variable store";
    case EACCES:
      return "permission denied (writing variables needs root)";
    case EPERM:
      return "not permitted: the file is immutable (chattr -i) or the caller may not change it";
    case EINVAL:
      return "the firmware refused the value as invalid";
    case EIO:
      return "the firmware reported an error writing the variable";
    default:
      return std::strerror(Code);
  }
}

std::optional<VariableNames> ScanGlobalVariables(const std::string &Directory, std::string &Error) {
  std::error_code Code;
  VariableNames Found;
  std::filesystem::directory_iterator Entries(Directory, Code);
  for (; !Code && Entries != std::filesystem::directory_iterator(); Entries.increment(Code)) {
    std::string Name = Entries->path().filename().string();
    if (Name.size() <= kGlobalGuid.size() + 1 || Name[Name.size() - kGlobalGuid.size() - 1] != '-' ||
        !SameGuid(std::string_view(Name).substr(Name.size() - kGlobalGuid.size()), kGlobalGuid)) {
      continue;
    }
    Found[Name.substr(0, Name.size() - kGlobalGuid.size() - 1)].push_back(Name);
  }
  if (Code) {
    Error = "cannot read the directory " + Directory + ": " + Code.message();
    return std::nullopt;
  }
  return Found;
}

std::optional<VariableStore> VariableStore::Open(const std::string &Directory, std::string &Error) {
  std::error_code Code;
  if (!std::filesystem::is_directory(Directory, Code)) {
    Error = "the variable store " + Directory + " is not a directory" +
            (Code ? ": " + Code.message() : std::string());
    return std::nullopt;
  }
  VariableStore Store;
  Store.Path = Directory;
  struct statfs Info {};
  Store.OnEfivarfs = statfs(Directory.c_str(), &Info) == 0 && long(Info.f_type) == kEfivarfsMagic;
  struct statvfs Mount {};
  Store.MountedReadOnly = statvfs(Directory.c_str(), &Mount) == 0 && (Mount.f_flag & ST_RDONLY) != 0;
  return Store;
}

// The kernel mounts efivarfs read-only when the firmware offers no SetVariable
// at run time; every write would then fail with EROFS.
std::string VariableStore::ReadOnlyReason() const {
  if (!MountedReadOnly) {
    return "";
  }
  return "the variable store " + Path + " is mounted read-only" +
         (OnEfivarfs ? ", as the kernel mounts efivarfs when the firmware does not allow writing variables "
                       "at run time"
                     : "");
}

std::optional<std::string> VariableStore::FileName(const std::string &Name, std::string &Error) const {
  std::optional<VariableNames> Found = ScanGlobalVariables(Path, Error);
  if (!Found) {
    return std::nullopt;
  }
  auto Files = Found->find(Name);
  if (Files == Found->end()) {
    return Name + "-" + std::string(kGlobalGuid);
  }
  if (Files->second.size() > 1) {
    Error = Name + ": " + std::to_string(Files->second.size()) +
            " files hold it, their GUIDs differing only in case; remove all but one first";
    return std::nullopt;
  }
  return Files->second.front();
}

bool VariableStore::Read(const std::string &Name, VariableFile &File, std::string &Error) const {
  std::optional<std::string> Found = FileName(Name, Error);
  if (!Found) {
    return false;
  }
  std::string Full = Path + "/" + *Found;
  std::error_code Code;
  if (!std::filesystem::exists(std::filesystem::symlink_status(Full, Code))) {
    File.reset();
    return true;
  }
  File = ReadRegularFile(Full, Error);
  if (File && File->size() < 4) {
    Error = *Found + ": " + std::to_string(File->size()) + " bytes, without the 4-byte attribute prefix";
    File.reset();
  }
  return File.has_value();
}

// One change of one file, the immutable flag cleared before and set after.
bool VariableStore::Put(const std::string &File, const VariableFile &New, std::string &Error) {
  std::string Full = Path + "/" + File;
  StoreFaults &Faults = TestStoreFaults();
  Faults.Writes++;
  std::optional<int> Flags = InodeFlags(Full);
  bool Immutable = Flags && (*Flags & FS_IMMUTABLE_FL) != 0;
  errno = 0;
  if (Immutable && !SetImmutable(Full, false)) {
    Error = "cannot clear the immutable flag of " + File + ": " + ExplainWriteError(errno);
    return false;
  }
  bool Done = false;
  int Code = 0;
  if (Faults.FailWrite == Faults.Writes) {
    Code = ENOSPC;
  } else if (!New) {
    Done = unlink(Full.c_str()) == 0;
    Code = errno;
  } else if (OnEfivarfs || Faults.InPlace) {
    Done = WriteWhole(Full, *New, !OnEfivarfs);
    Code = errno;
  } else {
    Streams Quiet{std::cin, std::cout, std::cerr};
    std::string Ignored;
    errno = 0;
    Done = WriteBytes(Quiet, Full, *New, Ignored);
    Code = errno != 0 ? errno : EIO;
  }
  if (Immutable && (!Done || New)) {
    SetImmutable(Full, true);
  }
  if (!Done) {
    Error = "cannot " + std::string(New ? "write " : "delete ") + File + ": " + ExplainWriteError(Code);
  }
  return Done;
}

bool VariableStore::Write(const std::string &Name, const VariableFile &New, const VariableFile &Old,
                          std::string &Error) {
  std::optional<std::string> File = FileName(Name, Error);
  if (!File || !Put(*File, New, Error)) {
    return false;
  }
  VariableFile Back;
  std::string ReadError;
  bool Readable = Read(Name, Back, ReadError);
  StoreFaults &Faults = TestStoreFaults();
  if (Readable && Back && Faults.CorruptReadBack == Faults.Writes) {
    Back->back() ^= 1;
  }
  if (Readable && Back == New) {
    return true;
  }
  Error = *File + (Readable ? " reads back differently from what was written: " + FirstDifference(New, Back)
                            : " cannot be read back: " + ReadError);
  std::string Restore;
  Error += Put(*File, Old, Restore) ? "; the old value was put back"
                                    : "; putting the old value back failed: " + Restore;
  return false;
}

}  // namespace devpath
