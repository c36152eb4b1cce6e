/*
 * Checks ReadSettingValue, which finds the value of one key in a text file of KEY=value lines.
 * Each test writes its files into a TempDir and reads them back. An empty string means the file
 * was read but gave no value, while std::nullopt means it could not be read.
 */
#include <gtest/gtest.h>

#include "common/Settings.h"
#include "support/TestSupport.h"

using namespace kex;
using kextest::TempDir;
using kextest::WriteFile;

TEST(ReadSettingValue, LineRules) {
  // The key ends at the first "=". Further "=" signs right after it are dropped, but later ones
  // belong to the value, so "KEY=a=b" gives "a=b". A lone "\r" ends a line too.
  struct Case {
    const char* content;
    const char* key;
    const char* expected;
  } cases[] = {
      {"KEY=abc\r\n", "KEY", "abc"},
      {"key=abc", "KEY", "abc"},                       // no line end, any case
      {"   Key=Mixed Case  \n", "kEy", "Mixed Case"},  // leading blanks go, value case kept
      {"KEY==abc\n", "KEY", "abc"},
      {"KEY=a=b\n", "KEY", "a=b"},
      {"KEY= MS Sans Serif \n", "KEY", "MS Sans Serif"},
      {"KEY = abc\n", "KEY", ""},                      // blank before "=" belongs to the key
      {"\tKEY=abc\n", "KEY", ""},                      // a tab is no blank
      {"#KEY=abc\n", "KEY", ""},
      {"   #KEY=abc\nKEY=def\n", "KEY", "def"},
      {"KEY=\nKEY=late\n", "KEY", ""},                 // the first matching line decides
      {"KEY=first\rKEY=second\r", "KEY", "first"},
      {"\n\n\n", "KEY", ""},
      {"OTHER=1\nKEY=2\n", "key", "2"},
      {"=x\n", "", "x"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    WriteFile(dir / "s.ini", c.content);
    EXPECT_EQ(ReadSettingValue(dir / "s.ini", c.key), c.expected) << c.content;
  }
}

TEST(ReadSettingValue, OnlyTheFirst200LinesAreRead) {
  TempDir dir;
  std::string at200, at201;
  for (int i = 1; i < 200; ++i) at200 += "# filler\n";
  at201 = at200 + "\n";
  WriteFile(dir / "a.ini", at200 + "KEY=found\n");
  WriteFile(dir / "b.ini", at201 + "KEY=lost\n");
  EXPECT_EQ(ReadSettingValue(dir / "a.ini", "KEY"), "found");
  EXPECT_EQ(ReadSettingValue(dir / "b.ini", "KEY"), "");
}

TEST(ReadSettingValue, FailuresAreToldApartFromEmptyValues) {
  TempDir dir;
  WriteFile(dir / "empty.ini", "");
  EXPECT_EQ(ReadSettingValue(dir / "empty.ini", "KEY"), "");
  EXPECT_EQ(ReadSettingValue(dir / "missing.ini", "KEY"), std::nullopt);
  EXPECT_EQ(ReadSettingValue(dir.path(), "KEY"), std::nullopt);  // a folder
  WriteFile(dir / "locked.ini", "KEY=1\n");
  ::chmod((dir / "locked.ini").c_str(), 0);
  // Root can read a file whatever its mode, so the refusal shows only for other users.
  if (::geteuid() != 0) {
    EXPECT_EQ(ReadSettingValue(dir / "locked.ini", "KEY"), std::nullopt);
  }
}

TEST(ReadSettingValue, BadBytesAndHugeLinesNeitherCrashNorHang) {
  TempDir dir;
  std::string binary;
  // The odd factor makes every byte value turn up once in 256 steps, line ends and zero bytes
  // included. That puts about 390 line feeds before KEY=x, past the 200 lines read, so only a
  // successful read is expected.
  for (int i = 0; i < 100000; ++i) binary += static_cast<char>((i * 7919) & 0xFF);
  WriteFile(dir / "bin.ini", binary + "\nKEY=x\n");
  EXPECT_TRUE(ReadSettingValue(dir / "bin.ini", "KEY").has_value());
  WriteFile(dir / "long.ini", std::string(10 * 1024 * 1024, 'A') + "\nKEY=after\n");
  EXPECT_EQ(ReadSettingValue(dir / "long.ini", "KEY"), "after");
}

TEST(ReadSettingValue, FindsTheFileInAnyLetterCase) {
  TempDir dir;
  WriteFile(dir / "kex.ini", "ZOOM=150\n");
  EXPECT_EQ(ReadSettingValue(dir / "KEX.INI", "ZOOM"), "150");
}
