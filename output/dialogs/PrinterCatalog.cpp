/*
 * Asks Qt for the installed printers and the default one on each call, keeping no list, and
 * converts the names to Cp1252.
 */
#include "output/dialogs/PrinterCatalog.h"

#include <QPrinterInfo>

#include "platform/qt/Encoding.h"

namespace kex {

std::vector<std::string> QtPrinterCatalog::PrinterNames() const {
  std::vector<std::string> names;
  for (const QString& name : QPrinterInfo::availablePrinterNames()) names.push_back(ToCp1252(name));
  return names;
}

std::string QtPrinterCatalog::DefaultPrinterName() const {
  return ToCp1252(QPrinterInfo::defaultPrinterName());
}

}  // namespace kex
