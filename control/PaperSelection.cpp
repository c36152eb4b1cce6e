#include "control/PaperSelection.h"

#include <QSizeF>
#include <algorithm>
#include <cmath>
#include <QString>

#include "common/Numbers.h"
#include "common/PaperTable.h"
#include "common/TextFile.h"
#include "control/ControlPrinter.h"

namespace kex {
namespace {
constexpr double kTwipsPerPoint = 20;
}

void LookUpPaperCode(const std::string& paper, int32_t& paperCode) {
  std::string key;
  for (char c : TrimBlanks(paper))
    if (c != ' ') key += c;
  key = Upper(key);
  // The shared table also reads "B5" and cuts at a comma; here the whole
  // text has to be one of the names.
  if (key.empty() || key == "B5" || key.find(',') != std::string::npos) return;
  if (auto p = LookUpPaper(key)) paperCode = p->code;
}

QPageSize PageSizeOfReport(double widthTwips, double lengthTwips) {
  return QPageSize(QSizeF(std::min(widthTwips, lengthTwips) / kTwipsPerPoint,
                          std::max(widthTwips, lengthTwips) / kTwipsPerPoint),
                   QPageSize::Point, QString(), QPageSize::ExactMatch);
}

std::optional<QPageSize> PageSizeOfCode(int32_t code) {
  auto row = LookUpPaper(std::to_string(code));
  if (!row) return std::nullopt;
  const QPageSize own = PageSizeOfReport(row->width, row->length);
  // The standard size of the code, where it is the paper's own: some codes
  // stand for another size of the same name there.
  const QPageSize::PageSizeId id = QPageSize::id(static_cast<int>(code));
  if (id == QPageSize::Custom) return own;
  const QSizeF standard = QPageSize(id).size(QPageSize::Point), wanted = own.size(QPageSize::Point);
  const bool same = std::abs(std::min(standard.width(), standard.height()) - wanted.width()) <= 1 &&
                    std::abs(std::max(standard.width(), standard.height()) - wanted.height()) <= 1;
  return same ? QPageSize(id) : own;
}

void SetPrinterPaper(ControlPrinter& printer, const std::string& paperCode, int orientation, double zoom,
                     double leftMargin) {
  if (!printer.CanPrint()) return;
  const auto code = Whole32FromText(paperCode);
  if (code) {
    if (auto size = PageSizeOfCode(*code)) printer.Paper = *size;
  }
  printer.Orientation = orientation == 2 ? 2 : 1;
  printer.Zoom = zoom;
  printer.ScaleLeft = leftMargin;
}

}  // namespace kex
