// The command line: one CLI11 subcommand per command, each with its options,
// its help and its exit statuses.
#include "commands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <ostream>

#include "devpath_core.h"
#include "support/memory.h"
#include "tool.h"

#ifndef FWT_VERSION
#define FWT_VERSION "unknown"
#endif

namespace devpath {

namespace {

constexpr const char *kExitStatus =
    "Input: files, FIFOs and standard input are read up to 16 MiB; more is an error. Messages count nodes, "
    "paths, lines and characters from 1, byte offsets from 0. Text output shows control characters and bytes "
    "that are not UTF-8 as \\xHH, format characters as \\uXXXX (JSON keeps the text, with \\u escapes).\n\n"
    "Exit status: 0 success; 1 malformed input (the message names the character, node or byte offset), "
    "output that could not be written, or memory that ran out";

const std::vector<std::string> kPastedFormats = {"auto", "hex", "dp", "xxd", "hexdump", "base64"};

// What a command does, then its exit statuses.
std::string Footer(const std::string &About, const std::string &Extra) {
  return "\n" + About + "\n\n" + kExitStatus + Extra + "; 2 usage error.\nJSON shapes: docs/devpath-json.md.";
}

void AddRender(CLI::App *Command, Options &O) {
  Command->add_flag("--display-only", O.DisplayOnly, "print the shorter display forms of the nodes");
  Command->add_flag("--no-shortcuts", O.NoShortcuts, "no shortcut keywords for vendor nodes");
}

void AddFraming(CLI::App *Command, Options &O) {
  CLI::Option *Efivarfs = Command->add_flag("--efivarfs", O.Efivarfs,
                                            "the input starts with the 4-byte efivarfs attribute prefix");
  CLI::Option *Bare =
      Command->add_flag("--bare", O.Bare, "the input is a bare load option, without the prefix");
  Efivarfs->excludes(Bare);
}

void AddStrict(CLI::App *Command, Options &O) {
  Command->add_flag("--strict", O.Strict, "treat every warning as an error (exit status 1, no output)");
}

void AddJson(CLI::App *Command, Options &O) {
  Command->add_flag("--json", O.Json, "print the result as one JSON document");
}

void AddData(CLI::App *Command, Options &O, bool Edit) {
  std::vector<CLI::Option *> Sources = {
      Command->add_option("--data-text", O.DataText,
                          "optional data: this text in UTF-16, with a terminating NUL character"),
      Command->add_option("--data-hex", O.DataHex,
                          "optional data: these bytes in hex, in any of its pasted forms (base64 only with "
                          "--input-format base64)"),
      Command
          ->add_option("--data-file", O.DataFile,
                       "optional data: the bytes of this file ('-': standard input)")
          ->type_name("FILE"),
  };
  if (Edit) {
    Sources.push_back(Command->add_flag("--no-data", O.NoData, "remove the optional data"));
  }
  for (CLI::Option *Each : Sources) {
    for (CLI::Option *Other : Sources) {
      if (Each != Other) {
        Each->excludes(Other);
      }
    }
  }
  Command->add_option("--input-format", O.InputFormat, "how --data-hex is written (default: auto)")
      ->check(CLI::IsMember(kPastedFormats));
}

constexpr const char *kAttributesHelp =
    "attributes: a comma-separated list of active, force-reconnect, hidden, app (category-app), "
    "boot (category-boot) and numbers; 'none' for 0. A list whose every item starts with + or - changes the "
    "current attributes";

// "-o -" puts raw bytes on standard output, where --json writes its document.
void RefuseBytesBesideJson(const Options &O) {
  if (O.Json && O.Output == "-") {
    throw CLI::ValidationError("--output", "'-o -' and --json both write to standard output");
  }
}

struct Command {
  CLI::App *App;
  int (*Run)(Streams &, const Options &);
};

std::vector<Command> Declare(CLI::App &App, Options &O) {
  std::vector<Command> Commands;

  CLI::App *ToBinaryCommand = App.add_subcommand("to-binary", "device-path text to bytes");
  CLI::Option *Text =
      ToBinaryCommand->add_option("TEXT", O.Input,
                                  "the path text; '-' reads it from standard input (with --lines: a "
                                  "file of one path per line, standard input when absent or '-')");
  ToBinaryCommand
      ->add_option("-o,--output", O.Output, "write the raw bytes to this file instead ('-': standard output)")
      ->type_name("FILE");
  ToBinaryCommand->add_flag("--check", O.Check,
                            "convert the bytes back and report whether the text survives");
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

  CLI::App *ToTextCommand = App.add_subcommand("to-text", "device-path bytes to text");
  CLI::Option *HexText =
      ToTextCommand->add_option("HEX", O.Input,
                                "the bytes as text; '-' reads them from standard input (with --lines: a "
                                "file of one path per line, standard input when absent or '-')");
  ToTextCommand->add_option("--file", O.InputFile, "read raw bytes from this file ('-': standard input)")
      ->type_name("FILE");
  ToTextCommand
      ->add_option("--input-format", O.InputFormat,
                   "auto (the default: dp lines, then dumps, then hex, then base64), hex, dp, xxd, "
                   "hexdump or base64")
      ->check(CLI::IsMember(kPastedFormats));
  ToTextCommand->add_flag("--efivarfs", O.Efivarfs, "skip the 4-byte attribute prefix of an efivarfs file");
  ToTextCommand->add_flag("--check", O.Check, "convert the text back and report whether the bytes survive");
  ToTextCommand->add_flag(
      "--lines", O.Lines,
      "one path per line in, one text line out; blank lines and lines starting with # give "
      "an empty line; a bad line gives an empty line and a message with its number");
  ToTextCommand->add_flag("--lossless", O.Lossless,
                          "print a node whose text would not convert back to its bytes in the generic "
                          "Path(0xT,0xS,DATA) form");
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
  LoadOptionCommand
      ->add_option("--input-format", O.OptionFormat,
                   "raw (the default: FILE holds the bytes), or FILE holds them as text: auto, hex, "
                   "dp, xxd, hexdump, base64")
      ->check(CLI::IsMember({"raw", "auto", "hex", "dp", "xxd", "hexdump", "base64"}));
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

  CLI::App *BootCommand = App.add_subcommand("boot", "list what a machine boots, from efivarfs");
  BootCommand->add_option("DIR", O.Input, "the efivarfs directory (default /sys/firmware/efi/efivars)");
  AddRender(BootCommand, O);
  AddJson(BootCommand, O);
  BootCommand->footer(Footer(
      "Lists the boot configuration in an efivarfs directory (read only): BootCurrent, BootNext, Timeout, "
      "BootOrder and every Boot#### (in BootOrder's order, then the others), DriverOrder and Driver####, "
      "SysPrepOrder and SysPrep####, PlatformRecovery####, and the consoles ConIn, ConOut and ErrOut, all "
      "under "
      "the global variable GUID. A broken entry, a broken path or an entry that BootOrder names but that is "
      "missing is reported in its place (with its byte offset) and the listing goes on. Only the variables "
      "the listing "
      "shows are read, each as a regular file; an order naming an entry more than once lists it once.",
      ", or something in the listing was broken or missing (each problem is also "
      "named on standard error)"));
  BootCommand->callback([&O] {
    if (O.Input.empty()) {
      O.Input = "/sys/firmware/efi/efivars";
    }
  });
  Commands.push_back({BootCommand, ListBoot});

  CLI::App *MakeCommand = App.add_subcommand("make-load-option", "build a boot entry from text");
  MakeCommand->add_option("-d,--description", O.Description, "the entry's description")->required();
  MakeCommand->add_option("-p,--path", O.Paths, "a path as text; repeat for several paths")
      ->required()
      ->allow_extra_args(false);
  MakeCommand->add_option("-a,--attributes", O.Attributes,
                          std::string(kAttributesHelp) + " (default: active)");
  AddData(MakeCommand, O, false);
  AddStrict(MakeCommand, O);
  MakeCommand->add_flag("--efivarfs", O.Efivarfs, "put the 4-byte efivarfs attribute prefix in front");
  MakeCommand->add_option("--variable-attributes", O.VariableAttributes,
                          "the prefix with --efivarfs: non-volatile, boot-service, runtime or numbers "
                          "(default: all three)");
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

  CLI::App *EditCommand = App.add_subcommand("edit-load-option", "change one field of a boot entry");
  EditCommand->add_option("FILE", O.Input, "the entry; '-' reads standard input")->required();
  EditCommand->add_option("-d,--description", O.Description, "the new description");
  EditCommand->add_option("-a,--attributes", O.Attributes, kAttributesHelp);
  EditCommand->add_option("-p,--path", O.Paths, "N=TEXT: path N (from 1) becomes TEXT; repeatable")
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

  return Commands;
}

// The library reports most refused allocations in its results, but a few
// places only show one in what they leave out (a node's text in JSON, a
// warning not found), so a command that met one never exits 0.
int Run(const Command &Each, Streams &Io, const Options &O) {
  PoolWatch Watch;
  int Status = Each.Run(Io, O);
  if (Watch.AllocationFailed()) {
    Status = Malformed(Io, "out of memory: the result may be incomplete");
  }
  return FlushOutput(Io) ? Status : kMalformedInput;
}

}  // namespace

int RunCommand(const std::vector<std::string> &Arguments, std::istream &In, std::ostream &Out,
               std::ostream &Err) {
  Streams Io{In, Out, Err};
  Options O;
  CLI::App App(
      "Converts UEFI device paths between text and binary, and lists, decodes, builds and edits boot "
      "entries.",
      "devpath");
  App.set_version_flag("--version", "devpath " FWT_VERSION);
  App.require_subcommand(1);
  App.footer(Footer("Commands: to-binary, to-text, load-option, boot, make-load-option, edit-load-option.",
                    ", or as each command says") +
             "\n'devpath COMMAND --help' describes a command. Options take '--opt value' or '--opt=value'; "
             "'--' ends the options.");
  std::vector<Command> Commands = Declare(App, O);
  std::vector<std::string> Reversed(Arguments.rbegin(), Arguments.rend());
  if (Arguments.size() == 1 && Arguments[0] == "help") {
    Reversed = {"--help"};
  }
  try {
    App.parse(Reversed);
  } catch (const CLI::ParseError &Error) {
    if (Error.get_exit_code() == 0) {
      App.exit(Error, Out, Err);
      return kSuccess;
    }
    Err << "devpath: " << EscapeControls(Error.what())
        << "\nrun 'devpath --help' or 'devpath COMMAND --help' for the options\n";
    return kUsageError;
  }
  for (const Command &Each : Commands) {
    if (Each.App->parsed()) {
      return Run(Each, Io, O);
    }
  }
  return kUsageError;
}

}  // namespace devpath
