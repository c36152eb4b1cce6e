#pragma once
// An XML part of a workbook read a block at a time in one pass: whether it
// is well-formed to its end (one root element, every element closed in
// order, attributes quoted, references whole), and how many elements of
// each of a few names it holds. The parts a workbook library writes need
// no more of XML: no document type, and every byte checked by the zip
// archive's checksum already.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

class XmlPartReader {
 public:
  // Counts the elements named `counted`.
  explicit XmlPartReader(std::vector<std::string> counted);
  // The next bytes of the part; false once it is known not well-formed.
  bool Add(std::string_view block);
  // The part has ended: why it is not well-formed ("ends before it is
  // whole", or what is wrong at which line), or "" when it is.
  std::string Finish();
  // Elements named counted[i] so far.
  int64_t Count(size_t i) const { return counts_[i]; }

 private:
  bool Fail(const std::string& why);
  bool Scan(std::string_view text);
  // Bytes of text between tags, none of them "<".
  bool Text(std::string_view text);
  // One markup from its "<" to its ">", both included.
  bool Markup(std::string_view markup);
  bool Tag(std::string_view tag);
  bool References(std::string_view text);

  std::vector<std::string> counted_;
  std::vector<int64_t> counts_;
  // The names of the elements open, one after the other, and where each
  // begins: the innermost last.
  std::string openNames_;
  std::vector<size_t> open_;
  std::string carry_;              // a markup or reference begun in the block before
  int64_t line_ = 1;
  bool rootSeen_ = false, failed_ = false;
  std::string why_;
};

}  // namespace kex
