/*
 * Follows a command block from raw text to a single recognised command: the block is cut into
 * slots, a command into key and value, and the key or bare word is looked up and applied. The
 * tests fix the rules these steps share, such as the limit of twenty commands, the order of
 * trimming and cutting, and which parts keep their letter case. The search for a page break is
 * held to the same block rules, so that it finds what running the block would carry out. Error
 * texts are read from the fixture's recorded boxes.
 */
#include "interp/CommandBlock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interp/DrawCommand.h"
#include "interp/InterpFixture.h"

using namespace kex;
using kextest::InterpFixture;

namespace {

// One block with the two things SplitCommandBlock hands back: the text without its outer
// delimiters, blanks inside kept, and the commands, each trimmed.
struct SplitCase {
  std::string block;
  std::string leftAs;  // the block text afterwards
  std::vector<std::string> commands;
};

// Commands are stored from slot 1 on, slot 0 being passed over: a count of 2 gives slots 1 and 2.
// The count must not exceed the slots there are.
std::vector<std::string> Commands(const CommandSlots& args, int count) {
  return std::vector<std::string>(args.begin() + 1, args.begin() + 1 + count);
}

TEST(SplitCommandBlock, CutsTrimsAndRemovesDelimiters) {
  const std::vector<SplitCase> cases = {
      {"{A=R; B=Y}", "A=R; B=Y", {"A=R", "B=Y"}},
      {"{}", "", {""}},
      {"{A=R;}", "A=R;", {"A=R", ""}},
      {"  {  X  }  ", "  X  ", {"X"}},
      // An open delimiter inside a block is an ordinary character.
      {"{LINK=a{b}", "LINK=a{b", {"LINK=a{b"}},
      {"A;;B", "A;;B", {"A", "", "B"}},
      {"{ ; }", " ; ", {"", ""}},
      // Only the first open and the last close delimiter go.
      {"{{X}}", "{X}", {"{X}"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.block);
    std::string block = c.block;
    CommandSlots args;
    int count = -1;
    SplitCommandBlock(block, '{', '}', args, count);
    EXPECT_EQ(block, c.leftAs);
    EXPECT_EQ(Commands(args, count), c.commands);
  }
}

// The first split fills slots 1 to 4 with A to D. The second has two commands only, so slots 3 and
// 4 must come back empty, or C and D would seem to belong to the new block.
TEST(SplitCommandBlock, OtherDelimitersAndEverySlotEmptied) {
  CommandSlots args;
  int count = 0;
  std::string first = "{A;B;C;D}";
  SplitCommandBlock(first, '{', '}', args, count);
  // A hex escape goes on for as long as hex digits follow. X is none, so the first byte is 0x01 by
  // itself.
  std::string block = "\x01X=1;Y\x02";
  SplitCommandBlock(block, '\x01', '\x02', args, count);
  EXPECT_EQ(Commands(args, count), (std::vector<std::string>{"X=1", "Y"}));
  EXPECT_EQ(args[3], "");
  EXPECT_EQ(args[4], "");
}

TEST(SplitCommandBlock, CommandsAfterTheTwentiethAreDropped) {
  std::string block = "{";
  for (int i = 1; i <= 25; ++i) block += (i > 1 ? ";C" : "C") + std::to_string(i);
  block += "}";
  LayoutState layout;
  SplitCommandBlock(block, layout);
  ASSERT_EQ(layout.CommandCount, kMaxBlockCommands);
  EXPECT_EQ(layout.CommandArgs[1], "C1");
  EXPECT_EQ(layout.CommandArgs[20], "C20");

  // Twenty commands and a trailing ";" do not ask for a 21st slot either.
  std::string full = "{";
  // The blank before each ";" has to be trimmed as well: slot 20 is "K20", not "K20 ".
  for (int i = 1; i <= 20; ++i) full += "K" + std::to_string(i) + " ;";
  full += "}";
  SplitCommandBlock(full, layout);
  EXPECT_EQ(layout.CommandCount, kMaxBlockCommands);
  EXPECT_EQ(layout.CommandArgs[20], "K20");
}

// The result is the offset of the backslash in the whole line, past any blanks in front of it. In
// "x{\NP}y{ \NP }z" the second block opens at 7 and holds a blank at 8, so the answer is 9; a line
// without such a command gives npos.
TEST(LastPageBreakCommand, OnlyACommandOfABlockCounts) {
  constexpr size_t none = std::string_view::npos;
  struct Case {
    std::string line;
    size_t at;
  } cases[] = {
      {"C:\\NPROG\\data{\\N}", none},
      {"{\\NP}", 1},
      {"x{\\NP}y{ \\NP }z", 9},
      {"{B=1;\\NP;I=1}", 5},
      {"{\\np}", none},  // exactly so, as a trailing break is read
      {"{\\NPX}{T=\\NP}", none},
      {"}\\NP{", none},
      {"text {B=1;\\NP", 10},  // a block left open runs on past the line
      {"{a{\\NP}", none},      // one block: its command is "a{\\NP"
  };
  for (const auto& c : cases) EXPECT_EQ(LastPageBreakCommand(c.line, '{', '}'), c.at) << c.line;
  // With "<" and ">" as delimiters the later "{\NP}" is plain text, so the first one at offset 1
  // is the last that counts.
  EXPECT_EQ(LastPageBreakCommand("<\\NP>{\\NP}", '<', '>'), 1u);
  // The twenty-first command of a block is dropped, as the passes drop it.
  std::string block = "{";
  for (int i = 0; i < 20; ++i) block += "x;";
  EXPECT_EQ(LastPageBreakCommand(block + "\\NP}", '{', '}'), none);
  // Cutting the last "x;" leaves nineteen commands, which makes the page break the twentieth and
  // still valid. The block is 41 characters long, so the break stands at offset 39.
  EXPECT_EQ(LastPageBreakCommand(block.substr(0, block.size() - 2) + "\\NP}", '{', '}'), block.size() - 2);
}

// The first "=" divides a command. The key is put in capitals but not trimmed, so "A =R" has the
// key "A " and will match no keyword; the value keeps its case and its blanks. Without any "=" the
// command is bare, and both parts stay empty.
TEST(SplitCommand, KeyAndValue) {
  struct Case {
    std::string command;
    bool bare;
    std::string key, value;
  };
  const std::vector<Case> cases = {
      {"A=R", false, "A", "R"},
      {"a=r", false, "A", "r"},
      {"A= R", false, "A", " R"},
      {"A =R", false, "A ", "R"},
      {"XY=", false, "XY", ""},
      // Most values end at a second "=".
      {"F=Arial=x", false, "F", "Arial"},
      // Links, viewer commands and the barcode geometry keep the whole rest.
      {"LINK=KEXCMDGOTOPAGE=3", false, "LINK", "KEXCMDGOTOPAGE=3"},
      {"exec=KEXCMDZOOM=150,ALWAYS", false, "EXEC", "KEXCMDZOOM=150,ALWAYS"},
      {"Execute=a=b", false, "EXECUTE", "a=b"},
      {"POSTSHOW=ZULCMDX=1", false, "POSTSHOW", "ZULCMDX=1"},
      {"ANG=90=x", false, "ANG", "90=x"},
      {"BARWIDTH=15=2", false, "BARWIDTH", "15=2"},
      {"BARHEIGHT=400=1", false, "BARHEIGHT", "400=1"},
      {"\\N", true, "", ""},
      {"1440", true, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    CommandParts parts = SplitCommand(c.command);
    EXPECT_EQ(parts.bare, c.bare);
    EXPECT_EQ(parts.key, c.key);
    EXPECT_EQ(parts.value, c.value);
  }
}

// Boxes quote the command in capitals, however it was written. The numbered chart keys have limits
// of their own, with pie colour 20 and series 4 accepted but 21 and 5 reported. Among bare numbers
// "0" passes, while "00", "0.0" and "+0" are reported.
TEST(ApplyDrawCommand, UnknownKeysAndWordsAreReportedKnownOnesAccepted) {
  struct Case {
    std::string command;
    std::string error;  // "" = no box
  };
  const std::vector<Case> cases = {
      {"FOO=1", "<205>: FOO=1\r\r<206>"},
      {"foo=bar=baz", "<205>: FOO=BAR=BAZ\r\r<206>"},
      {"A =R", "<205>: A =R\r\r<206>"},
      {"Text=abc", ""},
      {"rem=a note", ""},
      {"PAGE=iv", ""},
      {"SND=ding.wav", ""},
      {"YnoteText=hello", ""},
      {"a=r", ""},
      {"ST=Z", "<205>: ST=Z\r\r<206>"},  // a value error, told in the words of an unknown command
      {"XYLINE=1,2,3,4", ""},
      {"exec=KEXCMDNEXTPAGE", ""},
      {"GRAPH_TITLE= Sales", ""},
      {"graph_serie_4_showvalues=y", ""},
      {"GRAPH_PIE_COLOR_20=red", ""},
      {"GRAPH_PIE_COLOR_21=red", "<205>: GRAPH_PIE_COLOR_21=RED\r\r<206>"},
      {"GRAPH_SERIE_5_NAME=x", "<205>: GRAPH_SERIE_5_NAME=X\r\r<206>"},
      {"GRAPH_TITLEX=1", "<205>: GRAPH_TITLEX=1\r\r<206>"},
      {"", ""},
      {"   ", ""},
      // Bare words: position numbers, known words in any case, unknown words.
      {"1440", ""},
      {"2.5cm", ""},
      {"0", ""},
      {"\\n", ""},
      {"nobar", ""},
      {"PAGAUX_R", ""},
      {"00", "<205>: 00\r\r<206>"},
      {"0.0", "<205>: 0.0\r\r<206>"},
      {"-5", "<205>: -5\r\r<206>"},
      {"+0", "<205>: +0\r\r<206>"},
      {"\\ N", "<205>: \\ N\r\r<206>"},
      {"hello", "<205>: HELLO\r\r<206>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    InterpFixture f;
    ApplyDrawCommand(f.ctx, c.command);
    std::vector<std::string> expected;
    // An empty error text stands for no box, so it must not go into the list as an empty entry.
    if (!c.error.empty()) expected.push_back(c.error);
    EXPECT_EQ(f.ErrorTexts(), expected);
  }
}

// A lookup by prefix would confuse S with ST, XY with XYLINE or PAG with PAGAUX. Several spellings
// may share one keyword, as MASK does with Format. PAGE is a key that takes a value, so as a bare
// word it is not found.
TEST(FindDrawKeyword, KeysAreComparedWhole) {
  EXPECT_EQ(FindDrawKeyword("S"), DrawKeyword::Size);
  EXPECT_EQ(FindDrawKeyword("ST"), DrawKeyword::Strikethrough);
  EXPECT_EQ(FindDrawKeyword("XY"), DrawKeyword::Xy);
  EXPECT_EQ(FindDrawKeyword("XYLINE"), DrawKeyword::XyLine);
  EXPECT_EQ(FindDrawKeyword("CS"), DrawKeyword::Charset);
  EXPECT_EQ(FindDrawKeyword("MASK"), DrawKeyword::Format);
  EXPECT_EQ(FindDrawKeyword("EXECUTE"), DrawKeyword::Exec);
  EXPECT_FALSE(FindDrawKeyword("SS"));
  EXPECT_FALSE(FindDrawKeyword("a"));  // callers upper-case the key
  EXPECT_EQ(FindBareWord("PAG"), BareWord::Pag);
  EXPECT_EQ(FindBareWord("PAGAUX"), BareWord::PagAux);
  EXPECT_EQ(FindBareWord("\\NP"), BareWord::NewPage);
  EXPECT_EQ(FindBareWord("\\N"), BareWord::NextLine);
  EXPECT_EQ(FindBareWord("BEAN128N"), BareWord::Ean128N);
  EXPECT_FALSE(FindBareWord("PAGE"));
}

}  // namespace
