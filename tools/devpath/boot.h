// What the boot subcommands share: the kinds of entries, entry numbers, the
// listing of a store as a change would leave it, and the change itself.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "store.h"
#include "tool.h"

namespace devpath {

// Boot####/BootOrder, Driver####/DriverOrder, SysPrep####/SysPrepOrder.
struct EntryKind {
  std::string Prefix;
  std::string Order;
};
EntryKind KindNamed(const std::string &Name);

std::string EntryName(const EntryKind &Kind, unsigned Number);

// The one-line (or with -v the full) listing of the store, Overlay standing
// for the variables it names.
std::string ListingText(const Options &O, const std::string &Directory,
                        const std::map<std::string, VariableFile> *Overlay);

// One variable a command changes: its file before and after.
struct Change {
  std::string Name;
  VariableFile Old, New;
};

// What a command will change, in the order it writes it.
struct Plan {
  std::string Command;  // for the backup's manifest: "create", "order"...
  std::vector<Change> Changes;
};

// The store the options name (--efivars, default the live one) and, unless
// --dry-run, the lock of the backup folder; then Build fills the plan from
// the store, and the plan is backed up, written, read back and reported.
// Build returns kSuccess or the exit status after its message.
using PlanBuilder = int (*)(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes);
int RunChange(Streams &Io, const Options &O, PlanBuilder Build);

}  // namespace devpath
