/*
 * Cuts command blocks into commands, and commands into key and value. BlockInner strips the
 * delimiters and ForEachBlockCommand walks the pieces between semicolons; the SplitCommandBlock
 * overloads and LastPageBreakCommand build on that walk, so they agree on where a command begins
 * and ends. SplitCommand then separates one command at its "=".
 */
#include "interp/CommandBlock.h"

#include "common/TextFile.h"

namespace kex {

std::string_view BlockInner(std::string_view block, char openDelimiter, char closeDelimiter) {
  block = TrimmedView(block);
  if (!block.empty() && block.front() == openDelimiter) block.remove_prefix(1);
  if (!block.empty() && block.back() == closeDelimiter) block.remove_suffix(1);
  return block;
}

void SplitCommandBlock(std::string_view block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count) {
  // Slots past the new count are emptied too, so nothing of an earlier, longer block is left
  // behind.
  for (std::string& slot : args) slot.clear();
  int current = 0;
  ForEachBlockCommand(block, openDelimiter, closeDelimiter,
                      [&](std::string_view command) { args[static_cast<size_t>(++current)].assign(command); });
  count = current;
}

void SplitCommandBlock(std::string& block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count) {
  SplitCommandBlock(std::string_view(block), openDelimiter, closeDelimiter, args, count);
  const std::string_view inner = BlockInner(block, openDelimiter, closeDelimiter);
  if (inner.empty()) {
    block.clear();
    return;
  }
  // `inner` points into `block`, so offset and length are taken before erase shifts the bytes
  // under it.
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
    ForEachBlockCommand(block, openDelimiter, closeDelimiter, [&](std::string_view command) {
      // `command` is a view into `line`, so the pointer difference is its byte offset. Later
      // matches overwrite earlier ones, which leaves the last.
      if (command == "\\NP") found = static_cast<size_t>(command.data() - line.data());
    });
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
    // With no second "=" find gives npos and substr keeps the whole rest. "C=1=2" gives "1", while
    // "LINK=a=b" keeps "a=b" in the branch above.
    parts.value = std::string(rest.substr(0, rest.find('=')));
  }
  return parts;
}

}  // namespace kex
