#pragma once
// The syntax of command blocks: a block is cut at ";" into commands, each
// either KEY=value or a bare word.
#include <array>
#include <string>
#include <string_view>

#include "interp/LayoutState.h"
#include "interp/ReportLineKind.h"

namespace kex {

using CommandSlots = std::array<std::string, kMaxBlockCommands + 1>;

// The block without its outer blanks, a leading open and then a trailing
// close delimiter.
std::string_view BlockInner(std::string_view block, char openDelimiter, char closeDelimiter);

// Calls `take(command)` for each command of `block` as SplitCommandBlock
// cuts it into slots 1..count, in order, without keeping them.
template <class Take>
void ForEachBlockCommand(std::string_view block, char openDelimiter, char closeDelimiter, Take&& take) {
  const std::string_view inner = BlockInner(block, openDelimiter, closeDelimiter);
  size_t start = 0;
  for (int current = 1;; ++current) {
    const size_t semicolon = inner.find(';', start);
    take(TrimmedView(
        inner.substr(start, semicolon == std::string_view::npos ? std::string_view::npos : semicolon - start)));
    if (semicolon == std::string_view::npos || current == kMaxBlockCommands) break;
    start = semicolon + 1;
  }
}

// Trims `block`, removes a leading open and then a trailing close delimiter
// (leaving it so), and cuts it at every ";" into slots 1.. of `args`, each
// trimmed; `count` is the number of slots filled (an empty block gives one
// empty command). Commands after the 20th are dropped.
void SplitCommandBlock(std::string& block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count);
// The same on a block the caller keeps as it is.
void SplitCommandBlock(std::string_view block, char openDelimiter, char closeDelimiter,
                       CommandSlots& args, int& count);
// The same on the layout state's CommandArgs and CommandCount.
void SplitCommandBlock(std::string& block, LayoutState& layout);

// Where the last page-break command "\NP" of `line` begins: a command of a
// block, cut as SplitCommandBlock cuts it, written exactly so. npos when the
// line has none; "\NP" in text outside a block is text.
size_t LastPageBreakCommand(std::string_view line, char openDelimiter, char closeDelimiter);

// One command cut into key and value.
struct CommandParts {
  bool bare = true;   // no "=": a bare word (key and value empty)
  std::string key;    // the text before the first "=", upper-cased, not trimmed
  std::string value;  // not trimmed
};

// Keys whose value is all of the command after the key and its "=", further
// "=" included (link targets and viewer commands hold "=").
bool TakesWholeRest(std::string_view upperKey);

// The value of every other key is the text between the first and the second
// "="; anything after a second "=" is dropped.
CommandParts SplitCommand(std::string_view command);

}  // namespace kex
