// The find dialog shows and keeps its text in the code page of the active
// character set.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "common/LanguageTable.h"
#include "platform/MessageBoxes.h"
#include "viewer/ViewerContext.h"
#include "viewer/find_form.h"

using namespace kex;

namespace {

TEST(FindForm, TextInTheCodePageOfTheActiveCharacterSet) {
  struct Case {
    int activeCharset;
    std::string last;   // the text searched before, as kept
    QString shown;      // what the box shows of it
    QString typed;
    std::string kept;   // what the search is given
  };
  const std::vector<Case> cases = {
      {204, "\xE0\xE1\xE2", QString::fromUtf8("абв"), QString::fromUtf8("Счёт"), "\xD1\xF7\xB8\xF2"},
      {161, "\xE1", QString::fromUtf8("α"), QString::fromUtf8("Σύνολο"), "\xD3\xFD\xED\xEF\xEB\xEF"},
      {0, "\xE0\xE1\xE2", QString::fromUtf8("àáâ"), QString::fromUtf8("Café"), "Caf\xE9"},
      // A letter the code page lacks cannot be searched for as itself.
      {0, "x", "x", QString::fromUtf8("Счёт"), "????"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.activeCharset);
    LanguageTable language;
    language.ActiveCharset = c.activeCharset;
    SearchDialogState search;
    search.SearchText = c.last;
    ViewerFlags flags;
    ScriptedMessageBoxes boxes;
    find_form dialog(language, search, flags, boxes);
    dialog.Form_Load();
    EXPECT_EQ(dialog.Text1->text(), c.shown);
    dialog.Text1->setText(c.typed);
    EXPECT_TRUE(dialog.Text1_KeyPress(13));
    EXPECT_EQ(search.SearchText, c.kept);
    EXPECT_EQ(flags.SearchRequested, 1);
  }
}

}  // namespace
