#include "interp/CommandBlock.h"

#include "common/TextFile.h"

namespace kex {

namespace {
std::string_view Trimmed(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// The block without its outer blanks, a leading open and then a trailing
// close delimiter.
std::string_view Inner(std::string_view block, char openDelimiter, char closeDelimiter) {
  block = Trimmed(block);
  if (!block.empty() && block.front() == openDelimiter) block.remove_prefix(1);
  if (!block.empty() && block.back() == closeDelimiter) block.remove_suffix(1);
  return block;
}
}  // namespace

void SplitCommandBlock(std::string_view block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count) {
  const std::string_view inner = Inner(block, openDelimiter, closeDelimiter);
  for (std::string& slot : args) slot.clear();
  int current = 1;
  size_t start = 0;
  while (true) {
    const size_t semicolon = inner.find(';', start);
    const std::string_view command =
        inner.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start);
    args[static_cast<size_t>(current)].assign(Trimmed(command));
    if (semicolon == std::string_view::npos || current == kMaxBlockCommands) break;
    ++current;
    start = semicolon + 1;
  }
  count = current;
}

void SplitCommandBlock(std::string& block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count) {
  SplitCommandBlock(std::string_view(block), openDelimiter, closeDelimiter, args, count);
  const std::string_view inner = Inner(block, openDelimiter, closeDelimiter);
  if (inner.empty()) {
    block.clear();
    return;
  }
  const size_t offset = static_cast<size_t>(inner.data() - block.data());
  const size_t length = inner.size();
  block.erase(0, offset);
  block.resize(length);
}

void SplitCommandBlock(std::string& block, LayoutState& layout) {
  SplitCommandBlock(block, layout.OpenDelimiter, layout.CloseDelimiter, layout.CommandArgs,
                    layout.CommandCount);
}

size_t LastPageBreakCommand(std::string_view line, char openDelimiter, char closeDelimiter) {
  size_t found = std::string_view::npos;
  size_t open = line.find(openDelimiter);
  while (open != std::string_view::npos) {
    // A block runs to the next close delimiter, or on past the line's end.
    const size_t close = line.find(closeDelimiter, open + 1);
    const std::string_view block = line.substr(open, close == std::string_view::npos ? close : close - open + 1);
    const std::string_view inner = Inner(block, openDelimiter, closeDelimiter);
    size_t start = 0;
    for (int n = 1;; ++n) {
      const size_t semicolon = inner.find(';', start);
      const std::string_view command =
          Trimmed(inner.substr(start, semicolon == std::string_view::npos ? semicolon : semicolon - start));
      if (command == "\\NP") found = static_cast<size_t>(command.data() - line.data());
      if (semicolon == std::string_view::npos || n == kMaxBlockCommands) break;
      start = semicolon + 1;
    }
    if (close == std::string_view::npos) break;
    open = line.find(openDelimiter, close + 1);
  }
  return found;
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
