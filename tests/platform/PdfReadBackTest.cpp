// A PDF file takes the place of the user's only when, read back apart from
// the engine that wrote it, it is a whole document of the pages drawn.
#include "platform/PdfReadBack.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QPainter>
#include <cstdio>
#include <vector>

#include "platform/qt/PdfOutputFile.h"
#include "support/TestSupport.h"

using namespace kex;

namespace {

// `pages` pages drawn through a PdfOutputFile and put at `path`.
bool DrawPdf(const std::string& path, int pages, int64_t told, std::string* error = nullptr) {
  PdfOutputFile pdf(path, nullptr);
  {
    QPainter painter(&pdf.Writer());
    for (int page = 1; page <= pages; ++page) {
      if (page > 1) pdf.Writer().newPage();
      painter.fillRect(QRect(100 * page, 100, 500, 500), Qt::black);
    }
  }
  const bool placed = pdf.Prepare(told) && pdf.Place();
  if (error) *error = pdf.Error();
  return placed;
}

std::string Problem(const std::string& bytes, int64_t pages) {
  kextest::TempDir dir;
  kextest::WriteFile(dir / "f.pdf", bytes);
  const int fd = ::open((dir / "f.pdf").c_str(), O_RDONLY);
  std::string why = PdfPagesProblem(fd, static_cast<int64_t>(bytes.size()), pages);
  ::close(fd);
  return why;
}

}  // namespace

TEST(PdfReadBack, APdfIsPlacedOnlyWhenItHoldsEveryPageDrawn) {
  kextest::TempDir dir;
  const std::string path = dir / "out.pdf";
  kextest::WriteFile(path, "precious");
  std::string error;
  EXPECT_FALSE(DrawPdf(path, 3, 4, &error));
  EXPECT_EQ(error, path + ": read back, the PDF holds 3 pages of the 4 printed; it was left as it is");
  EXPECT_EQ(kextest::ReadFile(path), "precious");
  ASSERT_TRUE(DrawPdf(path, 3, 3, &error)) << error;
  EXPECT_EQ(kextest::RunCommand("pdfinfo '" + path + "' | grep '^Pages:' | tr -s ' '"), "Pages: 3\n");
}

// A long print's page tree lists every page in one object, far longer than
// the short objects around it: it is read to its end.
TEST(PdfReadBack, ALongPrintsPageTreeIsReadWhole) {
  const int pages = 20000;
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  auto object = [&](const std::string& body) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
  };
  object("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int page = 0; page < pages; ++page) kids += std::to_string(page + 3) + " 0 R ";
  object("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  for (int page = 0; page < pages; ++page) object("<< /Type /Page /Parent 2 0 R >>");
  const size_t table = pdf.size();
  pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t at : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(table) + "\n%%EOF\n";
  EXPECT_EQ(Problem(pdf, pages), "");
  EXPECT_EQ(Problem(pdf, pages + 1), "read back, the PDF holds 20000 pages of the 20001 printed");
}

// Whatever part of a finished document is lost or moved, it is not whole.
TEST(PdfReadBack, APdfCutShortOrWithAnObjectOutOfPlaceIsNotWhole) {
  kextest::TempDir dir;
  ASSERT_TRUE(DrawPdf(dir / "whole.pdf", 2, 2));
  const std::string whole = kextest::ReadFile(dir / "whole.pdf");
  ASSERT_EQ(Problem(whole, 2), "");
  const size_t table = whole.rfind("\nxref");
  ASSERT_NE(table, std::string::npos);
  std::string pages = whole;
  pages.replace(pages.find("/Count 2"), 8, "/Count 3");
  // A subsection's first entry and count, each as large as a number gets.
  std::string huge = whole;
  const size_t counted = table + 6, countEnd = huge.find('\n', counted);
  huge.replace(counted, countEnd - counted, "9223372036854775807 9223372036854775807");
  const struct {
    const char* what;
    std::string bytes;
    const char* said;
  } cases[] = {
      {"cut before its end", whole.substr(0, whole.size() - 40), "it ends before the document does"},
      {"cut before its table", whole.substr(0, table) + "\nstartxref\n" + std::to_string(table + 1) + "\n%%EOF\n",
       "its table of objects"},
      {"a line more before its objects", whole.substr(0, 9) + "%%\n" + whole.substr(9), "not where"},
      {"a page tree counting a page it lacks", pages, "its page tree counts 3 pages and holds 2"},
      {"no PDF at all", "precious", "it ends before the document does"},
      {"a subsection past every number", huge, "its table of objects is damaged"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string why = Problem(c.bytes, 2);
    EXPECT_EQ(why.rfind("read back, the PDF is not whole: ", 0), 0u) << why;
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
}
