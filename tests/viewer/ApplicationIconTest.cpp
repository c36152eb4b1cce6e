#include <gtest/gtest.h>

#include <QIcon>

#include "viewer/ApplicationIcon.h"

// Without an installed theme the window still has kex's own icon in the
// sizes a panel, a task switcher and a dock ask for.
TEST(ApplicationIcon, ComesFromTheProgramFolderInEverySize) {
  QIcon::setThemeName(QString());
  const QIcon icon = kex::ApplicationIcon(KEX_PROGRAM_DIR);
  ASSERT_FALSE(icon.isNull());
  const QList<QSize> sizes = icon.availableSizes();
  for (int size : {16, 32, 48, 256}) EXPECT_TRUE(sizes.contains(QSize(size, size))) << size;
}
