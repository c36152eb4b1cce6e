#include "interp/CommandBlock.h"

#include "common/TextFile.h"

namespace kex {

namespace {
void TrimInPlace(std::string& s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == ' ') --e;
  s.resize(e);
  size_t b = 0;
  while (b < s.size() && s[b] == ' ') ++b;
  s.erase(0, b);
}
}  // namespace

void SplitCommandBlock(std::string& block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count) {
  TrimInPlace(block);
  if (!block.empty() && block.front() == openDelimiter) block.erase(0, 1);
  if (!block.empty() && block.back() == closeDelimiter) block.pop_back();
  for (std::string& slot : args) slot.clear();
  int current = 1;
  for (char ch : block) {
    if (ch == ';') {
      TrimInPlace(args[static_cast<size_t>(current)]);
      if (current == kMaxBlockCommands) break;
      ++current;
    } else {
      args[static_cast<size_t>(current)] += ch;
    }
  }
  TrimInPlace(args[static_cast<size_t>(current)]);
  count = current;
}

void SplitCommandBlock(std::string& block, LayoutState& layout) {
  SplitCommandBlock(block, layout.OpenDelimiter, layout.CloseDelimiter, layout.CommandArgs,
                    layout.CommandCount);
}

bool TakesWholeRest(std::string_view key) {
  return key == "ANG" || key == "LINK" || key == "POSTSHOW" || key == "BARWIDTH" ||
         key == "BARHEIGHT" || key == "EXEC" || key == "EXECUTE";
}

CommandParts SplitCommand(std::string_view command) {
  CommandParts parts;
  size_t eq = command.find('=');
  if (eq == std::string_view::npos) return parts;
  parts.bare = false;
  parts.key = Upper(std::string(command.substr(0, eq)));
  std::string_view rest = command.substr(eq + 1);
  if (TakesWholeRest(parts.key)) {
    parts.value = std::string(rest);
  } else {
    parts.value = std::string(rest.substr(0, rest.find('=')));
  }
  return parts;
}

}  // namespace kex
