#pragma once
// The printers installed on this machine, as the print dialog lists them.
#include <string>
#include <vector>

namespace kex {

class PrinterCatalog {
 public:
  virtual ~PrinterCatalog() = default;
  // Device names in the system's order.
  virtual std::vector<std::string> PrinterNames() const = 0;
  // The system's default printer; empty when there is none.
  virtual std::string DefaultPrinterName() const = 0;
};

// The printers CUPS knows, through Qt.
class QtPrinterCatalog : public PrinterCatalog {
 public:
  std::vector<std::string> PrinterNames() const override;
  std::string DefaultPrinterName() const override;
};

// A fixed list, for a machine where the printers are known beforehand.
class FixedPrinterCatalog : public PrinterCatalog {
 public:
  FixedPrinterCatalog(std::vector<std::string> names, std::string defaultName = {})
      : names_(std::move(names)), default_(std::move(defaultName)) {}
  std::vector<std::string> PrinterNames() const override { return names_; }
  std::string DefaultPrinterName() const override { return default_; }

 private:
  std::vector<std::string> names_;
  std::string default_;
};

}  // namespace kex
