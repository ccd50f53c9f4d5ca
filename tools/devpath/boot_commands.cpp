// The plans of the boot subcommands: what each changes, worked out from the
// store as it is. Entries are built and decoded again by the library before
// they are planned; an order is checked against the entries there.
#include <algorithm>
#include <cstdio>
#include <ostream>

#include "boot.h"
#include "disk_entry.h"

namespace devpath {

namespace {

// Bit 0 of an entry's own attributes, which are separate from the attributes of the variable that
// holds it.
constexpr uint32_t kActive = 0x1;
// Non-volatile, boot-service and runtime access: what every boot variable has.
constexpr uint32_t kBootVariable = 0x7;

// Builds a variable's file as efivarfs lays it out: the attributes in four little-endian bytes,
// then the value. Attributes 7 and the value 03 00 give 07 00 00 00 03 00.
Bytes FileOf(uint32_t Attributes, const Bytes &Value) {
  Bytes File(4 + Value.size());
  for (size_t Index = 0; Index < 4; Index++) {
    File[Index] = uint8_t(Attributes >> (8 * Index));
  }
  std::copy(Value.begin(), Value.end(), File.begin() + 4);
  return File;
}

// A variable that is not there yet gets the usual boot attributes. One that is there must hold at
// least its four prefix bytes, which are read by index.
uint32_t AttributesOf(const VariableFile &File) {
  // The top byte is widened before its shift, since a set high bit would not fit a signed int.
  return File ? (*File)[0] | (*File)[1] << 8 | (*File)[2] << 16 | uint32_t((*File)[3]) << 24 : kBootVariable;
}

// The file for a list of 16-bit values, low byte first, under the attributes the old file had, so
// a rewrite does not change them. An empty list gives the prefix alone.
Bytes WordsFile(const VariableFile &Old, const std::vector<unsigned> &Words) {
  Bytes Value;
  for (unsigned Word : Words) {
    Value.push_back(uint8_t(Word));
    Value.push_back(uint8_t(Word >> 8));
  }
  return FileOf(AttributesOf(Old), Value);
}

// An entry number as given: one to four hexadecimal digits.
std::optional<unsigned> ParseEntryNumber(const std::string &Text) {
  uint64_t Number = 0;
  // The added "0x" makes the digits hexadecimal whatever they look like: "10" is entry 0x0010, not
  // ten.
  if (Text.empty() || Text.size() > 4 || ReadNumber("0x" + Text, 0xFFFF, Number) != NumberRead::Number) {
    return std::nullopt;
  }
  return unsigned(Number);
}

// What the plans share: the store, the kind of entry and the exit status. A method that fails
// prints its message, sets Status and returns false or nullopt, so the caller has only to return
// Status. Present is the exception and does neither. The references must outlive the Reader.
struct Reader {
  Streams &Io;
  const Options &O;
  VariableStore &Store;
  EntryKind Kind;
  int Status = kSuccess;

  // False, the message printed, when the variable cannot be read.
  bool Read(const std::string &Name, VariableFile &File) {
    std::string Error;
    if (!Store.Read(Name, File, Error)) {
      Status = Malformed(Io, Error);
      return false;
    }
    return true;
  }

  std::optional<unsigned> Number(const std::string &Text, const char *What) {
    std::optional<unsigned> Found = ParseEntryNumber(Text);
    if (!Found) {
      Status =
          UsageError(Io, std::string(What) + " \"" + Text + "\": give an entry number of 1 to 4 hex digits");
    }
    return Found;
  }

  // The order's numbers (empty when it is not set); nullopt when it is not a
  // whole number of 2-byte values.
  std::optional<std::vector<unsigned>> Words(const std::string &Name, VariableFile &File) {
    if (!Read(Name, File)) {
      return std::nullopt;
    }
    std::vector<unsigned> Out;
    // The prefix is four bytes, so an odd file size means an odd value: a file of 7 bytes holds 3,
    // which is one number and a half.
    if (File && File->size() % 2 != 0) {
      Status =
          Malformed(Io, Name + " is malformed (" + std::to_string(File->size() - 4) +
                            " bytes, not a whole number of 2-byte values); replace it with 'order LIST'");
      return std::nullopt;
    }
    // Starts past the attribute prefix; the test of File makes an unset variable an empty list.
    // The bytes 1F 00 give 0x001F.
    for (size_t Index = 4; File && Index < File->size(); Index += 2) {
      Out.push_back(unsigned((*File)[Index] | (*File)[Index + 1] << 8));
    }
    return Out;
  }

  // A read error counts as not there; it prints nothing and leaves Status alone.
  bool Present(unsigned Number) {
    VariableFile File;
    std::string Ignored;
    return Store.Read(EntryName(Kind, Number), File, Ignored) && File.has_value();
  }

  // An order that comes to name an entry that is not there is refused unless
  // --force; one it named before is only warned about.
  bool CheckOrder(const std::vector<unsigned> &Order, const std::vector<unsigned> &Before) {
    // Missing decides the outcome, Kept only warns. If the store's order names an absent Boot0001
    // and the new one adds an absent Boot0002, the first goes to Kept, the second to Missing, and
    // the order is refused.
    std::string Missing, Kept;
    for (unsigned Number : Order) {
      if (!Present(Number)) {
        bool Old = std::find(Before.begin(), Before.end(), Number) != Before.end();
        // With --force nothing is refused, so all absent names go into one list and one warning.
        std::string &List = Old && !O.Force ? Kept : Missing;
        // An order may name an entry twice; the message names it once. A substring search will do
        // because the names have one prefix and four digits each.
        if (List.find(EntryName(Kind, Number)) == std::string::npos) {
          List += (List.empty() ? "" : ", ") + EntryName(Kind, Number);
        }
      }
    }
    if (!Kept.empty()) {
      Io.Err << "devpath: warning: " << Kind.Order << " still names " << Kept << ", which is not there\n";
    }
    if (Missing.empty()) {
      return true;
    }
    if (O.Force) {
      Io.Err << "devpath: warning: " << Kind.Order << " names " << Missing << ", which is not there\n";
      return true;
    }
    Status = Malformed(Io, Kind.Order + " would name " + Missing +
                               ", which is not there; nothing was changed; "
                               "--force writes it anyway");
    return false;
  }

  // Number put into Order where --first, --last, --before or --after say
  // (first by default), after any place it held.
  bool Place(std::vector<unsigned> &Order, unsigned Number) {
    // Comes before the search for the anchor, so the entry is moved and not doubled, and an entry
    // placed next to itself is refused as not named. Order is already altered when a later step
    // fails, so the caller must then drop it.
    std::erase(Order, Number);
    // --before wins when both are set.
    const std::string &Anchor = !O.Before.empty() ? O.Before : O.After;
    if (Anchor.empty()) {
      Order.insert(O.Last ? Order.end() : Order.begin(), Number);
      return true;
    }
    // The parameter Number hides the method of that name, hence this->.
    std::optional<unsigned> Other = this->Number(Anchor, O.Before.empty() ? "--after" : "--before");
    if (!Other) {
      return false;
    }
    auto At = std::find(Order.begin(), Order.end(), *Other);
    if (At == Order.end()) {
      Status = Malformed(Io, Kind.Order + " does not name " + Anchor + "; nothing was changed");
      return false;
    }
    // At is not the end here, so At + 1 is a valid place, at most the end. With 1,2,3 in the
    // order, placing 1 after 3 leaves 2,3 and then gives 2,3,1.
    Order.insert(O.Before.empty() ? At + 1 : At, Number);
    return true;
  }

  // The entry's file from Parts, decoded again before it is planned.
  std::optional<Bytes> Encoded(const std::string &Name, const LoadOptionParts &Parts) {
    // Encoding alone does not show that the result can be read, so the bytes count only once they
    // decode under the same framing as a file in the store.
    Result<Bytes> Data = EncodeLoadOption(Parts);
    if (Data.Ok()) {
      Result<LoadOption> Back = DecodeLoadOption(Data.Value, VariableFraming::Efivarfs);
      if (Back.Ok()) {
        return Data.Value;
      }
      // Hands the decoder's error to the message below, which serves both failures.
      Data.Error = Back.Error;
    }
    Status = Malformed(
        Io, Name + ": the entry would not decode: " + Data.Error->Message + "; nothing was changed");
    return std::nullopt;
  }

  // The entry O.Input names, as parts; nullopt when it is not there or broken.
  std::optional<LoadOptionParts> Entry(std::string &Name, VariableFile &File) {
    // Name and File are filled for the caller too: it needs the name and the old bytes for the
    // plan's Change.
    std::optional<unsigned> Found = Number(O.Input, "the entry");
    if (!Found) {
      return std::nullopt;
    }
    Name = EntryName(Kind, *Found);
    if (!Read(Name, File)) {
      return std::nullopt;
    }
    if (!File) {
      Status = Malformed(Io, "there is no " + Name + "; nothing was changed");
      return std::nullopt;
    }
    Result<LoadOptionParts> Parts = SplitLoadOption(*File, VariableFraming::Efivarfs);
    if (!Parts.Ok()) {
      Status = Malformed(Io, Name + " is broken: " + Parts.Error->Message + "; nothing was changed");
      return std::nullopt;
    }
    return Parts.Value;
  }
};

Reader ReaderFor(Streams &Io, const Options &O, VariableStore &Store) {
  return Reader{Io, O, Store, KindNamed(O.Kind)};
}

int PlanCreate(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  Reader R = ReaderFor(Io, O, Store);
  VariableFile OrderFile;
  // Read first, because creating an entry also rewrites the order; an order that cannot be parsed
  // stops the command before anything is planned.
  std::optional<std::vector<unsigned>> Order = R.Words(R.Kind.Order, OrderFile);
  if (!Order) {
    return R.Status;
  }
  std::optional<unsigned> Number;
  if (!O.Number.empty()) {
    if (!(Number = R.Number(O.Number, "--number"))) {
      return R.Status;
    }
    // Creating never replaces an entry that was found under the number asked for.
    if (R.Present(*Number)) {
      return Malformed(
          Io, EntryName(R.Kind, *Number) + " exists; edit it or delete it first; nothing was changed");
    }
  }
  // The lowest number that neither has an entry nor is named by the order. The second test matters
  // when the order names an absent entry: with 0000 and 0001 there and 0002 only in the order, the
  // new entry gets 0003 and does not slip into the old 0002's place.
  for (unsigned Free = 0; !Number && Free <= 0xFFFF; Free++) {
    if (!R.Present(Free) && std::find(Order->begin(), Order->end(), Free) == Order->end()) {
      Number = Free;
    }
  }
  if (!Number) {
    return Malformed(Io, "every " + R.Kind.Prefix + " number is taken");
  }
  LoadOptionParts Parts;
  if (int Status = BuildLoadOption(Io, O, Parts); Status != kSuccess) {
    return Status;
  }
  // Without --inactive the mask is all ones and changes nothing.
  Parts.Attributes &= O.Inactive ? ~kActive : ~0u;
  Parts.VariableAttributes = kBootVariable;
  std::string Name = EntryName(R.Kind, *Number);
  std::optional<Bytes> Entry = R.Encoded(Name, Parts);
  // Place runs only once the entry is known to decode, and changes Order itself, which is then
  // written out below.
  if (!Entry || !R.Place(*Order, *Number)) {
    return R.Status;
  }
  Changes.Command = "create";
  // The entry goes before the order, so the order is not written with a name whose entry is still
  // to come. The nullopt records that there was no file before.
  Changes.Changes.push_back({Name, std::nullopt, *Entry});
  Changes.Changes.push_back({R.Kind.Order, OrderFile, WordsFile(OrderFile, *Order)});
  return kSuccess;
}

int PlanDelete(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  Reader R = ReaderFor(Io, O, Store);
  std::optional<unsigned> Number = R.Number(O.Input, "the entry");
  VariableFile OrderFile, Entry, Next;
  std::optional<std::vector<unsigned>> Order;
  // The tests run left to right and stop at the first failure, so Number is set by the time the
  // last one uses it.
  if (!Number || !(Order = R.Words(R.Kind.Order, OrderFile)) || !R.Read(EntryName(R.Kind, *Number), Entry)) {
    return R.Status;
  }
  std::string Name = EntryName(R.Kind, *Number);
  // Takes out every mention, so an order that names the entry twice is cleared of both; the count
  // tells whether the order needs writing at all.
  size_t Named = size_t(std::erase(*Order, *Number));
  // Either trace is enough to go on: an entry the order leaves out, or a name in the order whose
  // entry is gone.
  if (!Entry && Named == 0) {
    return Malformed(
        Io, "there is no " + Name + " and " + R.Kind.Order + " does not name it; nothing was changed");
  }
  Changes.Command = "delete";
  if (Named != 0) {
    Changes.Changes.push_back({R.Kind.Order, OrderFile, WordsFile(OrderFile, *Order)});
  }
  // BootNext refers to Boot entries only, so the other kinds leave it alone.
  if (R.Kind.Prefix == "Boot") {
    std::optional<std::vector<unsigned>> Words = R.Words("BootNext", Next);
    if (!Words) {
      return R.Status;
    }
    // BootNext goes only when it holds exactly this number; otherwise it would still point at the
    // deleted entry.
    if (Words->size() == 1 && Words->front() == *Number) {
      Changes.Changes.push_back({"BootNext", Next, std::nullopt});
    }
  }
  // Last, after the variables that refer to it, so a run that stops partway does not leave the
  // order naming a deleted entry.
  Changes.Changes.push_back({Name, Entry, std::nullopt});
  return kSuccess;
}

int PlanOrder(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  Reader R = ReaderFor(Io, O, Store);
  VariableFile OrderFile;
  // Stays unset when the order cannot be read or parsed. A LIST replaces it and can go on; --add,
  // --remove and --dedup alone need it.
  std::optional<std::vector<unsigned>> Current = R.Words(R.Kind.Order, OrderFile);
  // The order as stored, not the LIST, for CheckOrder to tell old names from new.
  std::vector<unsigned> Before = Current.value_or(std::vector<unsigned>{});
  if (O.Input.empty() && O.Add.empty() && O.Remove.empty() && !O.Dedup) {
    return UsageError(Io, "order: give LIST, --add, --remove or --dedup");
  }
  if (!O.Input.empty()) {
    Current.emplace();
    // The bound is inclusive so that a trailing comma leaves an empty last piece, which Number
    // refuses. "0001,3" gives "0001" at 0 and "3" at 5, then Start is 7, past the size of 6, and
    // the loop ends.
    for (size_t Start = 0; Start <= O.Input.size();) {
      size_t End = std::min(O.Input.find(',', Start), O.Input.size());
      std::optional<unsigned> Number = R.Number(O.Input.substr(Start, End - Start), "order");
      if (!Number) {
        return R.Status;
      }
      Current->push_back(*Number);
      Start = End + 1;
    }
  } else if (!Current) {
    return R.Status;
  }
  // The options combine in a fixed sequence: remove, dedup, add. From 1,2,1,3, removing 2 leaves
  // 1,1,3, dedup 1,3, and adding 4 gives 4,1,3 by default.
  std::vector<unsigned> Order = *Current;
  if (!O.Remove.empty()) {
    std::optional<unsigned> Number = R.Number(O.Remove, "--remove");
    if (!Number) {
      return R.Status;
    }
    if (std::erase(Order, *Number) == 0) {
      return Malformed(Io, R.Kind.Order + " does not name " + O.Remove + "; nothing was changed");
    }
  }
  if (O.Dedup) {
    // Keeps the first mention of each number, the one that sets its rank: 3,1,3 becomes 3,1.
    std::vector<unsigned> Once;
    for (unsigned Number : Order) {
      if (std::find(Once.begin(), Once.end(), Number) == Once.end()) {
        Once.push_back(Number);
      }
    }
    Order = std::move(Once);
  }
  if (!O.Add.empty()) {
    std::optional<unsigned> Number = R.Number(O.Add, "--add");
    // A number already in the order is moved, not added a second time.
    if (!Number || !R.Place(Order, *Number)) {
      return R.Status;
    }
  }
  if (!R.CheckOrder(Order, Before)) {
    return R.Status;
  }
  Changes.Command = "order";
  Changes.Changes.push_back({R.Kind.Order, OrderFile, WordsFile(OrderFile, Order)});
  return kSuccess;
}

// A 16-bit boot variable (BootNext, Timeout) set to Value, or deleted.
int PlanWord(Reader &R, const std::string &Name, std::optional<unsigned> Value, Plan &Changes) {
  VariableFile Old;
  if (!R.Read(Name, Old)) {
    return R.Status;
  }
  // No new file means the variable is deleted. A Timeout of 5 under attributes 7 becomes 07 00 00
  // 00 05 00.
  Changes.Changes.push_back({Name, Old, Value ? VariableFile(WordsFile(Old, {*Value})) : std::nullopt});
  return kSuccess;
}

int PlanNext(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  Reader R = ReaderFor(Io, O, Store);
  Changes.Command = "next";
  if (O.Clear) {
    return PlanWord(R, "BootNext", std::nullopt, Changes);
  }
  std::optional<unsigned> Number = R.Number(O.Input, "next");
  if (!Number) {
    return R.Status;
  }
  // BootNext may name an absent entry only with --force.
  if (!R.Present(*Number) && !O.Force) {
    return Malformed(Io, "there is no " + EntryName(R.Kind, *Number) +
                             "; nothing was changed; --force sets BootNext to it anyway");
  }
  return PlanWord(R, "BootNext", Number, Changes);
}

int PlanTimeout(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  Reader R = ReaderFor(Io, O, Store);
  Changes.Command = "timeout";
  if (O.Clear) {
    return PlanWord(R, "Timeout", std::nullopt, Changes);
  }
  uint64_t Seconds = 0;
  // Read as typed, unlike an entry number, which has "0x" put before it. The limit matches the 16
  // bits that WordsFile stores.
  NumberRead Read = ReadNumber(O.Input, 0xFFFF, Seconds);
  if (Read != NumberRead::Number) {
    return UsageError(Io,
                      "timeout \"" + O.Input + "\": give the seconds, 0 to 65535 (0xFFFF: wait for a key)");
  }
  return PlanWord(R, "Timeout", unsigned(Seconds), Changes);
}

// The entry O.Input names, changed by Edit and planned.
template <typename Edit>
int PlanEntryChange(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes, const char *Command,
                    Edit Change) {
  // Changes is filled only after the edit and the trial decode succeed, so a failure leaves the
  // plan as it came. The order is not touched. Edit prints its own message and returns the status.
  Reader R = ReaderFor(Io, O, Store);
  std::string Name;
  VariableFile Old;
  std::optional<LoadOptionParts> Parts = R.Entry(Name, Old);
  if (!Parts) {
    return R.Status;
  }
  if (int Status = Change(*Parts); Status != kSuccess) {
    return Status;
  }
  std::optional<Bytes> New = R.Encoded(Name, *Parts);
  if (!New) {
    return R.Status;
  }
  Changes.Command = Command;
  Changes.Changes.push_back({Name, Old, *New});
  return kSuccess;
}

int PlanActivate(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  return PlanEntryChange(Io, O, Store, Changes, "activate", [](LoadOptionParts &Parts) {
    Parts.Attributes |= kActive;
    return int(kSuccess);
  });
}

int PlanDeactivate(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  return PlanEntryChange(Io, O, Store, Changes, "deactivate", [](LoadOptionParts &Parts) {
    Parts.Attributes &= ~kActive;
    return int(kSuccess);
  });
}

int PlanEdit(Streams &Io, const Options &O, VariableStore &Store, Plan &Changes) {
  // Checked before the entry is read, so a command with nothing to change is a usage error even
  // when the entry is not there.
  if (!O.Description && !O.Attributes && O.Paths.empty() && O.AddPaths.empty() && !O.DataText && !O.DataHex &&
      !O.DataFile && !O.NoData) {
    return UsageError(Io, "edit: give what to change (-d, -a, -p N=PATH, --add-path, the data options)");
  }
  return PlanEntryChange(Io, O, Store, Changes, "edit",
                         [&](LoadOptionParts &Parts) { return ApplyEdits(Io, O, Parts); });
}

}  // namespace

// Names other than "driver" and "sysprep", the empty one included, mean Boot.
EntryKind KindNamed(const std::string &Name) {
  std::string Prefix = Name == "driver" ? "Driver" : Name == "sysprep" ? "SysPrep" : "Boot";
  return {Prefix, Prefix + "Order"};
}

// Four upper-case digits, zero-filled: 0x1F gives "Boot001F". The store is asked for this exact
// name.
std::string EntryName(const EntryKind &Kind, unsigned Number) {
  char Digits[8];
  std::snprintf(Digits, sizeof Digits, "%04X", Number);
  return Kind.Prefix + Digits;
}

int BootCreate(Streams &Io, const Options &O) {
  if (O.Paths.empty() && !O.Loader) {
    return UsageError(Io, "create: give the path (-p TEXT) or the loader (--loader)");
  }
  // A copy, since O is const and the loader's path must join Paths for PlanCreate to see it. The
  // path is worked out before RunChange, so a loader that cannot be resolved ends the command
  // before a plan is begun.
  Options WithPath = O;
  if (O.Loader) {
    WithPath.Paths.emplace_back();
    if (int Status = DiskBootPath(Io, O, WithPath.Paths.back()); Status != kSuccess) {
      return Status;
    }
  }
  return RunChange(Io, WithPath, PlanCreate);
}
int BootDelete(Streams &Io, const Options &O) {
  return RunChange(Io, O, PlanDelete);
}
int BootOrder(Streams &Io, const Options &O) {
  return RunChange(Io, O, PlanOrder);
}
int BootNext(Streams &Io, const Options &O) {
  return RunChange(Io, O, PlanNext);
}
int BootTimeout(Streams &Io, const Options &O) {
  return RunChange(Io, O, PlanTimeout);
}
int BootActivate(Streams &Io, const Options &O) {
  return RunChange(Io, O, PlanActivate);
}
int BootDeactivate(Streams &Io, const Options &O) {
  return RunChange(Io, O, PlanDeactivate);
}
int BootEdit(Streams &Io, const Options &O) {
  Options WithPath = O;
  if (O.Loader) {
    std::string Text;
    if (int Status = DiskBootPath(Io, O, Text); Status != kSuccess) {
      return Status;
    }
    // The N=PATH form of -p, here for path 1. It also makes Paths non-empty, so --loader alone
    // passes PlanEdit's check that there is something to change.
    WithPath.Paths.push_back("1=" + Text);
  }
  return RunChange(Io, WithPath, PlanEdit);
}

}  // namespace devpath
