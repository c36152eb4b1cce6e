#include "control/PaperSelection.h"

#include <QSizeF>
#include <algorithm>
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
  const QPageSize::PageSizeId id = QPageSize::id(static_cast<int>(code));
  if (id != QPageSize::Custom) return QPageSize(id);
  return PageSizeOfReport(row->width, row->length);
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
