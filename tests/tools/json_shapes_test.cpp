// Every command's --json output against the shapes docs/devpath-json.md
// documents: the shapes are read from the page itself, so that the page and
// the output cannot part. A member the page does not name, one it names that
// is missing, members out of the page's order and a value of another type
// all fail.
#include <cctype>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "devpath_runner.h"

namespace {

using devpath::Bytes;
using Json = nlohmann::ordered_json;

// --- the page's shape notation ----------------------------------------------

struct Member;

// One node of a parsed shape. "hex | null" becomes a Union with two Named parts, and "[hex4, …]"
// an Array whose single part is Named hex4. Shape and Member contain each other, which works
// because std::vector may be declared with a type that is still incomplete.
struct Shape {
  enum class Kind { Named, Literal, Array, Object, Union, Join } What = Kind::Named;
  std::string Name;             // Named: a type or a shape of the page; Literal: the string
  std::vector<Shape> Parts;     // Array: the element; Union: the alternatives; Join: the named base
  std::vector<Member> Members;  // Object, Join: the members in their order
};

struct Member {
  std::string Key;
  bool Optional = false;
  Shape Value;
};

struct Token {
  enum class Kind { Word, String, Mark, End } What;
  std::string Text;
};

// Words, strings, single marks and "…"; comments dropped.
std::vector<Token> Tokens(const std::string &Text) {
  std::vector<Token> Out;
  for (size_t At = 0; At < Text.size();) {
    unsigned char Char = Text[At];
    if (std::isspace(Char)) {
      At++;
    } else if (Text.compare(At, 2, "//") == 0) {
      // The comment ends at its newline, and quotes inside it are dropped with it. A "//" inside a
      // string does not get here, because the string branch consumes the whole string at once.
      At = Text.find('\n', At);
      At = At == std::string::npos ? Text.size() : At;
    } else if (Char == '"') {
      size_t Close = Text.find('"', At + 1);
      // With no closing quote Close is npos: substr stops at the end of the text and At goes there
      // too, so the string swallows the rest. Backslashes have no special meaning.
      Out.push_back({Token::Kind::String, Text.substr(At + 1, Close - At - 1)});
      At = Close == std::string::npos ? Text.size() : Close + 1;
    } else if (std::isalnum(Char) || Char == '_') {
      size_t End = At;
      while (End < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[End])) || Text[End] == '_')) {
        End++;
      }
      Out.push_back({Token::Kind::Word, Text.substr(At, End - At)});
      At = End;
    } else if (Text.compare(At, 3, "…") == 0) {
      // "…" is three bytes in UTF-8; without this branch the last one would split it into three
      // marks that no rule asks for.
      Out.push_back({Token::Kind::Mark, "…"});
      At += 3;
    } else {
      Out.push_back({Token::Kind::Mark, std::string(1, Text[At])});
      At++;
    }
  }
  // The end token lets the reader look at List[At] without a length check, since no rule steps
  // past it.
  Out.push_back({Token::Kind::End, ""});
  return Out;
}

// NAME = SHAPE, one after another; Error names the first token that does not fit.
class ShapeReader {
 public:
  explicit ShapeReader(const std::string &Text) : List(Tokens(Text)) {}

  // Line breaks are not tokens, so a definition ends at the first token that cannot continue its
  // shape. In "A = hex B = null" the word B is neither "|" nor "+", and the loop starts over
  // there. Definitions read before an error stay in Into, and a repeated name replaces the earlier
  // one.
  bool Definitions(std::map<std::string, Shape> &Into, std::string &Error) {
    while (List[At].What != Token::Kind::End) {
      std::string Name = List[At].Text;
      // Take with 1 ahead steps over the name and the "=" together. The kind is tested first,
      // which also keeps the look-ahead inside the list when the current token is the end.
      if (List[At].What != Token::Kind::Word || !Take("=", 1)) {
        return Fail(Error, "a definition NAME = SHAPE");
      }
      Shape Read;
      if (!Union(Read)) {
        return Fail(Error, "a shape for " + Name);
      }
      Into[Name] = std::move(Read);
    }
    return true;
  }

 private:
  // At stays where reading stopped, so for BROKEN = { "a" integer } the message points at
  // 'integer'.
  bool Fail(std::string &Error, const std::string &Wanted) {
    Error = "expected " + Wanted + " at '" + List[At].Text + "'";
    return false;
  }

  // Compares the kind as well as the text, so that a quoted "|" is not taken for the mark.
  bool Is(const char *Mark, size_t Ahead = 0) const {
    return List[At + Ahead].What == Token::Kind::Mark && List[At + Ahead].Text == Mark;
  }

  bool Take(const char *Mark, size_t Ahead = 0) {
    if (!Is(Mark, Ahead)) {
      return false;
    }
    At += Ahead + 1;
    return true;
  }

  // The loosest level of the notation: "+" binds tighter than "|", so "A + {} | null" is the join
  // or null.
  bool Union(Shape &Out) {
    if (!Joined(Out)) {
      return false;
    }
    while (Take("|")) {
      Shape Other;
      if (!Joined(Other)) {
        return false;
      }
      if (Out.What != Shape::Kind::Union) {
        // The first "|" wraps what was read so far as the first alternative; later ones append to
        // the same list, so "a | b | c" is one union of three parts.
        Out = Shape{Shape::Kind::Union, "", {std::move(Out)}, {}};
      }
      Out.Parts.push_back(std::move(Other));
    }
    return true;
  }

  bool Joined(Shape &Out) {
    if (!Single(Out)) {
      return false;
    }
    // Only a name can be a base. After another shape the "+" stays unread, and the caller then
    // fails at it.
    if (Out.What != Shape::Kind::Named || !Take("+")) {
      return true;
    }
    Shape Added;
    if (!Single(Added) || Added.What != Shape::Kind::Object) {
      return false;
    }
    Out = Shape{Shape::Kind::Join, "", {std::move(Out)}, std::move(Added.Members)};
    return true;
  }

  bool Single(Shape &Out) {
    const Token &First = List[At];
    if (First.What == Token::Kind::Word || First.What == Token::Kind::String) {
      At++;
      Out = Shape{
          First.What == Token::Kind::Word ? Shape::Kind::Named : Shape::Kind::Literal, First.Text, {}, {}};
      return true;
    }
    if (Take("[")) {
      Shape Element;
      if (!Union(Element)) {
        return false;
      }
      // The ", …" is notation for people and leaves no trace in the shape; an array may have any
      // length, also none.
      Take(",") && Take("…");
      Out = Shape{Shape::Kind::Array, "", {std::move(Element)}, {}};
      return Take("]");
    }
    if (!Take("{")) {
      return false;
    }
    Out = Shape{Shape::Kind::Object, "", {}, {}};
    // Reads the quoted key, "?" if present, ":" and the shape, then wants a comma or the closing
    // brace. A comma right before the brace is accepted as well, because the loop tests for "}"
    // anew.
    while (!Take("}")) {
      if (List[At].What != Token::Kind::String) {
        return false;
      }
      Member Read{List[At++].Text, false, {}};
      Read.Optional = Take("?");
      if (!Take(":") || !Union(Read.Value)) {
        return false;
      }
      Out.Members.push_back(std::move(Read));
      if (!Take(",") && !Is("}")) {
        return false;
      }
    }
    return true;
  }

  std::vector<Token> List;
  size_t At = 0;
};

// The page's definitions: every fenced block that begins with "NAME =".
std::map<std::string, Shape> PageShapes(const std::string &Page, std::string &Error) {
  std::map<std::string, Shape> Shapes;
  std::istringstream In(Page);
  std::string Block;
  bool Inside = false;
  for (std::string Line; std::getline(In, Line);) {
    // Opening and closing fences look alike, so Inside flips at each one. A block is read at its
    // closing fence, and one left open at the end of the page is not read.
    if (Line.starts_with("```")) {
      if (Inside && std::regex_search(Block, std::regex("^\\s*[A-Z][A-Z_0-9]* ="))) {
        if (!ShapeReader(Block).Definitions(Shapes, Error)) {
          // Drops the shapes of earlier blocks too, so a caller gets either the whole page or
          // nothing with Error set.
          return {};
        }
      }
      Inside = !Inside;
      Block.clear();
    } else if (Inside) {
      Block += Line + "\n";
    }
  }
  return Shapes;
}

std::string ReadPage() {
  // A file that cannot be opened gives an empty string, which the test then meets as a page
  // without shapes.
  std::ifstream File(FWT_SOURCE_DIR "/docs/devpath-json.md");
  return std::string(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

// --- checking a document -----------------------------------------------------

class ShapeCheck {
 public:
  explicit ShapeCheck(const std::map<std::string, Shape> &Defined) : Shapes(Defined) {}

  // Empty when Value has the shape; else where and how it differs.
  std::string Mismatch(const Json &Value, const Shape &Wanted, const std::string &Where) {
    // Walks value and shape together: the helpers call back here for the parts, and Where grows
    // into a path such as "THING.c[0]". An empty string means a match at each level; outside a
    // union the first difference ends the walk.
    switch (Wanted.What) {
      case Shape::Kind::Literal:
        return Value == Wanted.Name ? "" : Where + ": " + Value.dump() + " is not \"" + Wanted.Name + "\"";
      case Shape::Kind::Named:
        return Named(Value, Wanted.Name, Where);
      case Shape::Kind::Array:
        return ArrayMismatch(Value, Wanted.Parts[0], Where);
      case Shape::Kind::Union:
        return UnionMismatch(Value, Wanted, Where);
      case Shape::Kind::Object:
      case Shape::Kind::Join:
        return ObjectMismatch(Value, Wanted, Where);
    }
    return Where + ": no such kind of shape";
  }

  std::string Mismatch(const Json &Value, const std::string &Name) { return Named(Value, Name, Name); }

  const std::set<std::string> &Reached() const { return Seen; }

 private:
  std::string Named(const Json &Value, const std::string &Name, const std::string &Where) {
    // hex takes upper-case pairs, so "0A" and "" match while "0a" and "0" do not; hex4 wants four
    // digits, as in "001A".
    static const std::regex kHex("([0-9A-F]{2})*"), kHex4("[0-9A-F]{4}");
    auto Is = [&](bool Matches) { return Matches ? "" : Where + ": " + Value.dump() + " is no " + Name; };
    if (Name == "string") {
      return Is(Value.is_string());
    }
    if (Name == "integer") {
      // The parser stores 1 as unsigned and -1 as signed, so a negative number or a fraction is no
      // integer here.
      return Is(Value.is_number_unsigned());
    }
    if (Name == "boolean") {
      return Is(Value.is_boolean());
    }
    if (Name == "null") {
      return Is(Value.is_null());
    }
    if (Name == "hex" || Name == "hex4") {
      return Is(Value.is_string() &&
                std::regex_match(Value.get<std::string>(), Name == "hex" ? kHex : kHex4));
    }
    auto Found = Shapes.find(Name);
    if (Found == Shapes.end()) {
      return Where + ": the page defines no shape " + Name;
    }
    // Records the name before the value is compared; Reached later tells which shapes of the page
    // some document was held against.
    Seen.insert(Name);
    return Mismatch(Value, Found->second, Where);
  }

  std::string ArrayMismatch(const Json &Value, const Shape &Element, const std::string &Where) {
    if (!Value.is_array()) {
      return Where + ": " + Value.dump() + " is no array";
    }
    for (size_t Index = 0; Index < Value.size(); Index++) {
      std::string Problem = Mismatch(Value[Index], Element, Where + "[" + std::to_string(Index) + "]");
      if (!Problem.empty()) {
        return Problem;
      }
    }
    return "";
  }

  // The first alternative that fits ends the search. If none does, all the reasons are joined with
  // "; or ", since the checker cannot tell which alternative was meant.
  std::string UnionMismatch(const Json &Value, const Shape &Wanted, const std::string &Where) {
    std::string Problems;
    for (const Shape &Alternative : Wanted.Parts) {
      std::string Problem = Mismatch(Value, Alternative, Where);
      if (Problem.empty()) {
        return "";
      }
      Problems += (Problems.empty() ? "" : "; or ") + Problem;
    }
    return Problems;
  }

  // The members of an object shape, a joined one's base first.
  std::vector<const Member *> MembersOf(const Shape &Wanted) {
    // The base comes first, so MORE = THING + { "d": "word" } yields THING's members and then d. A
    // base that is itself a join is unfolded by the recursion. The pointers refer into Shapes and
    // Wanted and last as long as those do.
    std::vector<const Member *> Out;
    if (Wanted.What == Shape::Kind::Join) {
      auto Base = Shapes.find(Wanted.Parts[0].Name);
      if (Base != Shapes.end()) {
        // The base is looked up here and not through Named, so it has to be marked as reached here
        // too.
        Seen.insert(Base->first);
        Out = MembersOf(Base->second);
      }
    }
    for (const Member &Each : Wanted.Members) {
      Out.push_back(&Each);
    }
    return Out;
  }

  std::string ObjectMismatch(const Json &Value, const Shape &Wanted, const std::string &Where) {
    if (!Value.is_object()) {
      return Where + ": " + Value.dump().substr(0, 80) + " is no object";
    }
    // Document and page are walked in step. This relies on ordered_json, which keeps members as
    // they stand in the text; plain nlohmann::json would sort them by key, and the order could not
    // be checked.
    auto Item = Value.items().begin();
    for (const Member *Each : MembersOf(Wanted)) {
      if (Item == Value.items().end() || Item.key() != Each->Key) {
        // A missing optional member moves the page on and leaves Item alone: for a, b?, c and a
        // document with a and c, Item still stands at c when b is skipped.
        if (Each->Optional) {
          continue;
        }
        return Where + ": no member \"" + Each->Key + "\" where the page has it" +
               (Item == Value.items().end() ? "" : " (\"" + Item.key() + "\" stands there)");
      }
      std::string Problem = Mismatch(Item.value(), Each->Value, Where + "." + Each->Key);
      if (!Problem.empty()) {
        return Problem;
      }
      ++Item;
    }
    return Item == Value.items().end() ? "" : Where + ": member \"" + Item.key() + "\" is not on the page";
  }

  const std::map<std::string, Shape> &Shapes;
  std::set<std::string> Seen;
};

// --- the commands ------------------------------------------------------------

constexpr const char *kGlobal = "-8be4df61-93ca-11d2-aa0d-00e098032b8c";
// The node stores the function before the device, so the bytes 02 01 print the other way round.
const Bytes kPath = Hex("0101060002017FFF0400");  // Pci(0x1,0x2)

Bytes Variable(const Bytes &Value) {
  Bytes Data = {0x07, 0, 0, 0};
  Data.insert(Data.end(), Value.begin(), Value.end());
  return Data;
}

struct ShapeCase {
  std::vector<std::string> Arguments;  // {store}, {backups} and {files} stand for the test's folders
  const char *Shape;                   // null: the command fails and prints nothing on standard output
  std::string Input = "";              // standard input
};

class JsonShapesTest : public DevpathTest {
 protected:
  void Put(const std::string &Name, const Bytes &Value) {
    WriteFile(Store + "/" + Name + kGlobal, Variable(Value));
  }

  // Every kind of entry, order and console, with a missing, a broken and an
  // unordered entry, a broken console and numbers above 9.
  void BuildStore() {
    // Set first, since Put builds its paths from it. Numbers are little-endian, so 1A 00 names
    // Boot001A. The order gives 001A, 0001 and 0007; no file is written for 0007, and Boot0003
    // exists outside the order.
    Store = Directory("efivars");
    Put("BootCurrent", {0x1A, 0x00});
    Put("BootNext", {0x01, 0x00});
    Put("Timeout", {0x05, 0x00});
    Put("BootOrder", {0x1A, 0x00, 0x01, 0x00, 0x07, 0x00});
    Put("Boot001A", LoadOption(0x1, u"Disk", kPath, {'a', 0, 'b', 0}));
    Put("Boot0001", LoadOption(0x108, u"Tools", kPath, {0x01, 0xFE}));
    // The node's length field is 00 00, less than its own four-byte header, so the path cannot be
    // walked.
    Put("Boot0003", LoadOption(0x1, u"x", Hex("0101000002017FFF0400"), {}));
    Put("DriverOrder", {0x00, 0x00});
    Put("Driver0000", LoadOption(0x1, u"Driver", kPath, {}));
    Put("SysPrep0002", LoadOption(0x1, u"Prep", kPath, {'x', 'y'}));
    Put("PlatformRecovery0000", LoadOption(0x1, u"Recovery", kPath, {}));
    // 7F 01 ends one instance and 7F FF the whole path, so ConOut names two devices. ConIn below
    // has a node and no end node.
    Put("ConOut", Hex("0101060000027F010400"
                      "01010600001F7FFF0400"));
    Put("ConIn", Hex("010106000002"));
  }

  std::string Expand(const std::string &Argument) const {
    std::string Out = Argument;
    for (auto [Mark, Folder] : {std::pair{"{store}", Store}, {"{backups}", Backups}, {"{files}", Files}}) {
      // Searches from the start after each replacement, so it ends provided that the folder's path
      // does not contain the mark.
      for (size_t At; (At = Out.find(Mark)) != std::string::npos;) {
        Out.replace(At, std::strlen(Mark), Folder);
      }
    }
    return Out;
  }

  std::string Store, Backups, Files;
};

using Runner = std::function<Outcome(const std::vector<std::string> &)>;

// The subcommands of Parent, and theirs, whose --help offers --json, named
// as "boot create".
std::set<std::string> JsonCommands(const Runner &Run, const std::vector<std::string> &Parent = {}) {
  // Takes the commands from the lines between "Commands:" and the next blank line. For each it
  // asks that command's own --help, then calls itself with the longer name; a command whose help
  // has no "Commands:" line ends the recursion.
  std::vector<std::string> Help = Parent;
  Help.push_back("--help");
  std::istringstream Text(Run(Help).Out);
  std::set<std::string> Found;
  bool Listing = false;
  for (std::string Line; std::getline(Text, Line) && !(Listing && Line.empty());) {
    if (!Listing) {
      Listing = Line == "Commands:";
      continue;
    }
    // A name starts in the third column, so a blank there marks a wrapped line. The size is tested
    // before Line[2] is read.
    if (Line.size() < 3 || Line[2] == ' ') {
      continue;  // a description's second line
    }
    std::vector<std::string> Command = Parent;
    Command.push_back(Line.substr(2, Line.find(' ', 2) - 2));
    std::vector<std::string> CommandHelp = Command;
    CommandHelp.push_back("--help");
    if (Contains(Run(CommandHelp).Out, "--json")) {
      Found.insert(Parent.empty() ? Command.back() : Parent[0] + " " + Command.back());
    }
    std::set<std::string> Below = JsonCommands(Run, Command);
    Found.insert(Below.begin(), Below.end());
  }
  return Found;
}

TEST_F(JsonShapesTest, EveryCommandPrintsTheShapesThePageDocuments) {
  std::string Error;
  std::map<std::string, Shape> Shapes = PageShapes(ReadPage(), Error);
  ASSERT_EQ(Error, "") << "docs/devpath-json.md";
  ASSERT_FALSE(Shapes.empty()) << "docs/devpath-json.md has no shapes";

  BuildStore();
  Backups = Directory("backups");
  Files = Directory("files");
  WriteFile(Files + "/option.bin", Variable(LoadOption(0x1, u"Disk", kPath, {'a', 0})));
  WriteFile(Files + "/path.bin", kPath);
  const std::string Lines = "Pci(0x1,0x2)\n# a comment\n\nNoSuchNode(1)\nPci(28,0)\n";
  const std::string HexLines = "0101060002017FFF0400\n7FFF04\n";
  const std::string Debian = FWT_SOURCE_DIR "/examples/boot-debian.efivar";

  // Order matters at the end: the dry runs come while the store is as built, then one real create,
  // and the undo cases after it because undo needs a change to take back. Its dry run precedes the
  // real one.
  const ShapeCase Cases[] = {
      {{"to-binary", "--json", "Pci(0x1,0x2)"}, "CONVERSION"},
      {{"to-binary", "--json", "--check", "Pci(28,0)"}, "CONVERSION"},
      {{"to-binary", "--json", "--check", "Pci(0x1,0x2)"}, "CONVERSION"},
      {{"to-binary", "--json", "NoSuchNode(1)"}, nullptr},
      {{"to-binary", "--json", "--lines", "-"}, "LINES", Lines},
      {{"to-binary", "--json", "--lines", "--check", "-"}, "LINES", Lines},
      {{"to-text", "--json", "0101060002017FFF0400AABB"}, "CONVERSION"},
      {{"to-text", "--json", "--check", "02010C00D041030A000000007FFF0400"}, "CONVERSION"},
      {{"to-text", "--json", "--file", "{files}/path.bin"}, "CONVERSION"},
      {{"to-text", "--json", "7FFF04"}, nullptr},
      {{"to-text", "--json", "--lines", "--check", "-"}, "LINES", HexLines},
      {{"load-option", "--json", Debian}, "OPTION"},
      {{"load-option", "--json", "{files}/option.bin"}, "OPTION"},
      {{"load-option", "--json", "{files}/absent"}, nullptr},
      {{"make-load-option", "--json", "-d", "x", "-p", "Pci(0x1,0x2)"}, "BUILT"},
      {{"make-load-option", "--json", "--check", "--efivarfs", "-d", "x", "-p", "Pci(0x1,0x2)", "-p",
        "Pci(0x300,0x0)", "--data-text", "initrd", "-o", "{files}/made.bin"},
       "BUILT"},
      {{"edit-load-option", "--json", "--check", "{files}/option.bin", "-d", "renamed"}, "BUILT"},
      {{"keywords", "--json"}, "KEYWORDS"},
      {{"keywords", "--json", "Pci"}, "KEYWORDS"},
      {{"keywords", "--json", "NoSuchKeyword"}, nullptr},
      {{"boot", "--json", "{store}"}, "LISTING"},
      {{"boot", "list", "--json", "{store}"}, "LISTING"},
      {{"boot", "list", "--json", "{files}"}, "LISTING"},
      {{"boot", "list", "--json", FWT_SOURCE_DIR "/examples/efivars"}, "LISTING"},
      {{"boot", "list", "--json", "{files}/absent"}, nullptr},
      {{"boot", "create", "--json", "--dry-run", "-d", "new", "-p", "Pci(0x1F,0x2)"}, "CHANGES"},
      {{"boot", "delete", "--json", "--dry-run", "0001"}, "CHANGES"},
      {{"boot", "order", "--json", "--dry-run", "--dedup", "--remove", "7"}, "CHANGES"},
      {{"boot", "next", "--json", "--dry-run", "--clear"}, "CHANGES"},
      {{"boot", "timeout", "--json", "--dry-run", "0"}, "CHANGES"},
      {{"boot", "activate", "--json", "--dry-run", "1a"}, "CHANGES"},
      {{"boot", "deactivate", "--json", "--dry-run", "1a"}, "CHANGES"},
      {{"boot", "edit", "--json", "--dry-run", "1a", "-d", "renamed"}, "CHANGES"},
      {{"boot", "create", "--json", "-d", "new", "-p", "Pci(0x1F,0x2)", "--kind", "sysprep"}, "CHANGES"},
      {{"boot", "undo", "--json", "--dry-run"}, "CHANGES"},
      {{"boot", "undo", "--json"}, "CHANGES"},
  };
  // One checker serves all cases, so Reached adds up over them.
  ShapeCheck Check(Shapes);
  std::set<std::string> Covered;
  for (const ShapeCase &Each : Cases) {
    std::vector<std::string> Arguments;
    for (const std::string &Argument : Each.Arguments) {
      Arguments.push_back(Expand(Argument));
    }
    // The subcommands other than list take the store as an option, and their backups go to the
    // test's own folder. A bare "boot" has --json as its second word.
    if (Arguments[0] == "boot" && Arguments[1] != "list" && Arguments[1] != "--json") {
      Arguments.insert(Arguments.end(), {"--efivars", Store, "--backup-dir", Backups});
    }
    // Builds the spelling JsonCommands returns, such as "boot create" or "to-text", because the
    // two sets are compared below.
    std::string Name =
        Arguments[0] + (Arguments[0] == "boot" && Arguments[1] != "--json" ? " " + Arguments[1] : "");
    Covered.insert(Name);
    std::istringstream In(Each.Input);
    std::ostringstream Out, Err;
    devpath::RunCommand(Arguments, In, Out, Err);
    SCOPED_TRACE(Out.str().substr(0, 2000) + Err.str());
    if (!Each.Shape) {
      EXPECT_EQ(Out.str(), "") << "a failed command prints no document";
      continue;
    }
    Json Document = Json::parse(Out.str(), nullptr, false);
    ASSERT_FALSE(Document.is_discarded()) << "no JSON document";
    EXPECT_EQ(Check.Mismatch(Document, Each.Shape), "");
  }

  // The opposite direction: a shape left on the page after the output stopped using it is
  // reported.
  for (const auto &[Name, Defined] : Shapes) {
    EXPECT_TRUE(Check.Reached().count(Name)) << "no command printed the page's " << Name;
  }
  std::set<std::string> WithJson =
      JsonCommands([this](const std::vector<std::string> &Arguments) { return Command(Arguments); });
  // The list of commands comes from --help, so a new command with --json fails here until it gets
  // a case above.
  for (const std::string &Name : WithJson) {
    EXPECT_TRUE(Covered.count(Name)) << "devpath " << Name << " --json is not checked against the page";
  }
  // If the help layout changed, WithJson could be empty and the loop above would pass without
  // checking anything.
  EXPECT_GT(WithJson.size(), 10u) << "the commands were not found in --help";
}

// The checker itself: each way a document can part from its shape is found.
TEST(JsonShapeCheck, FindsEachWayADocumentDiffers) {
  std::string Error;
  std::map<std::string, Shape> Shapes = PageShapes(
      "```\nTHING = {\n  \"a\": integer,    // a comment, with \"quotes\"\n  \"b\"?: hex | null,\n"
      "  \"c\": [hex4, …]\n}\nMORE = THING + { \"d\": \"word\" }\n```\n",
      Error);
  ASSERT_EQ(Error, "");
  struct Case {
    const char *Shape;
    const char *Document;
    const char *Problem;  // empty: it fits
  };
  // With "c" before "a", Item stands at c while the page wants a, so the order alone makes the
  // mismatch. The extra "e" shows up after the page's members have all been matched.
  const Case Cases[] = {
      {"THING", R"({"a": 1, "b": "0A", "c": ["001A"]})", ""},
      {"THING", R"({"a": 1, "c": []})", ""},
      {"THING", R"({"a": 1, "b": null, "c": []})", ""},
      {"MORE", R"({"a": 1, "c": [], "d": "word"})", ""},
      {"THING", R"({"a": -1, "c": []})", "THING.a: -1 is no integer"},
      {"THING", R"({"a": 1, "b": "0a", "c": []})",
       "THING.b: \"0a\" is no hex; or THING.b: \"0a\" is no null"},
      {"THING", R"({"a": 1, "c": ["1A"]})", "THING.c[0]: \"1A\" is no hex4"},
      {"THING", R"({"c": [], "a": 1})", "THING: no member \"a\" where the page has it (\"c\" stands there)"},
      {"THING", R"({"a": 1})", "THING: no member \"c\" where the page has it"},
      {"THING", R"({"a": 1, "c": [], "e": 2})", "THING: member \"e\" is not on the page"},
      {"MORE", R"({"a": 1, "c": [], "d": "other"})", "MORE.d: \"other\" is not \"word\""},
      {"OTHER", R"({})", "OTHER: the page defines no shape OTHER"},
  };
  for (const Case &Each : Cases) {
    ShapeCheck Check(Shapes);
    EXPECT_EQ(Check.Mismatch(Json::parse(Each.Document), Each.Shape), Each.Problem) << Each.Document;
  }
  // Error is still empty from the good page, so the two checks show that a missing ":" both sets
  // it and empties the result.
  EXPECT_TRUE(PageShapes("```\nBROKEN = { \"a\" integer }\n```\n", Error).empty());
  EXPECT_NE(Error, "");
}

}  // namespace
