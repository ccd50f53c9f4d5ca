// fwtools.boot_entries: an efivarfs directory read by the library's
// ReadBootVariables, as objects.
#include <pybind11/stl/filesystem.h>

#include "binding.h"
#include "boot_variables.h"
#include "load_option.h"

namespace fwpy {

namespace {

// The py::object members hold either a value or None. A default-constructed one is a null handle
// and not None, so whoever builds an Entry must fill each of them. Creating, copying or destroying
// one needs the GIL.
struct Entry {
  std::string Name;
  unsigned Number = 0;
  py::object OrderPosition;  // int from 1, or None
  py::object Option;         // LoadOption, or None
  py::object Partial;        // PartialLoadOption, or None
  py::object Error;          // fwtools.Error, or None
};

// Text, Data and Nodes are filled together from one decoded path; without a path they are None,
// None and an empty list.
struct Console {
  py::object Text;  // str, or None
  py::object Data;  // bytes, or None
  py::list Nodes;
  py::object Error;
};

// BootEntries fills this by position, and many neighbours share a type, so swapping two members
// here would mix up their values without a compile error.
struct Listing {
  std::string Directory;
  py::object BootCurrent, BootNext, Timeout;
  py::object BootOrder, DriverOrder, SysPrepOrder;
  py::list Boot, Driver, SysPrep, PlatformRecovery;
  py::dict Consoles;
  std::vector<std::string> Problems;
};

// Builds the exception object without raising it, so one broken variable does not stop the
// listing.
py::object ErrorOf(const std::optional<devpath::VariableProblem> &Problem) {
  return Problem ? ErrorObject(Problem->Message, Problem->Offset) : py::object(py::none());
}

// Keeps the library's order. Option and Partial are converted separately, so each is None exactly
// when the library left it out.
py::list EntriesOf(const std::vector<devpath::BootEntry> &Entries) {
  py::list Out;
  for (const devpath::BootEntry &Each : Entries) {
    py::object Option = Each.Option ? py::cast(LoadOptionFrom(*Each.Option)) : py::object(py::none());
    py::object Partial = Each.Partial ? py::cast(PartialFrom(*Each.Partial)) : py::object(py::none());
    // The append converts the Entry to a Python object, which works only once BindBoot has
    // registered the class.
    Out.append(
        Entry{Each.Name, Each.Number, OrNone(Each.OrderPosition), Option, Partial, ErrorOf(Each.Error)});
  }
  return Out;
}

// Three outcomes: an unset variable gives None, a decoded one a Console with its path, and one
// without a decoded path a Console whose path and data are None, with the error, if any, beside
// them.
py::object ConsoleOf(const std::optional<devpath::BootConsole> &Shown) {
  if (!Shown) {
    return py::none();
  }
  Console Out{py::none(), py::none(), py::list(), ErrorOf(Shown->Error)};
  if (Shown->Path) {
    Out.Text = StrOf(Shown->Path->Text);
    Out.Data = BytesOf(Shown->Path->Data);
    Out.Nodes = NodesOf(*Shown->Path);
  }
  return py::cast(std::move(Out));
}

Listing BootEntries(const std::filesystem::path &Where) {
  // Turned into a plain string before the GIL is released, so the call below touches only C++
  // values.
  std::string Directory = Where.string();
  devpath::PathOptions Listed;
  Listed.CheckLosses = false;
  // Reading the files may take a while, so the GIL is released whatever the size. It is held again
  // when InLibrary returns, which the conversions below depend on.
  devpath::Result<devpath::BootListing> Read =
      InLibrary(true, [&] { return devpath::ReadBootVariables(Directory, Listed); });
  // Only a failure of the whole read is raised. Problems with single variables travel in the
  // entries, the consoles and Problems. Raise does not return, so Read.Value is used only after
  // success.
  if (!Read.Ok()) {
    Raise(*Read.Error);
  }
  // A reference into Read, which must outlive the conversions below.
  const devpath::BootListing &In = Read.Value;
  Listing Out{Directory,
              OrNone(In.BootCurrent),
              OrNone(In.BootNext),
              OrNone(In.Timeout),
              OrNone(In.BootOrder),
              OrNone(In.DriverOrder),
              OrNone(In.SysPrepOrder),
              EntriesOf(In.Boot),
              EntriesOf(In.Driver),
              EntriesOf(In.SysPrep),
              EntriesOf(In.PlatformRecovery),
              py::dict(),
              In.Problems};
  // All three keys are set even when the variable is not, so consoles["ConIn"] gives None instead
  // of raising KeyError.
  Out.Consoles["ConIn"] = ConsoleOf(In.ConIn);
  Out.Consoles["ConOut"] = ConsoleOf(In.ConOut);
  Out.Consoles["ErrOut"] = ConsoleOf(In.ErrOut);
  return Out;
}

}  // namespace

void BindBoot(py::module_ &Module) {
  using namespace pybind11::literals;
  py::class_<Entry>(Module, "BootEntry", "A Boot####, Driver####, SysPrep#### or PlatformRecovery#### entry.")
      .def_readonly("name", &Entry::Name, "The variable's name, 'Boot0001'.")
      .def_readonly("number", &Entry::Number, "The entry's number.")
      .def_readonly("order_position", &Entry::OrderPosition,
                    "Its place in the order variable, from 1; None when the order does not name it.")
      .def_readonly("option", &Entry::Option, "The decoded LoadOption, None when the entry is broken.")
      .def_readonly("partial", &Entry::Partial,
                    "For a broken entry, the PartialLoadOption of what decodes before its break; else None.")
      .def_readonly(
          "error", &Entry::Error,
          "None, or an Error saying why the entry is missing, unreadable or broken (position: the byte "
          "offset where it breaks, or None).")
      .def("__repr__", [](const Entry &Each) {
        // Shows the error in place of the option when there is one, so a broken entry stands out
        // in a printed list.
        return "BootEntry(" + Each.Name + ", " +
               py::repr(Each.Error.is_none() ? Each.Option : Each.Error).cast<std::string>() + ")";
      });
  py::class_<Console>(Module, "Console", "A console variable (ConIn, ConOut, ErrOut) that is set.")
      .def_readonly("path", &Console::Text, "Its path's text, every instance; None when it is broken.")
      .def_readonly("data", &Console::Data, "Its path's bytes; None when it is broken.")
      .def_readonly("nodes", &Console::Nodes, "Its path's nodes.")
      .def_readonly("error", &Console::Error, "None, or an Error saying why it is unreadable or broken.");
  // Read-only covers the attributes, not what they hold: boot or consoles hand out the same list
  // or dict each time, so changes to it stay visible. problems is a C++ vector and becomes a new
  // list on each access.
  py::class_<Listing>(Module, "BootListing", "What a machine boots, as boot_entries reads it.")
      .def_readonly("directory", &Listing::Directory)
      .def_readonly("boot_current", &Listing::BootCurrent, "None when not set, malformed or unreadable.")
      .def_readonly("boot_next", &Listing::BootNext, "None when not set, malformed or unreadable.")
      .def_readonly("timeout", &Listing::Timeout, "Seconds; None when not set, malformed or unreadable.")
      .def_readonly("boot_order", &Listing::BootOrder, "As stored, duplicates included; None as above.")
      .def_readonly("driver_order", &Listing::DriverOrder)
      .def_readonly("sysprep_order", &Listing::SysPrepOrder)
      .def_readonly("boot", &Listing::Boot,
                    "BootOrder's entries once each in its order, then the others by number.")
      .def_readonly("driver", &Listing::Driver)
      .def_readonly("sysprep", &Listing::SysPrep)
      .def_readonly("platform_recovery", &Listing::PlatformRecovery)
      .def_readonly("consoles", &Listing::Consoles,
                    "'ConIn', 'ConOut', 'ErrOut': a Console, or None when not set.")
      .def_readonly("problems", &Listing::Problems,
                    "Every problem, in listing order, as devpath boot reports it.");
  // The filesystem caster lets directory be a str or a path object such as pathlib.Path. No GIL
  // guard is put on the function, since BootEntries needs the GIL for everything but the library
  // call.
  Module.def(
      "boot_entries", &BootEntries, "directory"_a,
      "Reads an efivarfs directory (/sys/firmware/efi/efivars) as devpath boot --json does: BootCurrent,\n"
      "BootNext, Timeout, every entry with its order, the consoles and the problems. Only the variables it\n"
      "shows are read, each as a regular file; a broken one is kept in its place. Raises Error only when\n"
      "the directory cannot be read.");
}

}  // namespace fwpy
