// What a machine boots, read from an efivarfs directory: BootCurrent,
// BootNext, Timeout, the boot, driver, system-preparation and recovery entries
// with their orders, and the consoles, all under the global variable GUID.
// Only the variables the listing holds are read, each as a regular file. A
// problem is kept in its place and the reading goes on; only a directory that
// cannot be read fails.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devpath.h"

namespace devpath {

// Why a variable has no usable value; Offset is the byte offset where a
// broken entry or path breaks, nullopt where there is no place.
struct VariableProblem {
  enum class Kind {
    Missing,     // an order names an entry that is not there
    Unreadable,  // its file cannot be read (Message says why)
    Malformed,   // its value has the wrong size
    Broken,      // its load option or path does not decode
  };
  std::string Message;
  std::optional<size_t> Offset;
  Kind What = Kind::Malformed;
};

struct BootEntry {
  std::string Name;  // "Boot0001"
  unsigned Number = 0;
  std::optional<size_t> OrderPosition;  // from 1; nullopt when the order does not name it
  std::optional<LoadOption> Option;     // nullopt with Error set
  std::vector<std::string> Warnings;    // the option's, with CheckLosses
  std::optional<VariableProblem> Error;
  // For an entry whose load option is broken: what decodes before the break.
  std::optional<PartialLoadOption> Partial;
  // "names 0002 2 times; Boot0002 is listed once, at position 1" when the
  // order names the entry more than once.
  std::optional<std::string> OrderWarning;
};

struct BootConsole {
  std::optional<DevicePath> Path;  // every instance; nullopt with Error set
  std::optional<VariableProblem> Error;
};

struct BootListing {
  std::optional<unsigned> BootCurrent, BootNext, Timeout;
  // As stored, duplicates included; nullopt when not set, malformed or unreadable.
  std::optional<std::vector<unsigned>> BootOrder, DriverOrder, SysPrepOrder;
  // Why one of the six above is set but has no value (Malformed or Unreadable).
  std::optional<VariableProblem> BootCurrentError, BootNextError, TimeoutError;
  std::optional<VariableProblem> BootOrderError, DriverOrderError, SysPrepOrderError;
  // The order's entries once each in its order, then the others by number.
  std::vector<BootEntry> Boot, Driver, SysPrep, PlatformRecovery;
  std::optional<BootConsole> ConIn, ConOut, ErrOut;  // nullopt when not set
  // "Boot0007: named in BootOrder, but there is no Boot0007 variable", one
  // for each problem in listing order; a directory without global variables
  // gives one that begins "warning:".
  std::vector<std::string> Problems;
};

// Variables that stand in for the directory's, as a change would leave the
// store: by name ("BootOrder"), the whole file (attribute prefix first), or
// nullopt for a variable that is gone.
using VariableOverlay = std::map<std::string, std::optional<Bytes>>;

// Fails only when Directory cannot be read. Options go to every load option
// and console path (the tool lists them without CheckLosses).
Result<BootListing> ReadBootVariables(const std::string &Directory, const PathOptions &Options = {},
                                      const VariableOverlay *Overlay = nullptr);

// The most ReadRegularFile reads: far above any real variable (the
// firmware's own limit is a few hundred KiB), low enough that a runaway file
// fails at once.
constexpr size_t kRegularFileLimit = size_t{16} << 20;

// A file that must be a regular one, as each variable of an efivarfs
// directory is: a FIFO, a device or a directory in its place is an error
// naming what it is, and nothing waits for a writer. Nullopt with Error set
// when it cannot be read or holds more than kRegularFileLimit bytes; Error is
// left alone otherwise.
std::optional<Bytes> ReadRegularFile(const std::string &Path, std::string &Error);

}  // namespace devpath
