// The spreadsheet export as an Office Open XML workbook: the rows and cells
// of the HTML form, with number cells as numbers and the font of each cell
// when the export carries fonts.
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <cmath>
#include <map>

#include "common/Fields.h"
#include "common/TextFile.h"
#include "output/AtomicOutputFile.h"
#include "output/WorkbookReadBack.h"
#include "output/Exports.h"
#include "output/XlsxLibrary.h"
#include "platform/FileWrites.h"
#include "platform/qt/Encoding.h"

namespace kex {

namespace {

// Excel's limits: a string of a cell, a font size.
constexpr size_t kMaxCellBytes = 32767;
constexpr double kMaxFontSize = 409;

std::string CellText(const std::string& text, int codePage) {
  std::string utf8 = FromCodePage(text, codePage).toStdString();
  if (utf8.size() > kMaxCellBytes) {
    size_t cut = kMaxCellBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
    utf8.resize(cut);
  }
  return utf8;
}

// The number a number cell holds; nothing when its number form is none a
// spreadsheet reads (an empty one, "00000" of a NUM cell, "-12-3").
std::optional<double> CellNumber(const SpreadsheetCell& cell) {
  if (!cell.Number || cell.Value.empty() || cell.Value == kNoNumber) return std::nullopt;
  double value = 0;
  const char* end = cell.Value.data() + cell.Value.size();
  const auto [at, error] = std::from_chars(cell.Value.data(), end, value);
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<lxw_color_t> RgbOf(const std::string& colour) {
  if (colour.size() != 7 || colour[0] != '#') return std::nullopt;
  unsigned value = 0;
  const auto [at, error] = std::from_chars(colour.data() + 1, colour.data() + 7, value, 16);
  if (error != std::errc() || at != colour.data() + 7) return std::nullopt;
  return value;
}

// One format for each look a cell can have, made once per workbook.
class Formats {
 public:
  Formats(const XlsxLibrary& x, lxw_workbook* book) : x_(x), book_(book) {}

  lxw_format* For(const SpreadsheetCell& cell) {
    if (!cell.Typed && !cell.Font) return nullptr;
    // Rows repeat the formats of the rows before: those used last are
    // found without making their key.
    for (const Recent& r : recent_)
      if (r.format && r.typed == cell.Typed && (!cell.Typed || r.number == cell.Number) && SameFont(r.font, cell.Font))
        return r.format;
    lxw_format* format = Make(cell);
    recent_[nextRecent_++ % recent_.size()] = {cell.Typed, cell.Number, cell.Font, format};
    return format;
  }

 private:
  struct Recent {
    bool typed = false, number = false;
    std::optional<CellFont> font;
    lxw_format* format = nullptr;
  };
  static bool SameFont(const std::optional<CellFont>& a, const std::optional<CellFont>& b) {
    if (!a || !b) return !a && !b;
    return a->Name == b->Name && a->Size == b->Size && a->Colour == b->Colour && a->Bold == b->Bold &&
           a->Underline == b->Underline && a->Italic == b->Italic;
  }

  lxw_format* Make(const SpreadsheetCell& cell) {
    std::string key = cell.Typed ? (cell.Number ? "N" : "T") : "-";
    if (cell.Font) {
      const CellFont& f = *cell.Font;
      key += "|" + f.Name + "|" + std::to_string(f.Size) + "|" + f.Colour + "|" + std::to_string(f.Bold) +
             std::to_string(f.Underline) + std::to_string(f.Italic);
    }
    auto it = formats_.find(key);
    if (it != formats_.end()) return it->second;
    lxw_format* format = x_.workbook_add_format(book_);
    if (cell.Typed && cell.Number) x_.format_set_align(format, LXW_ALIGN_RIGHT);
    if (cell.Typed && !cell.Number) {
      x_.format_set_align(format, LXW_ALIGN_LEFT);
      x_.format_set_num_format(format, "@");
    }
    if (cell.Font) {
      const CellFont& f = *cell.Font;
      if (!TrimBlanks(f.Name).empty()) x_.format_set_font_name(format, CellText(f.Name, kWesternCodePage).c_str());
      if (f.Size >= 1 && f.Size <= kMaxFontSize) x_.format_set_font_size(format, f.Size);
      if (std::optional<lxw_color_t> rgb = RgbOf(f.Colour)) x_.format_set_font_color(format, *rgb);
      if (f.Bold) x_.format_set_bold(format);
      if (f.Underline) x_.format_set_underline(format, LXW_UNDERLINE_SINGLE);
      if (f.Italic) x_.format_set_italic(format);
    }
    formats_.emplace(key, format);
    return format;
  }

  const XlsxLibrary& x_;
  lxw_workbook* book_;
  std::map<std::string, lxw_format*> formats_;
  std::array<Recent, 8> recent_;
  size_t nextRecent_ = 0;
};

}  // namespace

OutputStatus WriteSpreadsheetWorkbook(OutputContext& ctx, OutputState& state, const std::string& target,
                                      bool withFontFormat) {
  std::string why;
  const XlsxLibrary* x = Xlsx(&why);
  if (!x) {
    ShowOutputError(ctx, outtext::kCannotCreate, target + ": " + why);
    return OutputStatus::Failed;
  }
  // Refused before the rows are read, as the other exports are.
  AtomicOutputFile out(target, ctx.Sources());
  if (!ExportFileOpened(ctx, out)) return OutputStatus::Failed;
  // The library wants a name to write to: a file of our own work folder,
  // whose finished bytes then take the target's place.
  ScratchFile workbook(ctx.Dirs.WorkFolder, "export.xlsx");
  if (!workbook.Made()) {
    ShowOutputError(ctx, outtext::kCannotCreate, workbook.Error());
    return OutputStatus::Failed;
  }

  // Rows go to disk as they come, so a huge report needs little memory.
  std::string tmpdir = ctx.Dirs.WorkFolder;
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  options.tmpdir = tmpdir.data();
  options.use_zip64 = LXW_TRUE;
  // The library writes with writes of its own, from here to its close.
  FileSizeSignalHeld held;
  lxw_workbook* book = x->workbook_new_opt(workbook.Path().c_str(), &options);
  if (!book) {
    ShowOutputError(ctx, outtext::kCannotCreate, target);
    return OutputStatus::Failed;
  }
  Formats formats(*x, book);
  lxw_worksheet* sheet = x->workbook_add_worksheet(book, nullptr);
  // What went into each sheet, to compare with the workbook read back.
  std::vector<SheetCounts> written(1);
  lxw_row_t row = 0;
  lxw_error failure = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  const bool finished = ForEachSpreadsheetRow(
      ctx, state, withFontFormat, [&](const std::string&, const std::vector<SpreadsheetCell>& cells) {
        if (failure != LXW_NO_ERROR) return;
        // A sheet holds a million rows; the rows go on on the next one.
        if (row >= LXW_ROW_MAX) {
          sheet = x->workbook_add_worksheet(book, nullptr);
          if (!sheet) {
            failure = LXW_ERROR_MEMORY_MALLOC_FAILED;
            return;
          }
          written.emplace_back();
          row = 0;
        }
        lxw_col_t col = 0;
        int64_t cellsInRow = 0;
        for (const SpreadsheetCell& cell : cells) {
          if (col >= LXW_COL_MAX) break;
          lxw_format* format = formats.For(cell);
          lxw_error error = LXW_NO_ERROR;
          if (std::optional<double> number = CellNumber(cell)) {
            error = x->worksheet_write_number(sheet, row, col, *number, format);
            ++cellsInRow;
          } else if (!cell.Shown.empty()) {
            const std::string text = CellText(cell.Shown, cell.CodePage);
            error = x->worksheet_write_string(sheet, row, col, text.c_str(), format);
            // An empty text is a blank cell, which the library keeps only with a format.
            if (!text.empty() || format) ++cellsInRow;
          }
          if (error != LXW_NO_ERROR) {
            failure = error;
            return;
          }
          ++col;
        }
        written.back().Cells += cellsInRow;
        if (cellsInRow > 0) ++written.back().Rows;
        ++row;
      });
  if (!finished) {
    x->workbook_free(book);
    return OutputStatus::Cancelled;
  }
  // The library names a failed write without its cause: the system's is
  // what it left in errno.
  errno = 0;
  const lxw_error closed = x->workbook_close(book);
  const int cause = errno;
  if (failure == LXW_NO_ERROR) failure = closed;
  if (failure != LXW_NO_ERROR) {
    std::string why = target + ": " + x->strerror(failure);
    if (closed != LXW_NO_ERROR && cause != 0) why += " (" + std::string(std::strerror(cause)) + ")";
    ShowOutputError(ctx, outtext::kCannotCreate, why);
    return OutputStatus::Failed;
  }
  // The library does not see every write of its own fail: the workbook
  // takes the target's place only once read back whole, row for row.
  out.CheckContent([written](int fd, int64_t) { return WorkbookProblem(fd, written); });
  out.WriteContentOf(workbook.Path());
  return CommitExportFile(ctx, out);
}

}  // namespace kex
