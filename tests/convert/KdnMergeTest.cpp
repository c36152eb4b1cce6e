#include <gtest/gtest.h>

#include "convert/ConvertFixture.h"
#include "convert/KdnMerge.h"
#include "net/LoopbackServer.h"

using namespace kex;
using kextest::ConvertFixture;
using kextest::Lines;

namespace {

struct Merged {
  bool ok;
  std::string output, error, templateUsed;
};

Merged Merge(ConvertFixture& f, const std::string& data, bool refresh = true) {
  std::string file = f.Write("d.kdn", data);
  Merged m;
  m.ok = MergeVariablesIntoTemplate(file, f.dir / "out.kex", {f.dir / "d.kdn", refresh}, f.ctx, m.templateUsed,
                                    m.error);
  m.output = kextest::Exists(f.dir / "out.kex") ? f.Read("out.kex") : "(none)";
  return m;
}

const std::string kInvoice =
    Lines({"REPORT_TITLE=Invoice @NO", "[HEADER]", "[DATA]   ", "Total: @TOTAL.", "Name=@Name", "Unknown @NOPE here",
           "Ends with @total"});
const std::string kValues = Lines({"TEMPLATE = x", "template=inv.kex=junk", "  @Total=42", "@NO = 7", "@Name==x=",
                                   "ignored line", "DOIT", "@LATE=no"});

}  // namespace

TEST(KdnMerge, PlaceholdersTakeTheirValues) {
  ConvertFixture f;
  f.Write("inv.kex", kInvoice);
  f.ctx.State.KdnPrinter = "Office";
  Merged m = Merge(f, kValues);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.output, Lines({"PRINTER=Office", "REPORT_TITLE=Invoice  7 ", "[HEADER] ", "[DATA] ", "Total: 42. ",
                             "Name==x= ", "Unknown @NOPE here ", "Ends with 42 "}));
  EXPECT_EQ(m.templateUsed, f.dir / "inv.kex");
  EXPECT_EQ(f.ui.saveEnabled, 1);  // "TEMPLATE =" is no TEMPLATE line
  // A template naming its own printer keeps it; so does the control, without one.
  f.Write("inv.kex", "PRINTER=Mine\r\n" + kInvoice);
  EXPECT_EQ(Merge(f, kValues).output.rfind("PRINTER=Mine \r\nREPORT_TITLE", 0), 0u);
  f.Write("inv.kex", kInvoice);
  f.ctx.Host = ConversionHost::Control;
  EXPECT_EQ(Merge(f, kValues).output.rfind("REPORT_TITLE", 0), 0u);
}

TEST(KdnMerge, FillingOneLine) {
  NamedValues values;
  values.Set("@TOTAL", "42");
  values.Set("@A", "@B.");
  values.Set("@B", "x");
  values.Set("@SELF", "@SELF");
  values.Set("@GROW", "@GROW@GROW");
  values.Set("@total", "43");  // the same name again replaces the value
  values.Set("@C", "B");
  struct Case {
    std::string line, expected;
  } cases[] = {
      {"@TOTAL.", "43. "},
      {"(@Total)   ", "(43) "},
      {"@A", "@B. "},  // a placeholder a value puts first stays
      {"see @A", "see x. "},
      {"@unknown @B", "@unknown x "},
      {"mail@B;", "mailx; "},
      {"y @SELF", "y @SELF "},
      {std::string(997, '.') + "@B", std::string(997, '.') + "x "},
      {std::string(998, '.') + "@B", std::string(998, '.') + "@B "},
      {".@@C", ".x "},  // a value completes the name it follows
      {"@B.@@C;@A", "x.x;x. "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 40));
    EXPECT_EQ(FillPlaceholders(c.line, values), c.expected);
  }
  // Values that feed themselves end after a bounded number of replacements.
  std::string grown = FillPlaceholders("z @GROW", values);
  EXPECT_LE(grown.size(), kMaxMergedLineLength);
  EXPECT_NE(grown.find("@GROW"), std::string::npos);
  // Lines of many at-signs, fed by a value that names itself again, end in
  // about as many steps as they have characters, not their square.
  NamedValues hostile;
  hostile.Set("@N", "=x@N=m" + std::string(120, 'd'));
  hostile.Set("@" + std::string(900, 'a'), "v");
  for (const std::string& line : {std::string(999, '@') + "=", "@N=" + std::string(990, '@'), std::string(998, 'a') + "@N"}) {
    std::string filled = FillPlaceholders(line, hostile);
    EXPECT_LE(filled.size(), kMaxMergedLineLength);
  }
  // Each "=x" pushes the name two places on, until it leaves the first 1000.
  EXPECT_EQ(FillPlaceholders("@N=", hostile).size(), 4 + 499 * 124u);
  // At most kMaxNamedValues names are kept.
  NamedValues many;
  for (int i = 0; i <= kMaxNamedValues; ++i) many.Set("@V" + std::to_string(i), "v");
  EXPECT_EQ(many.Count(), static_cast<size_t>(kMaxNamedValues));
  EXPECT_EQ(many.Find("@V1500"), nullptr);
}

TEST(KdnMerge, TemplatesAndTheirFaults) {
  ConvertFixture f;
  std::string old = f.Write("out.kex", "old");
  f.Write("inv.kex", kInvoice);
  f.Write("long.kex", "[HEADER]\r\n[DATA]\r\n@A " + std::string(kMaxTextLineBytes, 'l') + "\r\n");
  struct Case {
    const char* what;
    std::string data;
    std::string box;
    bool errorText;
  } cases[] = {
      {"no TEMPLATE line", "@A=1\r\nDOIT\r\n", "", true},
      {"DOIT before TEMPLATE", "DOIT\r\nTEMPLATE=inv.kex\r\n", "", true},
      {"template not found", "TEMPLATE=missing.kex\r\n", std::string(kKdnNotFoundTitle) + "|<4>: missing.kex: No such file or directory", false},
      // A line longer than a line is read is not cut: its value would be lost.
      {"a data line too long", "TEMPLATE=inv.kex\r\n@A=" + std::string(kMaxTextLineBytes, 'a') + "\r\nDOIT\r\n", "", true},
      {"a template line too long", "TEMPLATE=long.kex\r\n@A=1\r\n", "", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f.boxes.shown.clear();
    Merged m = Merge(f, c.data);
    EXPECT_FALSE(m.ok);
    EXPECT_EQ(m.output, "old");
    EXPECT_EQ(f.Boxes(), c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
    EXPECT_EQ(!m.error.empty(), c.errorText);
  }
  // Values after DOIT are not read: the placeholders stay.
  Merged m = Merge(f, "TEMPLATE=inv.kex\r\nDOIT\r\n@TOTAL=1\r\n");
  ASSERT_TRUE(m.ok);
  EXPECT_NE(m.output.find("Total: @TOTAL. "), std::string::npos);
  // An empty template gives an empty report.
  f.Write("empty.kex", "");
  m = Merge(f, "TEMPLATE=empty.kex\r\n");
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.output, "");
  // A table named by the template converts a copy of it.
  kextest::WriteFile(f.folders.DataFolder + "/dos.cnv", "130=233\r\n");
  f.Write("conv.kex", "DATACONVERSION=dos\r\nCaf\x82 @V\r\n");
  m = Merge(f, "TEMPLATE=conv.kex\r\n@V=ok\r\n");
  EXPECT_EQ(m.output, Lines({"DATACONVERSION=dos ", "Caf\xe9 ok "}));
  EXPECT_EQ(f.Read("conv.kex"), "DATACONVERSION=dos\r\nCaf\x82 @V\r\n");
}

TEST(KdnMerge, WebTemplatesAreKeptByAddress) {
  ConvertFixture f;
  kextest::TempDir site;
  kextest::WriteFile(site / "inv.kex", "web @V\r\n");
  kextest::LoopbackServer server("http", site.path());
  ASSERT_GT(server.port(), 0);
  const std::string data = "TEMPLATE=" + server.url("/inv.kex") + "\r\n@V=1\r\n";
  Merged m = Merge(f, data);
  ASSERT_TRUE(m.ok) << m.error;
  EXPECT_EQ(m.output, "web 1 \r\n");
  EXPECT_EQ(m.templateUsed, server.url("/inv.kex"));  // saving it again is refused
  kextest::WriteFile(site / "inv.kex", "new @V\r\n");
  EXPECT_EQ(Merge(f, data, false).output, "web 1 \r\n");
  EXPECT_EQ(Merge(f, data, true).output, "new 1 \r\n");
}
