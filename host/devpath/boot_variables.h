/// \file
/// What a machine boots, read from an efivarfs directory: BootCurrent,
/// BootNext, Timeout, the boot, driver, system-preparation and recovery entries
/// with their orders, and the consoles, all under the global variable GUID.
/// Only the variables the listing holds are read, each as a regular file. A
/// problem is kept in its place and the reading goes on; only a directory that
/// cannot be read fails.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "devpath.h"

namespace devpath {

/// Why a variable has no usable value.
struct VariableProblem {
  /// What kind of problem it is.
  enum class Kind {
    Missing,     ///< An order names an entry that is not there.
    Unreadable,  ///< Its file cannot be read (Message says why).
    Malformed,   ///< Its value has the wrong size.
    Broken,      ///< Its load option or path does not decode.
  };
  std::string Message;  ///< The problem in words.
  /// The byte offset where a broken entry or path breaks; nullopt where there
  /// is no place.
  std::optional<size_t> Offset;
  Kind What = Kind::Malformed;  ///< The kind of problem.
};

/// One Boot####, Driver####, SysPrep#### or PlatformRecovery#### entry.
struct BootEntry {
  std::string Name;                      ///< "Boot0001".
  unsigned Number = 0;                   ///< The four hexadecimal digits of the name as a number.
  std::optional<size_t> OrderPosition;   ///< From 1; nullopt when the order does not name it.
  std::optional<LoadOption> Option;      ///< Nullopt with Error set.
  std::vector<std::string> Warnings;     ///< The option's, with CheckLosses.
  std::optional<VariableProblem> Error;  ///< Why the entry has no Option.
  /// For an entry whose load option is broken: what decodes before the break.
  std::optional<PartialLoadOption> Partial;
  /// "names 0002 2 times; Boot0002 is listed once, at position 1" when the
  /// order names the entry more than once.
  std::optional<std::string> OrderWarning;
};

/// A console variable: ConIn, ConOut or ErrOut.
struct BootConsole {
  std::optional<DevicePath> Path;        ///< Every instance; nullopt with Error set.
  std::optional<VariableProblem> Error;  ///< Why there is no Path.
};

/// Everything ReadBootVariables reads, each problem in its place.
struct BootListing {
  ///@{
  /// \brief The entry of this boot, the entry of the next boot only, the boot menu's
  /// seconds; nullopt when not set, malformed or unreadable.
  std::optional<unsigned> BootCurrent, BootNext, Timeout;
  ///@}
  ///@{
  /// As stored, duplicates included; nullopt when not set, malformed or unreadable.
  std::optional<std::vector<unsigned>> BootOrder, DriverOrder, SysPrepOrder;
  ///@}
  ///@{
  /// Why one of the numbers is set but has no value (Malformed or Unreadable).
  std::optional<VariableProblem> BootCurrentError, BootNextError, TimeoutError;
  ///@}
  ///@{
  /// Why one of the orders is set but has no value (Malformed or Unreadable).
  std::optional<VariableProblem> BootOrderError, DriverOrderError, SysPrepOrderError;
  ///@}
  ///@{
  /// The order's entries once each in its order, then the others by number.
  std::vector<BootEntry> Boot, Driver, SysPrep, PlatformRecovery;
  ///@}
  ///@{
  /// The consoles; nullopt when not set.
  std::optional<BootConsole> ConIn, ConOut, ErrOut;
  ///@}
  ///@{
  /// "Boot0007: named in BootOrder, but there is no Boot0007 variable", one
  /// for each problem in listing order; a directory without global variables
  /// gives one that begins "warning:".
  std::vector<std::string> Problems;
  ///@}
};

/// Variables that stand in for the directory's, as a change would leave the
/// store: by name ("BootOrder"), the whole file (attribute prefix first), or
/// nullopt for a variable that is gone.
using VariableOverlay = std::map<std::string, std::optional<Bytes>>;

/// Reads the boot variables of an efivarfs directory, or of a directory in
/// its layout.
/// \param Directory the directory.
/// \param Options go to every load option and console path (the tool lists
/// them without CheckLosses).
/// \param Overlay variables that stand in for the directory's, or null.
/// \return the listing; fails only when Directory cannot be read.
Result<BootListing> ReadBootVariables(const std::string &Directory, const PathOptions &Options = {},
                                      const VariableOverlay *Overlay = nullptr);

/// The most ReadRegularFile reads: far above any real variable (the
/// firmware's own limit is a few hundred KiB), low enough that a runaway file
/// fails at once.
constexpr size_t kRegularFileLimit = size_t{16} << 20;

/// Reads a file that must be a regular one, as each variable of an efivarfs
/// directory is: a FIFO, a device or a directory in its place is an error
/// naming what it is, and nothing waits for a writer.
/// \param Path the file.
/// \param Error set to the reason when the file is not read; left alone otherwise.
/// \return the bytes; nullopt with Error set when the file cannot be read or
/// holds more than kRegularFileLimit bytes.
std::optional<Bytes> ReadRegularFile(const std::string &Path, std::string &Error);

}  // namespace devpath
