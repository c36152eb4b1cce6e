// The XML parts of a workbook read back in one pass: well-formed to their
// end or said not to be, whatever the blocks they arrive in.
#include <gtest/gtest.h>

#include <string>

#include "output/XmlPartReader.h"

using namespace kex;

namespace {

// The outcome of one reading: the reader's verdict, empty for a whole part, and how many of the
// two watched elements it met.
struct Read {
  std::string problem;
  int64_t rows = 0, cells = 0;
};

// `xml` read in blocks of `block` bytes.
Read ReadIn(const std::string& xml, size_t block) {
  // The order of the names fixes the indexes used below: 0 counts the rows, 1 the cells.
  XmlPartReader reader({"row", "c"});
  // The first block refused ends the feeding, and Finish still gives the reason. The last block
  // may be shorter: 5 bytes in blocks of 2 go as 2, 2 and 1.
  for (size_t at = 0; at < xml.size(); at += block)
    if (!reader.Add(std::string_view(xml).substr(at, block))) break;
  // A braced list is evaluated left to right, so Finish runs before the counts are taken.
  return {reader.Finish(), reader.Count(0), reader.Count(1)};
}

TEST(XmlPartReader, TellsAWholePartFromOneCutOrBroken) {
  // Holds two rows and four cells, with ">" in an attribute and a comment and "<" in a CDATA
  // section, none of which may pass for markup.
  const std::string sheet =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
      "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s='1'><v>12.5</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> a &amp; b &lt;&#x3E;&#62; </t></is></c>"
      "<c r=\"B2\" f=\"a>b\"/></row><!-- a > comment --><![CDATA[x < y]]></sheetData></worksheet>\n";
  // Rows and cells are compared only for parts that are whole or cut short.
  struct Case {
    const char* name;
    std::string xml;
    std::string problem;  // its start
    int64_t rows, cells;
  };
  // Elements count from their start tag: cut before the first "</row>", the sheet already gives 1
  // row and 2 cells.
  const Case cases[] = {
      {"whole", sheet, "", 2, 4},
      {"cut in a tag", sheet.substr(0, sheet.find("<c r=\"B1\"") + 4), "ends before it is whole", 1, 1},
      {"cut after a tag", sheet.substr(0, sheet.find("</row>")), "ends before it is whole", 1, 2},
      {"cut in a reference", sheet.substr(0, sheet.find("amp;")), "ends before it is whole", 2, 3},
      {"the root not closed", sheet.substr(0, sheet.find("</worksheet>")), "ends before it is whole", 2, 4},
      {"empty", "", "ends before it is whole", 0, 0},
      {"closed out of order", "<a><b></a></b>", "is not well-formed at line 1: an end tag closes", 0, 0},
      {"a value not quoted", "<a><c r=A1/></a>", "is not well-formed at line 1: an attribute value not quoted", 0, 1},
      {"a reference of nothing", "<a>x &nbsp; y</a>", "is not well-formed at line 1: a reference names", 0, 0},
      {"text after the root", "<a/>\n\nx", "is not well-formed at line 3: text outside", 0, 0},
      {"two roots", "<a/><b/>", "is not well-formed at line 1: a second root", 0, 0},
      {"a tag without a name", "<a>< c/></a>", "is not well-formed at line 1: a tag without a name", 0, 0},
      {"a declaration", "<!DOCTYPE a><a/>", "is not well-formed at line 1: a declaration", 0, 0},
      {"< in a value", "<a b=\"<\"/>", "is not well-formed at line 1: an attribute value holds", 0, 0},
      // An instruction runs to its "?>": a quote or a ">" inside it quotes and ends nothing.
      {"a quote in an instruction", "<?pi don't?>\n<a><c/></a>", "", 0, 1},
      {"a > in an instruction", "<a><?pi a>b=\"?><c/></a>", "", 0, 1},
      {"an instruction not closed", "<a><?pi x=\"?\"></a>", "ends before it is whole", 0, 0},
  };
  for (const Case& c : cases) {
    // Every cut of the blocks: a markup, a quote or a reference across two.
    for (size_t block : {c.xml.size() + 1, size_t{1}, size_t{2}, size_t{3}, size_t{7}, size_t{64}}) {
      SCOPED_TRACE(std::string(c.name) + ", blocks of " + std::to_string(block));
      const Read r = ReadIn(c.xml, block);
      EXPECT_EQ(r.problem.substr(0, c.problem.size()), c.problem) << r.problem;
      // An expected "" matches the start of any text, so only this check shows that a whole part
      // brought no problem.
      EXPECT_EQ(r.problem.empty(), c.problem.empty()) << r.problem;
      if (c.problem.empty() || c.problem.starts_with("ends")) {
        EXPECT_EQ(r.rows, c.rows);
        EXPECT_EQ(r.cells, c.cells);
      }
    }
  }
}

}  // namespace
