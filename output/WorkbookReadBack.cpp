#include "output/WorkbookReadBack.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <QXmlStreamReader>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/net/ZipArchive.h"

namespace kex {
namespace {

constexpr const char* kWorkbookPart = "xl/workbook.xml";
const char* const kRequiredParts[] = {"[Content_Types].xml", "_rels/.rels", kWorkbookPart,
                                      "xl/_rels/workbook.xml.rels"};

bool IsXmlPart(const std::string& name) {
  auto endsWith = [&](const std::string& ending) {
    return name.size() >= ending.size() && name.compare(name.size() - ending.size(), ending.size(), ending) == 0;
  };
  return endsWith(".xml") || endsWith(".rels");
}

// The worksheet part of sheet `n` (from 1), as the library names it.
std::string SheetPart(size_t n) { return "xl/worksheets/sheet" + std::to_string(n) + ".xml"; }

// One XML part read to its end; how many of each element it holds, and
// its length in `bytes`.
std::string ParsePart(ZipArchive& zip, int64_t index, const std::string& name, std::map<std::string, int64_t>& counts,
                      int64_t& bytes) {
  QXmlStreamReader xml;
  std::string why;
  auto drain = [&] {
    while (!xml.atEnd()) {
      if (xml.readNext() == QXmlStreamReader::StartElement) ++counts[xml.name().toString().toStdString()];
    }
  };
  const bool read = zip.ReadEntry(
      index,
      [&](std::string_view block) {
        bytes += static_cast<int64_t>(block.size());
        xml.addData(QByteArray(block.data(), static_cast<qsizetype>(block.size())));
        drain();
        return xml.error() == QXmlStreamReader::NoError ||
               xml.error() == QXmlStreamReader::PrematureEndOfDocumentError;
      },
      &why);
  if (!read && !why.empty()) return why;
  if (xml.error() == QXmlStreamReader::PrematureEndOfDocumentError || (read && !xml.hasError() && !xml.isEndDocument()))
    return "its part " + name + " ends before it is whole";
  if (xml.hasError())
    return "its part " + name + " is not well-formed at line " + std::to_string(xml.lineNumber()) + ": " +
           xml.errorString().toStdString();
  return {};
}

std::string Counted(int64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Whether a file `bytes` long is one the file-size limit cut: the writer
// took what it could, to the limit's last byte, and no more.
bool CutBySizeLimit(int64_t bytes) {
  struct rlimit limit;
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
         static_cast<uint64_t>(bytes) == static_cast<uint64_t>(limit.rlim_cur);
}

std::string ProblemOf(int fd, const std::vector<SheetCounts>& sheets, bool& cut) {
  ZipArchive zip;
  std::string why;
  if (!zip.OpenDescriptor(fd, "the workbook", &why)) return "read back, " + why;
  for (const char* part : kRequiredParts)
    if (zip.FindEntry(part) < 0) return "read back, the workbook has no part " + std::string(part);
  for (size_t n = 1; n <= sheets.size(); ++n)
    if (zip.FindEntry(SheetPart(n)) < 0) return "read back, the workbook has no part " + SheetPart(n);
  std::map<std::string, std::map<std::string, int64_t>> parts;
  for (int64_t i = 0; i < zip.EntryCount(); ++i) {
    const std::string name = zip.EntryName(i);
    // Every entry read to its end, so its checksum is checked.
    int64_t bytes = 0;
    if (IsXmlPart(name)) why = ParsePart(zip, i, name, parts[name], bytes);
    else if (!zip.ReadEntry(i, [](std::string_view) { return true; }, &why) && why.empty()) why = name;
    cut = cut || CutBySizeLimit(bytes);
    if (!why.empty()) return "read back, the workbook is damaged: " + why;
  }
  if (const int64_t listed = parts[kWorkbookPart]["sheet"]; listed != static_cast<int64_t>(sheets.size()))
    return "read back, the workbook lists " + Counted(listed, "sheet", "sheets") + " of the " +
           std::to_string(sheets.size()) + " written";
  for (size_t n = 1; n <= sheets.size(); ++n) {
    std::map<std::string, int64_t>& sheet = parts[SheetPart(n)];
    const SheetCounts& written = sheets[n - 1];
    if (sheet["row"] != written.Rows || sheet["c"] != written.Cells)
      return "read back, sheet " + std::to_string(n) + " holds " + Counted(sheet["row"], "row", "rows") + " and " +
             Counted(sheet["c"], "cell", "cells") + " of the " + Counted(written.Rows, "row", "rows") + " and " +
             Counted(written.Cells, "cell", "cells") + " written";
  }
  return {};
}

}  // namespace

std::string WorkbookProblem(int fd, const std::vector<SheetCounts>& sheets) {
  bool cut = false;
  std::string why = ProblemOf(fd, sheets, cut);
  struct stat st;
  // The library's own files and the workbook it made of them meet the
  // file-size limit as any other file: said as the other writers say it.
  if (!why.empty() && (cut || (::fstat(fd, &st) == 0 && CutBySizeLimit(st.st_size))))
    return "cannot be written (" + std::string(std::strerror(EFBIG)) + ")";
  return why;
}

}  // namespace kex
