/*
 * Reads an input whole into memory under a size cap, and writes an output so that a regular file
 * is replaced whole or not at all, with "-" standing for the standard streams. ReadBytes screens
 * the path and hands an open stream to ReadCapped. WriteBytes refuses efivarfs, then writes
 * devices and FIFOs in place and sends the rest through a temporary file and a rename. Failures
 * come back as text in Error, often ending in errno's reason, so errno is cleared before an
 * operation and saved across cleanup calls. FlushOutput has to run last to learn whether standard
 * output took the data.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tool.h"

namespace devpath {

namespace {

constexpr long kEfivarfsMagic = 0xde5e81e4;

// Asks about the directory, because the file itself may not exist yet. The path is made absolute
// first: a bare name such as "boot.bin" has an empty parent path, and statfs on that would fail.
bool DirectoryOnEfivarfs(const std::string &Path) {
  std::error_code Code;
  std::filesystem::path Directory = std::filesystem::absolute(Path, Code).parent_path();
  struct statfs Info {};
  return !Code && statfs(Directory.c_str(), &Info) == 0 && long(Info.f_type) == kEfivarfsMagic;
}

// The real file behind a chain of symbolic links, so that the rename
// replaces the file and keeps the links.
std::string Resolved(const std::string &Path) {
  std::error_code Code;
  std::filesystem::path Real = std::filesystem::canonical(Path, Code);
  return Code ? Path : Real.string();
}

// A link elsewhere may point into efivarfs.
bool OnEfivarfs(const std::string &Path) {
  return DirectoryOnEfivarfs(Path) || DirectoryOnEfivarfs(Resolved(Path));
}

// Gives an empty string when errno is 0, so callers clear errno first; otherwise a stream failure
// that sets no errno would be explained by some older error.
std::string Reason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

// Continues after short writes: if 4 of 10 bytes go out, the next call starts at offset 4 and asks
// for 6. A result of 0 counts as failure, since retrying it could loop forever.
bool WriteAll(int Descriptor, const Bytes &Data) {
  for (size_t Done = 0; Done < Data.size();) {
    ssize_t Written = write(Descriptor, Data.data() + Done, Data.size() - Done);
    if (Written < 0 && errno == EINTR) {
      continue;
    }
    if (Written <= 0) {
      return false;
    }
    Done += size_t(Written);
  }
  return true;
}

bool WriteInPlace(const std::string &Path, const Bytes &Data, std::string &Error) {
  errno = 0;
  int Descriptor = open(Path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (Descriptor < 0) {
    Error = "cannot open " + Path + Reason();
    return false;
  }
  bool Written = WriteAll(Descriptor, Data);
  // close may change errno, so the write's own error is kept aside; an error from close counts
  // only when the write itself had succeeded.
  int Saved = errno;
  if (close(Descriptor) != 0 && Written) {
    Written = false;
    Saved = errno;
  }
  errno = Saved;
  if (!Written) {
    Error = "cannot write " + Path + Reason();
  }
  return Written;
}

// A new file beside Target, created with mode 0666 less the umask.
int CreateBeside(const std::string &Target, std::string &Temporary) {
  static std::atomic<unsigned> Counter{0};
  std::filesystem::path Where(Target);
  for (int Attempt = 0; Attempt < 100; Attempt++) {
    // For "dir/a.bin" in process 42 the first name is "dir/.a.bin.devpath-42-0". The process
    // number separates concurrent runs, and the atomic counter separates threads and retries.
    Temporary = (Where.parent_path() / ("." + Where.filename().string() + ".devpath-" +
                                        std::to_string(getpid()) + "-" + std::to_string(Counter++)))
                    .string();
    // O_EXCL makes an existing name fail with EEXIST, which is the one error worth another name;
    // after any other error the caller reads errno.
    int Descriptor = open(Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (Descriptor >= 0 || errno != EEXIST) {
      return Descriptor;
    }
  }
  return -1;
}

// Writes a temporary file in the target's directory, flushes it to the disk
// and renames it over the target: a write that fails leaves the old file
// whole, and nobody sees a half-written one.
bool WriteReplacing(const std::string &Path, std::optional<mode_t> Mode, const Bytes &Data,
                    std::string &Error) {
  std::string Target = Mode ? Resolved(Path) : Path;
  std::string Temporary;
  errno = 0;
  int Descriptor = CreateBeside(Target, Temporary);
  if (Descriptor < 0) {
    Error = "cannot write " + Path + ": cannot create a file beside it" + Reason();
    return false;
  }
  // The order matters: mode, data and flush are complete before the rename makes the file visible.
  // fchmod is needed because the umask has already cut the mode given to open. The chain stops at
  // its first failure, so errno belongs to that step.
  bool Done =
      (!Mode || fchmod(Descriptor, *Mode) == 0) && WriteAll(Descriptor, Data) && fsync(Descriptor) == 0;
  int Saved = errno;
  if (close(Descriptor) != 0 && Done) {
    Done = false;
    Saved = errno;
  }
  // The temporary file shares the target's directory because rename cannot cross file systems.
  if (Done && rename(Temporary.c_str(), Target.c_str()) != 0) {
    Done = false;
    Saved = errno;
  }
  if (!Done) {
    unlink(Temporary.c_str());
    errno = Saved;
    Error = "cannot write " + Path + Reason() + (Mode ? "; the file is left as it was" : "");
    return false;
  }
  return true;
}

std::string TooLarge(const std::string &Name) {
  return Name + " is larger than the " + std::to_string(kInputLimit / (size_t{1024} * 1024)) +
         " MiB devpath reads";
}

// Reads In up to the input limit; a source that is still not at its end
// past the limit (a device such as /dev/zero, a runaway pipe) is refused.
std::optional<Bytes> ReadCapped(std::istream &In, const std::string &Name, std::string &Error) {
  Bytes Data;
  char Chunk[65536];
  // The last, short read sets eof and fail together, yet its bytes are still counted by gcount and
  // appended before the loop ends. Empty input therefore gives empty Bytes, not an error, and
  // input of exactly kInputLimit bytes is accepted.
  while (In) {
    errno = 0;
    In.read(Chunk, sizeof Chunk);
    Data.insert(Data.end(), Chunk, Chunk + In.gcount());
    if (Data.size() > kInputLimit) {
      Error = TooLarge(Name);
      return std::nullopt;
    }
  }
  if (In.bad()) {
    Error = "cannot read " + Name + Reason();
    return std::nullopt;
  }
  return Data;
}

}  // namespace

std::optional<Bytes> ReadBytes(Streams &Io, const std::string &Path, std::string &Error) {
  if (Path == "-") {
    if (Io.In.bad()) {
      Error = "cannot read standard input: it is closed";
      return std::nullopt;
    }
    return ReadCapped(Io.In, "standard input", Error);
  }
  std::error_code Ignored;
  if (std::filesystem::is_directory(Path, Ignored)) {
    Error = Path + " is a directory";
    return std::nullopt;
  }
  struct stat Info {};
  // Refuses an oversized regular file before reading any of it; pipes, devices and files that grow
  // meanwhile are left to ReadCapped.
  if (stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode) && uintmax_t(Info.st_size) > kInputLimit) {
    Error = TooLarge(Path);
    return std::nullopt;
  }
  errno = 0;
  std::ifstream File(Path, std::ios::binary);
  if (!File) {
    Error = "cannot open " + Path + Reason();
    return std::nullopt;
  }
  return ReadCapped(File, Path, Error);
}

std::optional<std::string> ReadText(Streams &Io, const std::string &Path, std::string &Error) {
  std::optional<Bytes> Data = ReadBytes(Io, Path, Error);
  if (!Data) {
    return std::nullopt;
  }
  return std::string(Data->begin(), Data->end());
}

bool WriteBytes(Streams &Io, const std::string &Path, const Bytes &Data, std::string &Error) {
  if (Path == "-") {
    // The result is not checked here: a failed write stays in the stream's state until FlushOutput
    // looks at it.
    Io.Out.write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
    return true;
  }
  if (OnEfivarfs(Path)) {
    Error = "will not write " + Path + ": it is on efivarfs; install the file with the system's tools";
    return false;
  }
  struct stat Target {};
  errno = 0;
  bool Exists = stat(Path.c_str(), &Target) == 0;
  if (!Exists && errno != ENOENT) {
    Error = "cannot write " + Path + Reason();
    return false;
  }
  // A device or a FIFO is written in place: it holds no file to keep.
  if (Exists && !S_ISREG(Target.st_mode)) {
    return WriteInPlace(Path, Data, Error);
  }
  struct stat Link {};
  // stat follows links and lstat does not, so a path that only lstat finds is a dangling link.
  // Renaming over it would replace the link itself.
  if (!Exists && lstat(Path.c_str(), &Link) == 0) {
    Error = "cannot write " + Path + ": it is a symbolic link to a missing file";
    return false;
  }
  // The mask drops the file-type bits, so 0100644 becomes 0644. An absent mode tells
  // WriteReplacing that there is no old file to preserve.
  return WriteReplacing(Path, Exists ? std::optional(Target.st_mode & 07777) : std::nullopt, Data, Error);
}

bool FlushOutput(Streams &Io) {
  errno = 0;
  Io.Out.flush();
  if (Io.Out) {
    return true;
  }
  Io.Err << "devpath: cannot write standard output" << Reason() << "\n";
  return false;
}

int Malformed(Streams &Io, const std::string &Message) {
  Io.Err << "devpath: " << EscapeControls(Message, true) << "\n";
  return kMalformedInput;
}

void PrintWarnings(Streams &Io, const std::vector<std::string> &Warnings) {
  for (const std::string &Warning : Warnings) {
    Io.Err << "devpath: warning: " << EscapeControls(Warning, true) << "\n";
  }
}

}  // namespace devpath
