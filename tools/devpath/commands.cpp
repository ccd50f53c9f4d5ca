// The command line: one CLI11 subcommand per command, each with its options,
// its help and its exit statuses.
#include "commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <ostream>

#include "devpath_core.h"
#include "disk_entry.h"
#include "help_format.h"
#include "store.h"
#include "support/memory.h"
#include "tool.h"

#ifndef FWT_VERSION
// Turns the argument list into one filled Options and one function to run. Declare and DeclareBoot
// register the commands and bind their options to fields of the same Options object, many of them
// shared by several commands; parsing fills the fields, and callbacks then refuse combinations
// that make no sense. RunCommand searches the declared list from its end for a parsed command, so
// a parent has to be listed before its subcommands. Run calls the chosen function, turns a failed
// allocation into an error and flushes the output.
#define FWT_VERSION "unknown"
#endif
#ifndef FWT_JSON_REFERENCE
#define FWT_JSON_REFERENCE "/usr/share/doc/fwtools/devpath-json.md"
#endif
#ifndef FWT_DOC_FROM_BIN
// Relative to the program's own folder: for /usr/bin/devpath it leads to /usr/share/doc/fwtools.
#define FWT_DOC_FROM_BIN "../share/doc/fwtools"
#endif

namespace devpath {

namespace {

// Breaks off inside the list for status 1: Footer adds the command's own causes there, and then
// status 2.
constexpr const char *kExitStatus =
    "Input: files, FIFOs and standard input are read up to 16 MiB; more is an error. Messages count nodes, "
    "paths, lines and characters from 1, byte offsets from 0. Text output shows control characters and bytes "
    "that are not UTF-8 as \\xHH, format characters as \\uXXXX (JSON keeps the text, with \\u escapes).\n\n"
    "Exit status: 0 success; 1 malformed input (the message names the character, node or byte offset), "
    "output that could not be written, or memory that ran out";

// Shared by to-text and the commands with --data-hex. load-option spells out a list of its own,
// which has raw besides these names.
const std::vector<std::string> kPastedFormats = {"auto", "hex", "dp", "xxd", "hexdump", "base64"};

// The JSON reference where this program is installed with it, else where the
// package puts it.
std::string JsonReference() {
  std::error_code Error;
  // The link names the running program's file however it was started, so the folder is right after
  // a start through PATH or a symbolic link. If it cannot be read, or no reference lies beside the
  // program, the built-in path is used.
  std::filesystem::path Program = std::filesystem::read_symlink("/proc/self/exe", Error);
  if (!Error) {
    std::filesystem::path Beside = Program.parent_path() / FWT_DOC_FROM_BIN / "devpath-json.md";
    if (std::filesystem::is_regular_file(Beside, Error)) {
      return std::filesystem::weakly_canonical(Beside, Error).string();
    }
  }
  return FWT_JSON_REFERENCE;
}

// What a command does, then its exit statuses.
std::string Footer(const std::string &About, const std::string &Extra) {
  // Looked up once, as Footer runs for each command and the lookup touches the file system. Extra
  // is empty or starts with a comma, since it continues a sentence: ", or an unknown KEYWORD"
  // lands between "memory that ran out" and "; 2 usage error".
  static const std::string Reference = JsonReference();
  return About + "\n\n" + kExitStatus + Extra +
         "; 2 usage error.\n\nThe JSON documents of --json are described in " + Reference + ".";
}

// CLI11 keeps a reference to the field it is to fill, here and in the functions below, so O must
// outlive the parse. The group just sets the heading in the help.
void AddRender(CLI::App *Command, Options &O) {
  Command->add_flag("--display-only", O.DisplayOnly, "print the shorter display forms of the nodes")
      ->group("Output");
  Command
      ->add_flag("--no-shortcuts", O.NoShortcuts,
                 "print vendor nodes as VenMsg(...), not by their shortcut "
                 "keywords (VenPcAnsi(), UartFlowCtrl(...))")
      ->group("Output");
}

// An exclusion works both ways in CLI11, so one call is enough; giving neither flag leaves both
// fields at their defaults. to-text and make-load-option declare an --efivarfs of their own on the
// same field, without --bare.
void AddFraming(CLI::App *Command, Options &O) {
  CLI::Option *Efivarfs = Command->add_flag(
      "--efivarfs", O.Efivarfs,
      "the input starts with the 4-byte efivarfs attribute prefix (default: detected; not with --bare)");
  CLI::Option *Bare = Command->add_flag(
      "--bare", O.Bare, "the input is a bare load option, without the prefix (not with --efivarfs)");
  Efivarfs->excludes(Bare);
  Efivarfs->group("Input");
  Bare->group("Input");
}

void AddStrict(CLI::App *Command, Options &O) {
  Command->add_flag("--strict", O.Strict, "treat every warning as an error (exit status 1, no output)")
      ->group("Checks");
}

void AddJson(CLI::App *Command, Options &O) {
  Command->add_flag("--json", O.Json, "print the result as one JSON document")->group("Output");
}

// When editing, giving no data option keeps the data there is, so removing it needs an option of
// its own. A new entry simply goes without.
void AddData(CLI::App *Command, Options &O, bool Edit) {
  std::vector<CLI::Option *> Sources = {
      Command->add_option(
          "--data-text", O.DataText,
          "this text in UTF-16, with a terminating NUL character (the data options exclude each other)"),
      Command
          ->add_option("--data-hex", O.DataHex,
                       "these bytes in hex, in any of its pasted forms (base64 only with --input-format "
                       "base64)")
          ->type_name("HEX"),
      Command->add_option("--data-file", O.DataFile, "the bytes of this file ('-': standard input)")
          ->type_name("FILE"),
  };
  if (Edit) {
    Sources.push_back(Command->add_flag("--no-data", O.NoData, "remove the optional data"));
  }
  // Runs after --no-data has joined the list, so that it is excluded too. An option is not paired
  // with itself, which CLI11 rejects as a construction error.
  for (CLI::Option *Each : Sources) {
    Each->group("Optional data");
    for (CLI::Option *Other : Sources) {
      if (Each != Other) {
        Each->excludes(Other);
      }
    }
  }
  Command->add_option("--input-format", O.InputFormat, "how --data-hex is written (default: auto)")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(kPastedFormats))
      ->group("Optional data");
}

// Has no full stop at its end because AddAttributes appends the default, or nothing for the
// editing commands, which have none.
constexpr const char *kAttributesHelp =
    "attributes: a comma-separated list of these names (app is category-app, boot category-boot) "
    "and numbers; 'none' for 0. A list whose every item starts with + or - changes the current attributes";

// -a: the value's type shows the names, which the shell completions offer.
void AddAttributes(CLI::App *Command, Options &O, const std::string &Default) {
  Command->add_option("-a,--attributes", O.Attributes, kAttributesHelp + Default)
      ->type_name("LIST:{" + OfferedAttributeNames() + "}");
}

// "-o -" puts raw bytes on standard output, where --json writes its document.
void RefuseBytesBesideJson(const Options &O) {
  // Has to run from a callback, when the fields are filled. The exception leaves App.parse, and
  // RunCommand turns it into a usage error. --json together with a named output file passes.
  if (O.Json && O.Output == "-") {
    throw CLI::ValidationError("--output", "'-o -' and --json both write to standard output");
  }
}

// A subcommand and the function that carries it out. App belongs to the CLI::App tree built in
// RunCommand, so a Command is valid no longer than that object.
struct Command {
  CLI::App *App;
  int (*Run)(Streams &, const Options &);
};

constexpr const char *kStoreHelp =
    "the variable store: an efivarfs directory, or a plain directory in the same layout (default the live "
    "store, /sys/firmware/efi/efivars)";

// Without the option Efivars stays empty, which stands for the live store, or in undo for the
// store named in the backup's manifest.
void AddStore(CLI::App *Command, Options &O) {
  Command->add_option("--efivars", O.Efivars, kStoreHelp)->type_name("DIR")->group("Store");
}

void AddListing(CLI::App *Command, Options &O) {
  Command->add_flag("-v,--verbose", O.Verbose, "the full listing: every field of every entry")
      ->group("Output");
  AddRender(Command, O);
  AddJson(Command, O);
}

// What every subcommand that changes the store takes.
void AddWriting(CLI::App *Command, Options &O, bool WithKind) {
  // WithKind is false for next, timeout and undo: BootNext and Timeout have no driver or sysprep
  // counterpart, and a backup names its variables itself.
  AddStore(Command, O);
  Command
      ->add_option("--backup-dir", O.BackupDir,
                   "where each command saves the old values and the lock serialising writers (default "
                   "$XDG_STATE_HOME/devpath/backups or ~/.local/state/devpath/backups)")
      ->type_name("DIR")
      ->group("Store");
  Command->add_flag("--dry-run", O.DryRun, "print what would change (the listing, marked) and write nothing")
      ->group("Store");
  // The value becomes the deadline in BackupLock::Take, where 0 means a single try. The empty
  // description keeps CLI11 from adding its own range text to the help, as the option's words
  // already give the range.
  Command
      ->add_option("--lock-wait", O.LockWait,
                   "seconds to wait for another devpath writer to finish, 0 to 3600 (default 10)")
      ->type_name("SECONDS")
      ->check(CLI::Range(0.0, 3600.0).description(""))
      ->group("Store");
  if (WithKind) {
    Command
        ->add_option("--kind", O.Kind,
                     "boot (Boot####, BootOrder; the default), driver (Driver####, DriverOrder) or sysprep "
                     "(SysPrep####, SysPrepOrder)")
        ->type_name("KIND")
        ->check(CLI::IsMember({"boot", "driver", "sysprep"}))
        ->group("Store");
  }
  AddJson(Command, O);
  Command->add_flag("-v,--verbose", O.Verbose, "show the change in the full listing")->group("Output");
}

// At most one place can be given, as each option excludes the other three. Giving none is allowed
// and stands for --first.
void AddPlacement(CLI::App *Command, Options &O) {
  std::vector<CLI::Option *> Places = {
      Command->add_flag("--first", O.First, "put the entry first in the order (the default)"),
      Command->add_flag("--last", O.Last, "put the entry last in the order"),
      Command->add_option("--before", O.Before, "put the entry just before this one in the order")
          ->type_name("XXXX"),
      Command->add_option("--after", O.After, "put the entry just after this one in the order")
          ->type_name("XXXX"),
  };
  for (CLI::Option *Each : Places) {
    Each->group("Placement");
    for (CLI::Option *Other : Places) {
      if (Each != Other) {
        Each->excludes(Other);
      }
    }
  }
}

// Describes what Commit and Apply in boot_write.cpp do, so a change in their steps has to be
// followed here. The commands that change the store show it, except undo, which has words of its
// own.
constexpr const char *kWriteFooter =
    "Every write is safe: the old value of each variable the command changes is saved to a new folder "
    "under the backup folder first (with a manifest; 'devpath boot undo' restores it), a variable is written "
    "whole (on efivarfs attributes and value in one write, the immutable flag cleared and set again) and "
    "read "
    "back, and on a failure the variables already written are put back. Two devpath writers never "
    "interleave: a lock in the backup folder serialises them. Prints the listing with '- ' and '+ ' on the "
    "lines that change, then the backup folder.";

constexpr const char *kWriteStatus =
    ", a refused or failed change (the message says why: a read-only store, no space in the firmware's "
    "store, permission, an immutable file, a value the firmware refused)";

// The arguments DIR, LIST, XXXX, SECONDS and FOLDER all land in O.Input. That works because one
// command runs per process call, but boot's own callback must leave the field alone when a
// subcommand follows.
void DeclareBoot(CLI::App &App, Options &O, std::vector<Command> &Commands) {
  CLI::App *Boot = App.add_subcommand("boot", "list and change what a machine boots");
  Boot->add_option("DIR", O.Input, "the store to list (as 'boot list DIR')");
  AddStore(Boot, O);
  AddListing(Boot, O);
  Boot->require_subcommand(0, 1);
  Boot->footer(Footer(
      "Without a command, lists the store as 'boot list' does. 'devpath boot COMMAND --help' describes "
      "each command.",
      ", or something in the listing was broken or missing"));
  // DIR wins over --efivars, and the live store is the last resort. With DIR /tmp/a and --efivars
  // /tmp/b, Input stays /tmp/a. The choice ends up in Input, so ListBoot finds it in one field
  // however it was given.
  auto ListStore = [&O] {
    if (O.Input.empty()) {
      O.Input = O.Efivars.empty() ? kLiveStore : O.Efivars;
    }
  };
  // A store path filled in here would be taken for a subcommand's argument: 'boot undo' without
  // FOLDER must reach BootUndo with an empty Input to pick the newest backup, and would otherwise
  // read the path as the folder to restore.
  Boot->callback([Boot, ListStore] {
    if (Boot->get_subcommands().empty()) {
      ListStore();
    }
  });
  // Listed before its subcommands, since RunCommand searches from the end and both count as parsed
  // after 'boot list'.
  Commands.push_back({Boot, ListBoot});

  CLI::App *List = Boot->add_subcommand("list", "list the boot entries, one line each (-v: every field)");
  List->add_option("DIR", O.Input, "the store (as --efivars)");
  AddStore(List, O);
  AddListing(List, O);
  List->footer(Footer(
      "Lists BootCurrent, BootNext, Timeout and BootOrder, then one line per Boot#### in BootOrder's order "
      "and then the others ('Boot0001* debian  HD(...)/\\EFI\\debian\\shimx64.efi', '*' for an active entry, "
      "the optional data after 'data:'), the same for DriverOrder/Driver####, SysPrepOrder/SysPrep#### and "
      "PlatformRecovery####, and the consoles ConIn, ConOut and ErrOut, all under the global variable GUID. "
      "-v prints every field of each entry. A broken entry, a broken path or an entry an order names that "
      "is missing is reported in its place (with its byte offset) and the listing goes on. Only the "
      "variables the listing shows are read, each as a regular file; an order naming an entry more than "
      "once lists it once.",
      ", or something in the listing was broken or missing (each problem is also named on standard error)"));
  List->callback(ListStore);
  Commands.push_back({List, ListBoot});

  CLI::App *Create = Boot->add_subcommand("create", "add an entry and put it in the order");
  Create->add_option("-d,--description", O.Description, "the entry's label")->required();
  // allow_extra_args(false) makes each -p take one value; an option that fills a list would
  // otherwise swallow the words after it as further paths. It is not marked as required because
  // --loader can take its place.
  CLI::Option *CreatePaths =
      Create->add_option("-p,--path", O.Paths, "a path as text; repeat for several paths (or --loader)")
          ->allow_extra_args(false);
  AddDiskOptions(Create, O, CreatePaths, false);
  AddAttributes(Create, O, " (default: active)");
  Create->add_flag("--inactive", O.Inactive, "create the entry inactive");
  Create->add_option("--number", O.Number, "the entry's number (default: the lowest free one)")
      ->type_name("XXXX");
  AddPlacement(Create, O);
  AddData(Create, O, false);
  AddStrict(Create, O);
  AddWriting(Create, O, true);
  Create->footer(Footer(
      std::string(
          "Builds the entry from a label, paths as text and optional data, decodes it again, writes it "
          "under the lowest free number (or --number, which must be free) and puts it in the order, "
          "first unless --last, --before or --after say otherwise.\n\n"
          "--loader builds the path HD(N,GPT|MBR,...)/\\EFI\\...: from the partition table of --disk "
          "(read with libblkid) and partition --part, or, alone, from the mounted partition that holds the "
          "file. The partition must be on a GPT or MBR disk and hold FAT; anything else is refused.\n\n") +
          kWriteFooter,
      kWriteStatus));
  Commands.push_back({Create, BootCreate});

  CLI::App *Delete = Boot->add_subcommand("delete", "remove an entry, from the order and BootNext too");
  Delete->add_option("XXXX", O.Input, "the entry's number")->required();
  AddWriting(Delete, O, true);
  Delete->footer(Footer(std::string("Removes the entry, its number from the order and BootNext when it names "
                                    "it. An order that names a missing entry loses it.\n\n") +
                            kWriteFooter,
                        kWriteStatus));
  Commands.push_back({Delete, BootDelete});

  CLI::App *Order = Boot->add_subcommand("order", "set or change the order");
  // LIST may be left out, and the options then work on the current order. They just fill fields,
  // so the sequence in which they are typed is lost; the help states the fixed one: --remove,
  // --dedup, --add.
  Order->add_option("LIST", O.Input, "XXXX,XXXX,...: the new order");
  Order
      ->add_option("--add", O.Add,
                   "put this entry in the order (where --first, --last, --before, --after say)")
      ->type_name("XXXX");
  AddPlacement(Order, O);
  Order->add_option("--remove", O.Remove, "take this entry out of the order")->type_name("XXXX");
  Order->add_flag("--dedup", O.Dedup, "keep each number once, at its first place");
  // Force is one field with a meaning for each command: order and next accept a missing entry,
  // while undo passes over its checks on the store and on variables changed since.
  Order->add_flag("--force", O.Force, "write an order that names a missing entry");
  AddWriting(Order, O, true);
  Order->footer(
      Footer(std::string("Replaces the order with LIST, or changes it (the current one, or LIST) with "
                         "--remove, --dedup and --add, in that order. An order that names a missing "
                         "entry is refused unless --force.\n\n") +
                 kWriteFooter,
             kWriteStatus));
  Commands.push_back({Order, BootOrder});

  CLI::App *Next = Boot->add_subcommand("next", "set or clear BootNext, the entry of the next boot only");
  CLI::Option *NextNumber = Next->add_option("XXXX", O.Input, "the entry to boot next");
  CLI::Option *NextClear = Next->add_flag("--clear", O.Clear, "delete BootNext");
  // The exclusion refuses both at once and the callback below refuses neither, so BootNext runs
  // with exactly one of them given.
  NextNumber->excludes(NextClear);
  Next->add_flag("--force", O.Force, "set BootNext to a missing entry");
  AddWriting(Next, O, false);
  Next->footer(
      Footer(std::string("Sets BootNext to an entry that is there (or, with --force, any), or deletes "
                         "it.\n\n") +
                 kWriteFooter,
             kWriteStatus));
  Next->callback([NextNumber, NextClear] {
    if (NextNumber->count() == 0 && NextClear->count() == 0) {
      throw CLI::ValidationError("next", "give XXXX or --clear");
    }
  });
  Commands.push_back({Next, BootNext});

  CLI::App *Timeout = Boot->add_subcommand("timeout", "set or clear the boot menu's Timeout");
  CLI::Option *Seconds =
      Timeout->add_option("SECONDS", O.Input, "0 to 65535; 65535 (0xFFFF) waits for a key");
  CLI::Option *TimeoutClear = Timeout->add_flag("--clear", O.Clear, "delete Timeout");
  Seconds->excludes(TimeoutClear);
  AddWriting(Timeout, O, false);
  Timeout->footer(
      Footer(std::string("Sets Timeout, in seconds, or deletes it.\n\n") + kWriteFooter, kWriteStatus));
  // Requires one of the two, as next does. By the help each number from 0 to 65535 is a timeout,
  // so deleting the variable needs a flag of its own.
  Timeout->callback([Seconds, TimeoutClear] {
    if (Seconds->count() == 0 && TimeoutClear->count() == 0) {
      throw CLI::ValidationError("timeout", "give SECONDS or --clear");
    }
  });
  Commands.push_back({Timeout, BootTimeout});

  struct Toggle {
    const char *Name, *Help;
    int (*Run)(Streams &, const Options &);
  };
  // Both commands take the same number and the same writing options; the function in the row is
  // what tells them apart when they run.
  for (auto [Name, Help, Run] : {Toggle{"activate", "mark an entry active", BootActivate},
                                 Toggle{"deactivate", "mark an entry inactive", BootDeactivate}}) {
    CLI::App *Flag = Boot->add_subcommand(Name, Help);
    Flag->add_option("XXXX", O.Input, "the entry's number")->required();
    AddWriting(Flag, O, true);
    Flag->footer(Footer(
        std::string("Changes the entry's active attribute and keeps every other byte.\n\n") + kWriteFooter,
        kWriteStatus));
    Commands.push_back({Flag, Run});
  }

  CLI::App *Edit = Boot->add_subcommand("edit", "change an entry in place");
  Edit->add_option("XXXX", O.Input, "the entry's number")->required();
  Edit->add_option("-d,--description", O.Description, "the new label");
  AddAttributes(Edit, O, "");
  // Means something else than in create: the value names an existing path by its number, counted
  // from 1, and replaces it, while --add-path appends.
  CLI::Option *EditPaths = Edit->add_option("-p,--path", O.Paths, "path N (from 1) becomes TEXT; repeatable")
                               ->type_name("N=TEXT")
                               ->allow_extra_args(false);
  AddDiskOptions(Edit, O, EditPaths, true);
  Edit->add_option("--add-path", O.AddPaths, "append a path given as text; repeatable")
      ->allow_extra_args(false);
  AddData(Edit, O, true);
  AddStrict(Edit, O);
  AddWriting(Edit, O, true);
  Edit->footer(Footer(std::string("Changes the fields asked for, as edit-load-option does, keeps every other "
                                  "byte, and writes the entry in place once it decodes.\n\n") +
                          kWriteFooter,
                      kWriteStatus));
  Commands.push_back({Edit, BootEdit});

  CLI::App *Undo = Boot->add_subcommand("undo", "restore what the last command (or a named one) changed");
  // BootUndo takes text with a slash as a path and other text as a name under the backup folder,
  // so a backup in the current directory has to be given as ./NAME.
  Undo->add_option("FOLDER", O.Input, "the backup to restore: a folder under the backup folder, or a path");
  Undo->add_flag("--force", O.Force,
                 "restore a variable changed since, or into another store than the one backed up");
  AddWriting(Undo, O, false);
  // Leaves out kWriteFooter, since undo saves no new folder: its record is the one it replays.
  Undo->footer(Footer(
      "Restores the variables of the newest backup not undone yet (or FOLDER) to their values before that "
      "command, into the store it was made from (or --efivars), and marks it undone, so that the next undo "
      "restores the command before it. A variable that holds neither the value before nor the value after "
      "that command was changed since: undo refuses unless --force. The restore is written as safely as "
      "every change.",
      kWriteStatus));
  Commands.push_back({Undo, BootUndo});
}

// Returns the commands in the order of declaration, which RunCommand depends on. The pointers in
// the list refer into App.
std::vector<Command> Declare(CLI::App &App, Options &O) {
  std::vector<Command> Commands;

  CLI::App *ToBinaryCommand = App.add_subcommand("to-binary", "convert device-path text to bytes");
  CLI::Option *Text =
      ToBinaryCommand->add_option("TEXT", O.Input,
                                  "the path text; '-' reads it from standard input (with --lines: a "
                                  "file of one path per line, standard input when absent or '-')");
  ToBinaryCommand
      ->add_option("-o,--output", O.Output, "write the raw bytes to this file instead ('-': standard output)")
      ->type_name("FILE");
  ToBinaryCommand->add_flag("--check", O.Check, "convert the bytes back and report whether the text survives")
      ->group("Checks");
  ToBinaryCommand->add_flag(
      "--lines", O.Lines,
      "one path per line in, one hex line out; blank lines and lines starting with # give "
      "an empty line; a bad line gives an empty line and a message with its number");
  AddStrict(ToBinaryCommand, O);
  AddJson(ToBinaryCommand, O);
  ToBinaryCommand->footer(Footer(
      "Builds the binary path of a whole device-path text: instances separated by ',', nodes by '/' (outside "
      "parentheses); a node without parentheses is a file-path node. Prints the bytes in hexadecimal.\n\n"
      "Warnings (standard error) name the node, the parameter and what its node does not keep: a number too "
      "big for its field, text that is not a number, a parameter the node ignores, generic data that is odd "
      "or not hexadecimal. --strict makes each warning an error. A NUL character, and generic data longer "
      "than a node holds (65,531 bytes), are always errors. --check converts the bytes back to text and that "
      "text to bytes again: the bytes decide, a different text (Pci(28,0) prints Pci(0x1C,0x0)) is a note.",
      ", a line that failed with --lines, or with --check a text that does not survive"));
  // Runs once parsing has filled O. TEXT can be missing with --lines, which then reads standard
  // input, so the need for it is tested here and not by required(). --lines prints a line of hex
  // for each path and is refused with -o, which writes raw bytes.
  ToBinaryCommand->callback([&O, Text] {
    if (!O.Lines && Text->count() == 0) {
      throw CLI::RequiredError("TEXT");
    }
    if (O.Lines && !O.Output.empty()) {
      throw CLI::ExcludesError("--output", "--lines");
    }
    RefuseBytesBesideJson(O);
  });
  Commands.push_back({ToBinaryCommand, ToBinary});

  CLI::App *ToTextCommand = App.add_subcommand("to-text", "convert device-path bytes to text");
  CLI::Option *HexText =
      ToTextCommand->add_option("HEX", O.Input,
                                "the bytes as text; '-' reads them from standard input (with --lines: a "
                                "file of one path per line, standard input when absent or '-')");
  ToTextCommand->add_option("--file", O.InputFile, "read raw bytes from this file ('-': standard input)")
      ->type_name("FILE")
      ->group("Input");
  ToTextCommand
      ->add_option("--input-format", O.InputFormat,
                   "how the bytes are written: hex, dp (the dp: lines of a listing), xxd or hexdump (their "
                   "dumps), base64; auto (the default) takes dp lines, then dumps, then hex, then base64")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(kPastedFormats))
      ->group("Input");
  ToTextCommand->add_flag("--efivarfs", O.Efivarfs, "skip the 4-byte attribute prefix of an efivarfs file")
      ->group("Input");
  ToTextCommand->add_flag("--check", O.Check, "convert the text back and report whether the bytes survive")
      ->group("Checks");
  ToTextCommand->add_flag(
      "--lines", O.Lines,
      "one path per line in, one text line out; blank lines and lines starting with # give "
      "an empty line; a bad line gives an empty line and a message with its number");
  ToTextCommand
      ->add_flag("--lossless", O.Lossless,
                 "print a node whose text would not convert back to its bytes in the generic "
                 "Path(0xT,0xS,DATA) form")
      ->group("Output");
  AddStrict(ToTextCommand, O);
  AddRender(ToTextCommand, O);
  AddJson(ToTextCommand, O);
  ToTextCommand->footer(Footer(
      "Prints the text of a binary device path, up to its end-of-path node. The bytes are given as text in "
      "any of the forms --input-format names: hex (with or without blanks, ':' or ',' between bytes, 0x "
      "before "
      "each), the 'dp:' lines of a boot-entry listing, xxd and hexdump -C dumps, base64.\n\n"
      "Warnings (standard error) name each node whose text does not convert back to its bytes (a node longer "
      "than its printer's layout, a text holding control characters) and an empty path, whose text is "
      "empty; --lossless prints such nodes in the generic Path(0xT,0xS,DATA) form, which converts back to "
      "the "
      "same bytes; --strict makes each warning an error. --check converts the text back and compares the "
      "bytes.",
      ", a line that failed with --lines, or with --check bytes that do not survive"));
  ToTextCommand->callback([&O, HexText] {
    // Refuses no source and two sources with one comparison. Nothing given is true == true and
    // fails, HEX with --file is false == false and fails; one source alone gives unequal sides and
    // passes. With --lines the test is skipped, as standard input is then the default.
    if (!O.Lines && (HexText->count() == 0) == O.InputFile.empty()) {
      throw CLI::ValidationError("to-text", "give HEX, '-' or --file FILE");
    }
    if (O.Lines && !O.InputFile.empty()) {
      throw CLI::ExcludesError("--file", "--lines");
    }
  });
  Commands.push_back({ToTextCommand, ToText});

  CLI::App *LoadOptionCommand = App.add_subcommand("load-option", "decode a boot entry (EFI_LOAD_OPTION)");
  LoadOptionCommand->add_option("FILE", O.Input, "the entry; '-' reads standard input")->required();
  // Fills OptionFormat rather than InputFormat: the default here is raw bytes, while the other
  // commands default to auto, and one field could not hold both defaults.
  LoadOptionCommand
      ->add_option("--input-format", O.OptionFormat,
                   "raw (the default: FILE holds the bytes), or FILE holds them as text in one of the forms "
                   "of to-text --input-format")
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"raw", "auto", "hex", "dp", "xxd", "hexdump", "base64"}))
      ->group("Input");
  AddFraming(LoadOptionCommand, O);
  AddStrict(LoadOptionCommand, O);
  AddRender(LoadOptionCommand, O);
  AddJson(LoadOptionCommand, O);
  LoadOptionCommand->footer(Footer(
      "Decodes a boot entry: description, attributes, every path of its file-path list and its optional data "
      "(shown as UTF-16 text when it clearly is text, as ASCII when that fits, otherwise in hex). A node "
      "whose text does not convert back to its bytes is warned about, as to-text does. FILE is an "
      "efivarfs file (with the 4-byte attribute prefix) or a bare load option; the framing is detected.",
      ""));
  Commands.push_back({LoadOptionCommand, ShowLoadOption});

  DeclareBoot(App, O, Commands);

  CLI::App *MakeCommand = App.add_subcommand("make-load-option", "build a boot entry from text");
  MakeCommand->add_option("-d,--description", O.Description, "the entry's description")->required();
  MakeCommand->add_option("-p,--path", O.Paths, "a path as text; repeat for several paths")
      ->required()
      ->allow_extra_args(false);
  AddAttributes(MakeCommand, O, " (default: active)");
  AddData(MakeCommand, O, false);
  AddStrict(MakeCommand, O);
  MakeCommand->add_flag("--efivarfs", O.Efivarfs, "put the 4-byte efivarfs attribute prefix in front");
  // These are the attributes of the variable, which go into the prefix, not those of the entry
  // itself, which -a sets.
  MakeCommand
      ->add_option("--variable-attributes", O.VariableAttributes,
                   "the prefix with --efivarfs: a comma-separated list of these names and numbers "
                   "(default: all three)")
      ->type_name("LIST:{" + VariableAttributeNames() + "}");
  MakeCommand->add_option("-o,--output", O.Output, "write the bytes to this file ('-': standard output)")
      ->type_name("FILE");
  MakeCommand->add_flag("--check", O.Check, "read the result back and report whether it decodes as built");
  AddJson(MakeCommand, O);
  MakeCommand->footer(Footer(
      "Builds a load option from a description, one or more paths as text and optional data; writes it bare "
      "or, with --efivarfs, as an efivarfs file (attribute prefix first) to -o FILE, or prints it in hex. It "
      "never writes into a live efivarfs: install the file with the system's tools.",
      ", or with --check a result that does not read back as built"));
  MakeCommand->callback([&O] { RefuseBytesBesideJson(O); });
  Commands.push_back({MakeCommand, MakeLoadOption});

  CLI::App *EditCommand =
      App.add_subcommand("edit-load-option", "change fields of a boot entry, keeping every other byte");
  EditCommand->add_option("FILE", O.Input, "the entry; '-' reads standard input")->required();
  EditCommand->add_option("-d,--description", O.Description, "the new description");
  AddAttributes(EditCommand, O, "");
  EditCommand->add_option("-p,--path", O.Paths, "path N (from 1) becomes TEXT; repeatable")
      ->type_name("N=TEXT")
      ->allow_extra_args(false);
  EditCommand->add_option("--add-path", O.AddPaths, "append a path given as text; repeatable")
      ->allow_extra_args(false);
  AddData(EditCommand, O, true);
  AddStrict(EditCommand, O);
  AddFraming(EditCommand, O);
  EditCommand->add_option("-o,--output", O.Output, "write the bytes to this file ('-': standard output)")
      ->type_name("FILE");
  EditCommand->add_flag("--check", O.Check, "read the result back and report whether it decodes as edited");
  AddJson(EditCommand, O);
  EditCommand->footer(Footer(
      "Reads a load option (bare or efivarfs, detected), changes the fields asked for and keeps every other "
      "byte; writes the result to -o FILE (which may be FILE itself, never a file on efivarfs) or prints it "
      "in hex.",
      ", or with --check a result that does not read back as edited"));
  EditCommand->callback([&O] { RefuseBytesBesideJson(O); });
  Commands.push_back({EditCommand, EditLoadOption});

  CLI::App *KeywordsCommand = App.add_subcommand("keywords", "describe the device-node keywords");
  CLI::Option *Keyword =
      KeywordsCommand->add_option("KEYWORD", O.Input, "the keyword to describe (as spelled: Pci, not pci)");
  // Giving no KEYWORD and giving an empty one both leave Input empty. The first means the whole
  // list, so the second has to be caught by its count, or an empty name would print every keyword.
  KeywordsCommand->callback([&O, Keyword] {
    if (Keyword->count() != 0 && O.Input.empty()) {
      throw CLI::ValidationError("KEYWORD", "an empty text names no keyword");
    }
  });
  AddJson(KeywordsCommand, O);
  KeywordsCommand->footer(Footer(
      "Describes each keyword of the device-path text (or KEYWORD alone): its form, the node it builds with "
      "its type and sub-type, each parameter with its meaning and range, and an example with its bytes, "
      "which converts back to the same text.",
      ", or an unknown KEYWORD"));
  Commands.push_back({KeywordsCommand, ListKeywords});

  return Commands;
}

// The library reports most refused allocations in its results, but a few
// places only show one in what they leave out (a node's text in JSON, a
// warning not found), so a command that met one never exits 0.
int Run(const Command &Each, Streams &Io, const Options &O) {
  // Set up before the command runs, so that it covers the command's allocations. A failed one
  // replaces whatever status the command gave.
  PoolWatch Watch;
  int Status = Each.Run(Io, O);
  if (Watch.AllocationFailed()) {
    Status = Malformed(Io, "out of memory: the result may be incomplete");
  }
  // Output may be buffered, so a full disk or a closed pipe can show up only at the flush. That is
  // why it comes last and turns even a success into status 1.
  return FlushOutput(Io) ? Status : kMalformedInput;
}

// No command, or a word that names none: the commands there are.
int UnknownCommand(const CLI::App &App, Streams &Io, const std::optional<std::string> &Word) {
  std::string Names;
  // The empty filter asks CLI11 for all subcommands. Without an argument get_subcommands gives
  // those that were parsed, and nothing has been parsed at this point.
  for (const CLI::App *Each : App.get_subcommands({})) {
    Names += (Names.empty() ? "" : ", ") + Each->get_name();
  }
  Io.Err << "devpath: " << (Word ? "unknown command \"" + EscapeControls(*Word) + "\"" : "no command given")
         << "\nthe commands are " << Names << "\nrun 'devpath --help' for what each does\n";
  return kUsageError;
}

}  // namespace

// Arguments must not hold the program's name: its first element is taken as the command. Parse
// errors do not leave this function but become an exit status.
int RunCommand(const std::vector<std::string> &Arguments, std::istream &In, std::ostream &Out,
               std::ostream &Err) {
  Streams Io{In, Out, Err};
  // Declared before App, whose options and callbacks refer to it, so that it is destroyed after
  // App.
  Options O;
  CLI::App App(
      "Converts UEFI device paths between text and binary, and lists, decodes, builds and edits boot "
      "entries.",
      "devpath");
  // The formatter and the help flag are set before Declare because a CLI11 subcommand takes them
  // over from its parent when it is created; set later, they would reach this level alone.
  App.formatter(std::make_shared<fwtools::HelpFormatter>());
  App.set_help_flag("-h,--help", "print this help and exit");
  App.set_version_flag("--version", "devpath " FWT_VERSION, "print the version and exit");
  // Without this a line with no command would parse and leave nothing to run.
  App.require_subcommand(1);
  App.footer(
      Footer("'devpath COMMAND --help' describes a command. Options take '--opt value' or "
             "'--opt=value'; '--' ends the options.",
             ", or as each command says"));
  std::vector<Command> Commands = Declare(App, O);
  for (CLI::App *Each : App.get_subcommands({})) {
    Each->group("Commands");
    for (CLI::App *Sub : Each->get_subcommands({})) {
      Sub->group("Commands");
    }
  }
  std::vector<CLI::App *> Named = App.get_subcommands(
      [&Arguments](CLI::App *Each) { return !Arguments.empty() && Each->get_name() == Arguments[0]; });
  // Looks at the first word before CLI11 does, for a message that lists the commands. A word
  // starting with - is left to the parser, be it --help, --version or a bad option, and 'help' is
  // handled below.
  if (Arguments.empty() || (!Arguments[0].starts_with("-") && Arguments[0] != "help" && Named.empty())) {
    return UnknownCommand(App, Io, Arguments.empty() ? std::nullopt : std::optional(Arguments[0]));
  }
  // CLI11's parse of a vector takes the last element first, so 'boot list' has to be passed as
  // list, boot.
  std::vector<std::string> Reversed(Arguments.rbegin(), Arguments.rend());
  // 'help' is no subcommand; alone it becomes --help. With more words after it, the line goes to
  // the parser as it stands.
  if (Arguments.size() == 1 && Arguments[0] == "help") {
    Reversed = {"--help"};
  }
  try {
    // Also runs the callbacks, whose errors are ParseErrors too and land in the handler below.
    App.parse(Reversed);
  } catch (const CLI::ParseError &Error) {
    // CLI11 reports --help and --version by throwing with exit code 0, and App.exit prints their
    // text to Out. Other codes are real errors and all become kUsageError.
    if (Error.get_exit_code() == 0) {
      App.exit(Error, Out, Err);
      return kSuccess;
    }
    Err << "devpath: " << EscapeControls(Error.what())
        << "\nrun 'devpath --help' or 'devpath COMMAND --help' for the options\n";
    return kUsageError;
  }
  // boot's subcommands follow it: the innermost command parsed runs.
  for (auto Each = Commands.rbegin(); Each != Commands.rend(); ++Each) {
    // After 'boot list' both boot and list are parsed; list comes later in Commands, so the search
    // from the end meets it first. After a plain 'boot' just boot's own entry matches.
    if (Each->App->parsed()) {
      return Run(*Each, Io, O);
    }
  }
  return kUsageError;
}

}  // namespace devpath
