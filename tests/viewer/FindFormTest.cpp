// The find dialog shows and keeps its text as typed, whatever character
// set the notes and the dialog are given.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "common/LanguageTable.h"
#include "platform/MessageBoxes.h"
#include "viewer/ViewerContext.h"
#include "viewer/find_form.h"

using namespace kex;

namespace {

TEST(FindForm, TextAsTyped) {
  struct Case {
    int activeCharset;
    std::string last;  // the text searched before, as kept
    QString typed;
  };
  const std::vector<Case> cases = {
      {204, "абв", QString::fromUtf8("Счёт")},
      {161, "α", QString::fromUtf8("Σύνολο")},
      {0, "àáâ", QString::fromUtf8("Café")},
      // Letters the active character set lacks are kept all the same.
      {0, "x", QString::fromUtf8("Счёт ΣΟΦΙΑ")},
      {238, "Łódź", QString::fromUtf8("€ 5")},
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
    EXPECT_EQ(dialog.Text1->text(), QString::fromStdString(c.last));
    dialog.Text1->setText(c.typed);
    EXPECT_TRUE(dialog.Text1_KeyPress(13));
    EXPECT_EQ(search.SearchText, c.typed.toStdString());
    EXPECT_EQ(flags.SearchRequested, 1);
  }
}

}  // namespace
