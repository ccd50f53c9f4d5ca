// How the boot subcommands change a store: under the backup folder's lock,
// every old value saved first, each variable written and read back, and on a
// failure the ones already written put back. undo replays a backup.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <thread>

#include "boot.h"

namespace devpath {

namespace {

namespace fs = std::filesystem;

// Carries out planned changes on a variable store and keeps a record that can reverse them.
// RunChange opens the store, takes the lock, lets a plan builder fill in the changes and hands
// them to Commit; BootUndo derives its changes from a saved manifest and ends in the same Commit.
// Commit gets the backup folder from its callback before Apply touches the store, then reports the
// difference between two listings. The state in the manifest ties both sides together, as it
// decides which record undo takes next.
constexpr const char *kManifest = "manifest.json";
// The manifest's state of a command that failed and put back what it wrote.
constexpr const char *kRolledBackState = "rolled back";

// flock on ROOT/lock, held while the object lives.
class BackupLock {
 public:
  BackupLock() = default;
  BackupLock(const BackupLock &) = delete;
  BackupLock &operator=(const BackupLock &) = delete;
  ~BackupLock() {
    // Closing the descriptor releases the flock. The lock file itself stays, so that a later
    // command opens and locks the same file.
    if (Descriptor >= 0) {
      close(Descriptor);
    }
  }

  bool Take(const std::string &Root, double WaitSeconds, std::string &Error) {
    std::string Path = Root + "/lock";
    Descriptor = open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (Descriptor < 0) {
      Error = "cannot open the lock " + Path + ": " + std::strerror(errno);
      return false;
    }
    auto Until = std::chrono::steady_clock::now() + std::chrono::duration<double>(WaitSeconds);
    // LOCK_NB makes flock return at once, so the loop can bound the wait by trying again about
    // every 20 ms. A lock held elsewhere and an interrupting signal are retried. The deadline is
    // looked at after a failed try, so a wait of 0 still tries once.
    while (flock(Descriptor, LOCK_EX | LOCK_NB) != 0) {
      if (errno != EWOULDBLOCK && errno != EINTR) {
        Error = "cannot lock " + Path + ": " + std::strerror(errno);
        return false;
      }
      if (std::chrono::steady_clock::now() >= Until) {
        Error = "another devpath command holds the lock " + Path + "; nothing was changed, try again";
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

 private:
  int Descriptor = -1;
};

// Takes --backup-dir, else XDG_STATE_HOME, else HOME, an empty environment variable counting as
// unset. An empty result means failure, with the reason in Error.
std::string BackupRoot(const Options &O, std::string &Error) {
  std::string Root = O.BackupDir;
  if (Root.empty()) {
    const char *State = std::getenv("XDG_STATE_HOME");
    const char *Home = std::getenv("HOME");
    if (State && *State) {
      Root = std::string(State) + "/devpath/backups";
    } else if (Home && *Home) {
      Root = std::string(Home) + "/.local/state/devpath/backups";
    } else {
      Error = "no backup folder: set HOME or XDG_STATE_HOME, or give --backup-dir";
      return "";
    }
  }
  std::error_code Code;
  fs::create_directories(Root, Code);
  if (Code || !fs::is_directory(Root, Code)) {
    Error = "cannot create the backup folder " + Root + (Code ? ": " + Code.message() : "");
    return "";
  }
  return Root;
}

// The first four bytes are a little-endian number, 07 00 00 00 giving 7, so a present file must
// hold at least four. The cast on the fourth keeps a value of 0x80 or more from being shifted into
// the sign bit of an int.
Json FileJson(const VariableFile &File) {
  if (!File) {
    return nullptr;
  }
  uint32_t Attributes = (*File)[0] | (*File)[1] << 8 | (*File)[2] << 16 | uint32_t((*File)[3]) << 24;
  return {{"attributes", Attributes}, {"hex", ToHex(std::span(*File).subspan(4))}};
}

// Two levels of optional keep two cases apart: an outer nullopt is a record that cannot be read,
// an inner empty one is a variable that did not exist, saved as null.
std::optional<VariableFile> HexFile(const Json &Value) {
  if (Value.is_null()) {
    return VariableFile();
  }
  if (!Value.is_string()) {
    return std::nullopt;
  }
  Result<Bytes> Data = ParseHex(Value.get<std::string>());
  return Data.Ok() ? std::optional(VariableFile(Data.Value)) : std::nullopt;
}

// The backups' folders by their sequence number.
std::map<unsigned, std::string> BackupFolders(const std::string &Root) {
  std::map<unsigned, std::string> Found;
  std::error_code Code;
  for (fs::directory_iterator Each(Root, Code); !Code && Each != fs::directory_iterator();
       Each.increment(Code)) {
    std::string Name = Each->path().filename().string();
    uint64_t Number = 0;
    // Six digits, a dash and at least one more character: 000012-create is number 12, while an
    // unfinished .partial-000012-77 is passed over because its seventh character is no dash.
    if (Name.size() > 7 && Name[6] == '-' &&
        ReadNumber(Name.substr(0, 6), 999999, Number, false) == NumberRead::Number) {
      Found[unsigned(Number)] = Each->path().string();
    }
  }
  return Found;
}

bool WriteManifest(const std::string &Folder, const Json &Manifest, std::string &Error) {
  Streams Quiet{std::cin, std::cout, std::cerr};
  bool Replaced = false;
  std::string Text = JsonText(Manifest, Replaced) + "\n";
  return WriteBytes(Quiet, Folder + "/" + kManifest, Bytes(Text.begin(), Text.end()), Error);
}

// A folder holding the manifest and a copy of each old file, made whole under
// a temporary name and then renamed into place.
std::optional<std::string> SaveBackup(const std::string &Root, const VariableStore &Store,
                                      const Plan &Changes, std::string &Error) {
  // The next number is one above the greatest present, not the first gap: after 000004 and 000009
  // comes 000010. Undo relies on this, as it takes the highest number for the newest.
  std::map<unsigned, std::string> Existing = BackupFolders(Root);
  unsigned Sequence = Existing.empty() ? 1 : Existing.rbegin()->first + 1;
  char Number[8];
  std::snprintf(Number, sizeof Number, "%06u", Sequence % 1000000);
  std::string Final = Root + "/" + Number + "-" + Changes.Command;
  // The temporary folder sits in Root too, so the rename stays within one file system and shows
  // the backup whole or not at all.
  std::string Partial = Root + "/.partial-" + Number + "-" + std::to_string(getpid());
  std::error_code Code;
  fs::remove_all(Partial, Code);
  if (!fs::create_directory(Partial, Code)) {
    Error = "cannot create the backup folder " + Partial + (Code ? ": " + Code.message() : "");
    return std::nullopt;
  }
  std::error_code Absolute;
  Json Variables = Json::array();
  Streams Quiet{std::cin, std::cout, std::cerr};
  for (const Change &Each : Changes.Changes) {
    std::optional<std::string> File = Store.FileName(Each.Name, Error);
    // A raw copy is written just for a variable that existed. Undo does not read these files; it
    // works from the hex in the manifest.
    if (!File || (Each.Old && !WriteBytes(Quiet, Partial + "/" + *File, *Each.Old, Error))) {
      fs::remove_all(Partial, Code);
      return std::nullopt;
    }
    Variables.push_back({{"name", Each.Name},
                         {"file", *File},
                         {"old", Each.Old ? Json(ToHex(*Each.Old)) : Json(nullptr)},
                         {"new", Each.New ? Json(ToHex(*Each.New)) : Json(nullptr)}});
  }
  std::time_t Now = std::time(nullptr);
  char When[32];
  std::strftime(When, sizeof When, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&Now));
  // The state says applied before a single variable is written, so a command cut off halfway still
  // leaves a record that undo accepts. The store's path is made absolute because undo may run from
  // another working directory.
  Json Manifest = {{"command", Changes.Command},
                   {"store", fs::absolute(Store.Directory(), Absolute).lexically_normal().string()},
                   {"created", When},
                   {"state", "applied"},
                   {"variables", std::move(Variables)}};
  // Error has to come in empty: if it still is after a failure, the manifest was written and the
  // rename is what failed, so errno gives the reason.
  if (!WriteManifest(Partial, Manifest, Error) || rename(Partial.c_str(), Final.c_str()) != 0) {
    Error =
        Error.empty() ? "cannot rename the backup folder to " + Final + ": " + std::strerror(errno) : Error;
    fs::remove_all(Partial, Code);
    return std::nullopt;
  }
  return Final;
}

// Changes one field and writes the rest back as read. A manifest that cannot be read or is not a
// JSON object is left alone, and the caller is not told.
void SetState(const std::string &Folder, const std::string &State) {
  std::string Error;
  std::optional<Bytes> Text = ReadRegularFile(Folder + "/" + kManifest, Error);
  if (!Text) {
    return;
  }
  Json Manifest = Json::parse(Text->begin(), Text->end(), nullptr, false);
  if (Manifest.is_object()) {
    Manifest["state"] = State;
    WriteManifest(Folder, Manifest, Error);
  }
}

enum class Outcome { kApplied, kRolledBack, kPartlyApplied };

// Writes each change; on a failure puts back the ones before it. Error says
// what happened to the store when it is not kApplied.
Outcome Apply(VariableStore &Store, const std::vector<Change> &Changes, std::string &Error) {
  for (size_t Index = 0; Index < Changes.size(); Index++) {
    if (Store.Write(Changes[Index].Name, Changes[Index].New, Changes[Index].Old, Error)) {
      continue;
    }
    std::string Undone;
    // Counts down from the change before the failed one, so a failure at index 2 restores 1 and
    // then 0, with Old and New swapped in the call. A failed restore is noted and the loop goes on
    // to the others.
    for (size_t Back = Index; Back-- > 0;) {
      std::string Failed;
      if (!Store.Write(Changes[Back].Name, Changes[Back].Old, Changes[Back].New, Failed)) {
        Undone += "; putting " + Changes[Back].Name + " back failed too: " + Failed;
      }
    }
    Error += Index == 0       ? "; nothing was changed"
             : Undone.empty() ? "; the " + std::to_string(Index) +
                                    (Index == 1 ? " variable written before it was put back"
                                                : " variables written before it were put back")
                              : Undone;
    return Undone.empty() ? Outcome::kRolledBack : Outcome::kPartlyApplied;
  }
  return Outcome::kApplied;
}

// The two listings line by line: "  " for a line both have, "- " and "+ "
// for one only the old or the new has.
std::string ListingDiff(const std::string &Before, const std::string &After) {
  auto Lines = [](const std::string &Text) {
    std::vector<std::string> Out;
    for (size_t Start = 0; Start < Text.size();) {
      size_t End = Text.find('\n', Start);
      Out.push_back(Text.substr(Start, End - Start));
      Start = End == std::string::npos ? Text.size() : End + 1;
    }
    return Out;
  };
  std::vector<std::string> A = Lines(Before), B = Lines(After);
  std::vector<std::vector<size_t>> Common(A.size() + 1, std::vector<size_t>(B.size() + 1));
  for (size_t I = A.size(); I-- > 0;) {
    for (size_t J = B.size(); J-- > 0;) {
      Common[I][J] = A[I] == B[J] ? Common[I + 1][J + 1] + 1 : std::max(Common[I + 1][J], Common[I][J + 1]);
    }
  }
  std::string Out;
  size_t I = 0, J = 0;
  // Walks forward along the longest match. From a, b to a, c, b: a is kept, then dropping b would
  // leave 0 common lines against 1 for adding c, so c is added and b kept. On a tie the old line
  // goes first, so a changed line reads as - above +.
  while (I < A.size() || J < B.size()) {
    if (I < A.size() && J < B.size() && A[I] == B[J]) {
      Out += "  " + A[I++] + "\n";
      J++;
    } else if (I < A.size() && (J == B.size() || Common[I + 1][J] >= Common[I][J + 1])) {
      Out += "- " + A[I++] + "\n";
    } else {
      Out += "+ " + B[J++] + "\n";
    }
  }
  return Out;
}

void Report(Streams &Io, const Options &O, const std::string &Directory, const std::vector<Change> &Changes,
            const std::string &Before, const std::optional<std::string> &Backup) {
  if (O.Json) {
    Json List = Json::array();
    for (const Change &Each : Changes) {
      List.push_back({{"variable", Each.Name}, {"old", FileJson(Each.Old)}, {"new", FileJson(Each.New)}});
    }
    PrintJson(Io, {{"store", Directory},
                   {"dry_run", O.DryRun},
                   {"backup", Backup ? Json(*Backup) : Json(nullptr)},
                   {"changes", std::move(List)}});
    return;
  }
  // Overlay stands in for the planned values in a dry run. After a real change the store is listed
  // again, so the diff shows what it now holds.
  std::map<std::string, VariableFile> Overlay;
  for (const Change &Each : Changes) {
    Overlay[Each.Name] = Each.New;
  }
  Io.Out << ListingDiff(Before, ListingText(O, Directory, O.DryRun ? &Overlay : nullptr));
  if (Backup) {
    Io.Out << "backup: " << EscapeControls(*Backup) << "\n";
  } else {
    Io.Err << "devpath: --dry-run: nothing was written\n";
  }
}

void DropUnchanged(std::vector<Change> &Changes) {
  std::erase_if(Changes, [](const Change &Each) { return Each.Old == Each.New; });
}

// Writes the changes with Backup as their record, or only reports them with
// --dry-run. A record made for these changes (NewRecord) says when they were
// rolled back, so that undo passes over it, or only partly applied.
int Commit(Streams &Io, const Options &O, VariableStore &Store, const std::vector<Change> &Changes,
           const std::string &Before, const std::function<std::optional<std::string>(std::string &)> &Backup,
           bool NewRecord) {
  // Comes before the read-only test and the backup, so asking for what is already there succeeds
  // on a read-only store and leaves no new folder.
  if (Changes.empty()) {
    Io.Err << "devpath: nothing to change: the store already holds what was asked for\n";
    if (O.Json) {
      Report(Io, O, Store.Directory(), Changes, Before, std::nullopt);
    }
    return kSuccess;
  }
  if (O.DryRun) {
    Report(Io, O, Store.Directory(), Changes, Before, std::nullopt);
    return kSuccess;
  }
  if (std::string Reason = Store.ReadOnlyReason(); !Reason.empty()) {
    return Malformed(Io, "nothing was changed: " + Reason);
  }
  std::string Error;
  std::optional<std::string> Folder = Backup(Error);
  if (!Folder) {
    return Malformed(Io, "nothing was changed: " + Error);
  }
  if (Outcome Result = Apply(Store, Changes, Error); Result != Outcome::kApplied) {
    // Undo passes the earlier command's own folder with NewRecord false: a failed undo must not
    // mark that record as rolled back, or the next undo would skip it.
    if (NewRecord) {
      SetState(*Folder, Result == Outcome::kRolledBack ? kRolledBackState : "partly applied");
    }
    return Malformed(Io, Error + " (backup: " + *Folder + ")");
  }
  Report(Io, O, Store.Directory(), Changes, Before, Folder);
  return kSuccess;
}

// A record whose changes are in the store: neither undone nor rolled back.
bool Undoable(const Json &Manifest) {
  std::string State = Manifest.value("state", "");
  return State != "undone" && State != kRolledBackState;
}

std::string StoreDirectory(const Options &O) {
  return O.Efivars.empty() ? kLiveStore : O.Efivars;
}

}  // namespace

// Takes the lock before Build reads the store, since a plan made from values another writer then
// changes would be out of date. A dry run takes no lock and leaves Root empty; Commit returns then
// before it calls the backup callback.
int RunChange(Streams &Io, const Options &O, PlanBuilder Build) {
  std::string Error;
  std::optional<VariableStore> Store = VariableStore::Open(StoreDirectory(O), Error);
  if (!Store) {
    return Malformed(Io, Error);
  }
  BackupLock Lock;
  std::string Root;
  if (!O.DryRun && ((Root = BackupRoot(O, Error)).empty() || !Lock.Take(Root, O.LockWait, Error))) {
    return Malformed(Io, Error);
  }
  Plan Changes;
  if (int Status = Build(Io, O, *Store, Changes); Status != kSuccess) {
    return Status;
  }
  DropUnchanged(Changes.Changes);
  std::string Before = ListingText(O, Store->Directory(), nullptr);
  return Commit(
      Io, O, *Store, Changes.Changes, Before,
      [&](std::string &Failed) { return SaveBackup(Root, *Store, Changes, Failed); }, true);
}

int BootUndo(Streams &Io, const Options &O) {
  std::string Error;
  BackupLock Lock;
  std::string Root = BackupRoot(O, Error);
  if (Root.empty() || (!O.DryRun && !Lock.Take(Root, O.LockWait, Error))) {
    return Malformed(Io, Error);
  }
  // Text with a slash is a path, text without one a folder under the root. No text leaves Folder
  // empty, and the loop below then searches from the highest number down.
  std::string Folder = O.Input.find('/') != std::string::npos ? O.Input
                       : O.Input.empty()                      ? ""
                                                              : Root + "/" + O.Input;
  std::map<unsigned, std::string> Folders = BackupFolders(Root);
  for (auto Each = Folders.rbegin(); Folder.empty() && Each != Folders.rend(); ++Each) {
    std::optional<Bytes> Text = ReadRegularFile(Each->second + "/" + kManifest, Error);
    Json Manifest = Text ? Json::parse(Text->begin(), Text->end(), nullptr, false) : Json();
    if (Manifest.is_object() && Undoable(Manifest)) {
      Folder = Each->second;
    }
  }
  if (Folder.empty()) {
    return Malformed(Io, "nothing to undo: no backup in " + Root + " that is not undone yet");
  }
  std::optional<Bytes> Text = ReadRegularFile(Folder + "/" + kManifest, Error);
  if (!Text) {
    return Malformed(Io, "no backup to undo: " + Error);
  }
  Json Manifest = Json::parse(Text->begin(), Text->end(), nullptr, false);
  if (!Manifest.is_object() || !Manifest["store"].is_string() || !Manifest["variables"].is_array()) {
    return Malformed(Io, Folder + "/" + kManifest + " is not a devpath backup manifest");
  }
  if (!Undoable(Manifest)) {
    return Malformed(Io, Folder + (Manifest.value("state", "") == kRolledBackState
                                       ? " changed nothing: its command failed and was rolled back"
                                       : " is undone already"));
  }
  std::string Directory = O.Efivars.empty() ? Manifest["store"].get<std::string>() : O.Efivars;
  std::error_code Code;
  // equivalent compares the directories themselves, so two spellings of one path agree. If they
  // cannot be compared it gives false, and the restore is refused without --force.
  if (!O.Force && !fs::equivalent(Directory, Manifest["store"].get<std::string>(), Code)) {
    return Malformed(Io, Folder + " is a backup of " + Manifest["store"].get<std::string>() + ", not of " +
                             Directory + "; --force restores it there anyway");
  }
  std::optional<VariableStore> Store = VariableStore::Open(Directory, Error);
  if (!Store) {
    return Malformed(Io, Error);
  }
  std::vector<Change> Changes;
  for (auto Each = Manifest["variables"].rbegin(); Each != Manifest["variables"].rend(); ++Each) {
    std::optional<VariableFile> Old = Each->is_object() ? HexFile((*Each)["old"]) : std::nullopt;
    std::optional<VariableFile> New = Each->is_object() ? HexFile((*Each)["new"]) : std::nullopt;
    if (!Old || !New || !(*Each)["name"].is_string() || (Old->has_value() && (*Old)->size() < 4)) {
      return Malformed(Io, Folder + "/" + kManifest + ": a variable's record is broken");
    }
    Change Undo{(*Each)["name"].get<std::string>(), std::nullopt, *Old};
    if (!Store->Read(Undo.Name, Undo.Old, Error)) {
      return Malformed(Io, Error);
    }
    // If the command took a value from 1 to 2, finding 2 restores 1, finding 1 passes and is
    // dropped later as unchanged, and finding 3 is refused without --force. Accepting the old
    // value lets undo finish after a command that stopped partway.
    if (Undo.Old != *New && Undo.Old != *Old && !O.Force) {
      return Malformed(Io, Undo.Name + " has changed since " + Folder +
                               " was made (it holds neither the value before that command nor the one it "
                               "wrote); nothing was changed; --force restores it anyway");
    }
    Changes.push_back(std::move(Undo));
  }
  DropUnchanged(Changes);
  std::string Before = ListingText(O, Directory, nullptr);
  int Status = Commit(
      Io, O, *Store, Changes, Before, [&](std::string &) { return std::optional(Folder); }, false);
  // Marked after success only, so a failed undo can be repeated. Finding nothing left to change is
  // a success too, and the next undo then moves on to an older record.
  if (Status == kSuccess && !O.DryRun) {
    SetState(Folder, "undone");
  }
  return Status;
}

}  // namespace devpath
