// A store of UEFI variables under the global GUID: the kernel's efivarfs, or a
// plain directory in the same layout (a copy, a disk image's, a test's). Each
// variable is one file, its 4-byte attributes first, then its value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devpath.h"

namespace devpath {

constexpr std::string_view kGlobalGuid = "8be4df61-93ca-11d2-aa0d-00e098032b8c";
constexpr const char *kLiveStore = "/sys/firmware/efi/efivars";

// The names of the directory's variables under the global GUID, each with
// the files that hold it (more than one when their GUIDs differ only in
// case). Nothing is opened.
using VariableNames = std::map<std::string, std::vector<std::string>>;
std::optional<VariableNames> ScanGlobalVariables(const std::string &Directory, std::string &Error);

// A variable's file as the store holds it; nullopt when it is not set.
using VariableFile = std::optional<Bytes>;

// Faults a test asks for, counted over the store writes of one process.
struct StoreFaults {
  int FailWrite = 0;        // the Nth write (from 1) fails as a full store would
  int CorruptReadBack = 0;  // the Nth write reads back one byte off
  bool InPlace = false;     // a directory is written as efivarfs is, in place
  int Writes = 0;           // writes so far
};
StoreFaults &TestStoreFaults();

class VariableStore {
 public:
  // Nullopt with Error when Directory is not a readable directory.
  static std::optional<VariableStore> Open(const std::string &Directory, std::string &Error);

  const std::string &Directory() const { return Path; }
  bool Live() const { return OnEfivarfs; }
  // Why nothing can be written, when the store's file system is mounted
  // read-only; empty otherwise.
  std::string ReadOnlyReason() const;

  // NAME-GUID, spelled as the existing file is; nullopt with Error when two
  // files hold the variable (their GUIDs differing in case).
  std::optional<std::string> FileName(const std::string &Name, std::string &Error) const;
  // False with Error when the variable is there but cannot be read.
  bool Read(const std::string &Name, VariableFile &File, std::string &Error) const;
  // Sets (or, for nullopt, deletes) the variable and reads it back; on a
  // mismatch Old is put back. False with the reason, the kernel's explained.
  bool Write(const std::string &Name, const VariableFile &New, const VariableFile &Old, std::string &Error);

 private:
  bool Put(const std::string &File, const VariableFile &New, std::string &Error);

  std::string Path;
  bool OnEfivarfs = false;
  bool MountedReadOnly = false;
};

// What errno means for a variable write, in the administrator's terms.
std::string ExplainWriteError(int Code);

}  // namespace devpath
