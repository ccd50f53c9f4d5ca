#include <sys/statfs.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tool.h"

namespace devpath {

namespace {

constexpr long kEfivarfsMagic = 0xde5e81e4;

bool OnEfivarfs(const std::string &Path) {
  std::filesystem::path Directory = std::filesystem::absolute(Path).parent_path();
  struct statfs Info {};
  return statfs(Directory.c_str(), &Info) == 0 && long(Info.f_type) == kEfivarfsMagic;
}

std::string Reason() {
  return errno != 0 ? std::string(": ") + std::strerror(errno) : std::string();
}

// Reads In up to the input limit; a source that is still not at its end
// past the limit (a device such as /dev/zero, a runaway pipe) is refused.
std::optional<Bytes> ReadCapped(std::istream &In, const std::string &Name, std::string &Error) {
  Bytes Data;
  char Chunk[65536];
  while (In) {
    errno = 0;
    In.read(Chunk, sizeof Chunk);
    Data.insert(Data.end(), Chunk, Chunk + In.gcount());
    if (Data.size() > kInputLimit) {
      Error = Name + " is larger than the " + std::to_string(kInputLimit / (size_t{1024} * 1024)) +
              " MiB devpath reads";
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
    Io.Out.write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
    return true;
  }
  if (OnEfivarfs(Path)) {
    Error = "will not write " + Path + ": it is on efivarfs; install the file with the system's tools";
    return false;
  }
  errno = 0;
  std::ofstream File(Path, std::ios::binary | std::ios::trunc);
  if (!File) {
    Error = "cannot open " + Path + Reason();
    return false;
  }
  File.write(reinterpret_cast<const char *>(Data.data()), std::streamsize(Data.size()));
  File.close();
  if (!File) {
    Error = "cannot write " + Path + Reason();
    return false;
  }
  return true;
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
