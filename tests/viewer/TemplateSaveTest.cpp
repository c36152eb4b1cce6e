/*
 * Saves a small template over itself with a lookup standing in for the report's columns, then
 * compares the whole file, so that a change to any other line would show as well.
 */
#include "viewer/TemplateSave.h"

#include <gtest/gtest.h>

#include <map>

#include "support/TestSupport.h"

using namespace kex;

TEST(TemplateSave, ColumnLinesTakeTheirCurrentValuesAndEverythingElseStays) {
  kextest::TempDir dir;
  const std::string file = dir / "sales.ktp";
  kextest::WriteFile(file,
                     "REPORT_TITLE=Sales\r\n"
                     "$COL1=100\r\n"
                     "   $col2 = 300 \n"
                     "$UNKNOWN=7\r\n"
                     "{$COL1}text with $COL1 inside\r\n"
                     "\r\n"
                     "last");
  // Names as the report keeps them: upper-cased, up to the "=".
  const std::map<std::string, std::string> values{{"$COL1", "1450"}, {"$COL2 ", "2900"}};
  // An empty optional means the name is not known, which is different from a known column with an
  // empty value.
  ColumnValueLookup lookup = [&](const std::string& name) -> std::optional<std::string> {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
  std::string error;
  ASSERT_TRUE(SaveTemplateInPlace(file, lookup, &error)) << error;
  // The second column loses its leading blanks and the old value, keeps its own spelling and the
  // blank before "=", and its bare \n becomes \r\n. The last line gains a line end.
  EXPECT_EQ(kextest::ReadFile(file),
            "REPORT_TITLE=Sales\r\n"
            "$COL1=1450\r\n"
            "$col2 =2900\r\n"
            "$UNKNOWN=7\r\n"  // not known: kept rather than emptied
            "{$COL1}text with $COL1 inside\r\n"
            "\r\n"
            "last\r\n");
  // Nothing but the template is left in the folder.
  EXPECT_FALSE(kextest::Exists(file + ".$$$"));

  // A failed save must give a reason and must not create the template it could not find.
  EXPECT_FALSE(SaveTemplateInPlace(dir / "missing.ktp", lookup, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(kextest::Exists(dir / "missing.ktp"));
}
