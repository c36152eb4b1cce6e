#pragma once
// The marks the box of a refused save names as left out of the copy it
// offers, read back from its text to be compared with what the copy lost.
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "annot/AnnotationTable.h"

namespace kextest {

// A mark by kind and page, as the box names it: "check mark 2".
inline std::string KindAndPage(std::string_view kind, int32_t page) {
  const std::string name = kind == kex::kCheckKind        ? "check mark"
                           : kind == kex::kMarkerKind     ? "marker"
                           : kind == kex::kYellowNoteKind ? "yellow note"
                                                          : "text note";
  return name + " " + std::to_string(page);
}

// The marks after language entry 415 ("<415>" in the tests' numbered
// tables, else its text, given as `intro`), up to the question that ends
// the box.
inline std::multiset<std::string> NamedAsLeftOut(const std::string& asked, const std::string& intro = "<415>") {
  std::multiset<std::string> named;
  const size_t from = asked.find(intro + " ");
  if (from == std::string::npos) return named;
  const size_t start = from + intro.size() + 1;
  const size_t end = asked.find(".\r\r", start);
  const std::string list = asked.substr(start, end == std::string::npos ? std::string::npos : end - start);
  for (size_t at = 0; at <= list.size();) {
    size_t next = list.find("; the ", at);
    if (next == std::string::npos) next = list.size();
    const std::string item = list.substr(at, next - at);
    const size_t page = item.rfind(" on page ");
    std::string kind = item.substr(4, page == std::string::npos ? 0 : page - 4);
    if (const size_t quote = kind.find(" \""); quote != std::string::npos) kind.erase(quote);
    named.insert(kind + " " + (page == std::string::npos ? "?" : item.substr(page + 9)));
    at = next + 2;
  }
  return named;
}

}  // namespace kextest
