#include "output/WorkbookReadBack.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <map>

#include "output/XmlPartReader.h"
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

// The elements the read-back counts, in XmlPartReader's order.
enum Element { kSheet, kRow, kCell };

// One XML part read to its end; how many sheets, rows and cells it holds,
// and its length in `bytes`.
std::string ParsePart(ZipArchive& zip, int64_t index, const std::string& name, std::array<int64_t, 3>& counts,
                      int64_t& bytes) {
  XmlPartReader xml({"sheet", "row", "c"});
  std::string why;
  const bool read = zip.ReadEntry(
      index,
      [&](std::string_view block) {
        bytes += static_cast<int64_t>(block.size());
        return xml.Add(block);
      },
      &why);
  if (!read && !why.empty()) return why;
  if (const std::string problem = xml.Finish(); !problem.empty()) return "its part " + name + " " + problem;
  for (size_t i = 0; i < counts.size(); ++i) counts[i] = xml.Count(i);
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
  std::map<std::string, std::array<int64_t, 3>> parts;
  for (int64_t i = 0; i < zip.EntryCount(); ++i) {
    const std::string name = zip.EntryName(i);
    // Every entry read to its end, so its checksum is checked.
    int64_t bytes = 0;
    if (IsXmlPart(name)) why = ParsePart(zip, i, name, parts[name], bytes);
    else if (!zip.ReadEntry(i, [](std::string_view) { return true; }, &why) && why.empty()) why = name;
    cut = cut || CutBySizeLimit(bytes);
    if (!why.empty()) return "read back, the workbook is damaged: " + why;
  }
  if (const int64_t listed = parts[kWorkbookPart][kSheet]; listed != static_cast<int64_t>(sheets.size()))
    return "read back, the workbook lists " + Counted(listed, "sheet", "sheets") + " of the " +
           std::to_string(sheets.size()) + " written";
  for (size_t n = 1; n <= sheets.size(); ++n) {
    const std::array<int64_t, 3>& sheet = parts[SheetPart(n)];
    const SheetCounts& written = sheets[n - 1];
    if (sheet[kRow] != written.Rows || sheet[kCell] != written.Cells)
      return "read back, sheet " + std::to_string(n) + " holds " + Counted(sheet[kRow], "row", "rows") + " and " +
             Counted(sheet[kCell], "cell", "cells") + " of the " + Counted(written.Rows, "row", "rows") + " and " +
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
