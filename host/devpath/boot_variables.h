// What a machine boots, read from an efivarfs directory: BootCurrent,
// BootNext, Timeout, the boot, driver, system-preparation and recovery entries
// with their orders, and the consoles, all under the global variable GUID.
// Only the variables the listing holds are read, each as a regular file. A
// problem is kept in its place and the reading goes on; only a directory that
// cannot be read fails.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "devpath.h"

namespace devpath {

// Why a variable has no usable value; Offset is the byte offset where a
// broken entry or path breaks, nullopt where there is no place.
struct VariableProblem {
  std::string Message;
  std::optional<size_t> Offset;
};

struct BootEntry {
  std::string Name;  // "Boot0001"
  unsigned Number = 0;
  std::optional<size_t> OrderPosition;  // from 1; nullopt when the order does not name it
  std::optional<LoadOption> Option;     // nullopt with Error set
  std::vector<std::string> Warnings;    // the option's, with CheckLosses
  std::optional<VariableProblem> Error;
};

struct BootConsole {
  std::optional<DevicePath> Path;  // every instance; nullopt with Error set
  std::optional<VariableProblem> Error;
};

struct BootListing {
  std::optional<unsigned> BootCurrent, BootNext, Timeout;
  // As stored, duplicates included; nullopt when not set, malformed or unreadable.
  std::optional<std::vector<unsigned>> BootOrder, DriverOrder, SysPrepOrder;
  // The order's entries once each in its order, then the others by number.
  std::vector<BootEntry> Boot, Driver, SysPrep, PlatformRecovery;
  std::optional<BootConsole> ConIn, ConOut, ErrOut;  // nullopt when not set
  // "Boot0007: named in BootOrder, but there is no Boot0007 variable", one
  // for each problem in listing order; a directory without global variables
  // gives one that begins "warning:".
  std::vector<std::string> Problems;
};

// Fails only when Directory cannot be read. Options go to every load option
// and console path (the tool lists them without CheckLosses).
Result<BootListing> ReadBootVariables(const std::string &Directory, const PathOptions &Options = {});

}  // namespace devpath
