/*
 * Helpers for taking included files into a report: one disarms nested include lines, one judges a
 * file by its first bytes, one words the size refusal.
 */
#include "document/Includes.h"

#include <cstring>

#include "common/LanguageTable.h"
#include "common/TextFile.h"
#include "document/PackContainer.h"
#include "document/PackFile.h"

namespace kex {

namespace {
// As much of a file as tells text from a binary file in practice.
constexpr size_t kTextProbeBytes = 8000;
}  // namespace

std::string AsIncludedText(std::string_view line, char open) {
  std::string text(line);
  // "  {COPY=a}" becomes "  {;COPY=a}", which IsIncludeLine rejects; its match guarantees a
  // non-blank, so the position is valid.
  if (IsIncludeLine(line, open)) text.insert(text.find_first_not_of(' ') + 1, 1, ';');
  return text;
}

bool HoldsReportText(const LineReader& file) {
  const std::string head = file.Head(kTextProbeBytes);
  if (head.find('\0') != std::string::npos) return false;
  // The size test keeps memcmp inside a head shorter than the signature.
  if (head.size() >= sizeof kPackSignature && std::memcmp(head.data(), kPackSignature, sizeof kPackSignature) == 0)
    return false;
  // Assembled once, on the first call that gets this far.
  static const std::string key = AssembleBuiltInShiftKey();
  return !BeginsPackContainer(head, key);
}

std::string ExpandedTooLargeError(const std::string& report, int64_t cap) {
  return report + ": its included files add more than " + std::to_string(cap) + " bytes to it.";
}

}  // namespace kex
