// Text to binary: the splitting into instances and nodes and the keyword
// lookup that the library leaves to its callers.
#include "devicepath/layout/media.h"
#include "devpath.h"
#include "support/memory.h"

namespace devpath {

namespace {

struct NodeText {
  size_t Start;  // position in the whole text, 0-based
  std::u16string_view Text;
  bool EndsInstance;  // followed by "," rather than "/" or the end
};

// Messages name the character from 1; Position holds its index from 0.
Failure At(size_t Index, const std::string &What) {
  return {"character " + std::to_string(Index + 1) + ": " + What, Index};
}

// Splits at "/" and "," outside parentheses; reports unbalanced parentheses
// and empty nodes.
bool SplitNodes(std::u16string_view Text, std::vector<NodeText> &Nodes, Failure &Error) {
  size_t Depth = 0;
  size_t Start = 0;
  size_t OpenAt = 0;
  for (size_t Index = 0; Index <= Text.size(); Index++) {
    char16_t Unit = Index < Text.size() ? Text[Index] : u'\0';
    if (Unit == u'(') {
      if (Depth++ == 0) {
        OpenAt = Index;
      }
      continue;
    }
    if (Unit == u')') {
      if (Depth == 0) {
        Error = At(Index, "\")\" without a matching \"(\"");
        return false;
      }
      Depth--;
      continue;
    }
    bool AtEnd = Index == Text.size();
    if (AtEnd && Depth != 0) {
      Error = At(OpenAt, "\"(\" is never closed");
      return false;
    }
    if (Depth == 0 && (AtEnd || Unit == u'/' || Unit == u',')) {
      if (Index == Start) {
        Error = At(Index, "empty node");
        return false;
      }
      Nodes.push_back({Start, Text.substr(Start, Index - Start), Unit == u','});
      Start = Index + 1;
    }
  }
  return true;
}

void AppendEnd(Bytes &Path, uint8_t SubType) {
  Path.insert(Path.end(), {END_DEVICE_PATH_TYPE, SubType, 4, 0});
}

bool AppendFilePath(Bytes &Path, const NodeText &Node, Failure &Error) {
  size_t Length = 4 + (Node.Text.size() + 1) * 2;
  if (Length > 0xFFFF) {
    Error = At(Node.Start,
               "file path of " + std::to_string(Node.Text.size()) + " characters does not fit a node");
    return false;
  }
  Path.insert(Path.end(), {MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, uint8_t(Length), uint8_t(Length >> 8)});
  for (char16_t Unit : Node.Text) {
    Path.push_back(uint8_t(Unit));
    Path.push_back(uint8_t(Unit >> 8));
  }
  Path.insert(Path.end(), {0, 0});
  return true;
}

// SplitNodes has checked that every parenthesis is matched.
size_t MatchingClose(std::u16string_view Text, size_t Open) {
  size_t Depth = 0;
  for (size_t Index = Open; Index < Text.size(); Index++) {
    Depth += Text[Index] == u'(';
    Depth -= Text[Index] == u')';
    if (Depth == 0) {
      return Index;
    }
  }
  return Text.size() - 1;
}

bool AppendParsed(Bytes &Path, const NodeText &Node, size_t Open, Failure &Error) {
  std::u16string_view Keyword = Node.Text.substr(0, Open);
  size_t Close = MatchingClose(Node.Text, Open);
  if (Close != Node.Text.size() - 1) {
    Error = At(Node.Start + Close + 1, "text after the closing parenthesis");
    return false;
  }
  const NodeParserRow *Row = FindParserRow(Keyword);
  if (Row == nullptr) {
    Error = At(Node.Start, "unknown keyword \"" + Utf16ToUtf8(Keyword) + "\"");
    return false;
  }
  PoolWatch Watch;
  std::optional<Bytes> Built = ParseNodeWith(Row->Parser, Node.Text.substr(Open + 1, Close - Open - 1));
  if (!Built && Watch.AllocationFailed()) {
    Error = At(Node.Start, "out of memory building \"" + Utf16ToUtf8(Keyword) + "\"");
    Error.OutOfMemory = true;
    return false;
  }
  // Besides a refused allocation, a parser gives no node only for parameters
  // whose node would not fit its 16-bit length, or that name nothing to hold.
  if (!Built) {
    Error = At(Node.Start, "\"" + Utf16ToUtf8(Keyword) +
                               "\" builds no node from these parameters: too long for a node (at most 65,535 "
                               "bytes), or holding no entry");
    return false;
  }
  Path.insert(Path.end(), Built->begin(), Built->end());
  return true;
}

}  // namespace

Result<Bytes> TextToPath(std::u16string_view Text) {
  Result<Bytes> Result;
  Bytes &Path = Result.Value;
  std::vector<NodeText> Nodes;
  Failure Error;
  if (Text.empty()) {
    Result.Error = Failure{"empty path text", 0};
    return Result;
  }
  if (!SplitNodes(Text, Nodes, Error)) {
    Result.Error = Error;
    return Result;
  }
  for (const NodeText &Node : Nodes) {
    size_t Open = Node.Text.find(u'(');
    bool Built = Open == std::u16string_view::npos ? AppendFilePath(Path, Node, Error)
                                                   : AppendParsed(Path, Node, Open, Error);
    if (!Built) {
      Path.clear();
      Result.Error = Error;
      return Result;
    }
    if (Node.EndsInstance) {
      AppendEnd(Path, END_INSTANCE_DEVICE_PATH_SUBTYPE);
    }
  }
  AppendEnd(Path, END_ENTIRE_DEVICE_PATH_SUBTYPE);
  return Result;
}

}  // namespace devpath
