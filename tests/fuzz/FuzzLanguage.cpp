// The language file: enciphered lines read into the table of texts.
#include <cstdint>
#include <string>

#include "common/LanguageTable.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string folder = kexfuzz::TheScratch() / "program";
  // The comma expression makes the folder once per process; later inputs only write the file
  // again.
  static const bool made = (kexfuzz::MakeFolder(folder), true);
  (void)made;
  kexfuzz::WriteFile(folder + "/" + kex::kLanguageFileName,
                     std::string_view(reinterpret_cast<const char*>(data), size));
  // Each language gets a new table, so the second load cannot lean on texts from the first.
  for (const char* language : {"E", "B"}) {
    kex::LanguageTable table;
    table.ActiveLanguage = language;
    std::string error;
    kex::LoadLanguageFile(folder, table, &error);
    // Starts below zero and includes kLanguageEntries itself, to try numbers at the table's edges.
    for (int n = -1; n <= kex::kLanguageEntries; ++n) (void)table(n).size();
  }
  return 0;
}
