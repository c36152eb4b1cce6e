/*
 * Checks XML as it streams in, without building a tree. Add hands its bytes to Scan, which splits
 * them into text and markup; Text checks what stands between tags, while Markup sorts out
 * instructions, comments and sections and passes the rest to Tag. Whatever a block cuts in two
 * waits in carry_ for the next block. The first failure sticks and stops further reading, and
 * Finish must follow the last Add, since only then does an unfinished end show.
 */
#include "output/XmlPartReader.h"

#include <algorithm>
#include <cstring>

namespace kex {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Bytes from 0x80 up belong to multi-byte UTF-8 characters and are taken as name bytes without
// being decoded.
bool IsNameByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
         c == '.' || c == '-' || static_cast<unsigned char>(c) >= 0x80;
}

// The name at the start of `text`: name bytes, not beginning with a digit, "." or "-".
size_t NameLength(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && IsNameByte(text[n])) ++n;
  if (n > 0 && ((text[0] >= '0' && text[0] <= '9') || text[0] == '.' || text[0] == '-')) return 0;
  return n;
}

}  // namespace

XmlPartReader::XmlPartReader(std::vector<std::string> counted)
    : counted_(std::move(counted)), counts_(counted_.size(), 0) {}

// Only the first reason is kept, so a caller may fail again on top of a more exact message, as Tag
// does after References. The constant false lets callers return the call itself.
bool XmlPartReader::Fail(const std::string& why) {
  if (!failed_) why_ = "is not well-formed at line " + std::to_string(line_) + ": " + why;
  failed_ = true;
  return false;
}

bool XmlPartReader::References(std::string_view text) {
  for (size_t at = text.find('&'); at != std::string_view::npos; at = text.find('&', at + 1)) {
    const size_t end = text.find(';', at);
    if (end == std::string_view::npos) return Fail("a reference is not closed");
    const std::string_view ref = text.substr(at + 1, end - at - 1);
    bool whole = ref == "amp" || ref == "lt" || ref == "gt" || ref == "quot" || ref == "apos";
    // The length test guards ref[1]. "&#x41;" gives ref "#x41" and digits "41", read as
    // hexadecimal; "&#x;" leaves no digits and fails.
    if (!whole && ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      whole = !digits.empty() && std::all_of(digits.begin(), digits.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
      });
    }
    if (!whole) return Fail("a reference names no character");
  }
  return true;
}

bool XmlPartReader::Text(std::string_view text) {
  if (text.empty()) return true;
  // Line breaks are counted before the checks, so a failure names the line on which this run of
  // text ends.
  line_ += std::count(text.begin(), text.end(), '\n');
  // Outside the root only blanks may stand.
  if (open_.empty() && !std::all_of(text.begin(), text.end(), IsSpace)) return Fail("text outside the root element");
  return text.find('&') == std::string_view::npos || References(text);
}

bool XmlPartReader::Tag(std::string_view tag) {
  // `tag` lies between "<" and ">".
  const bool end = !tag.empty() && tag[0] == '/';
  if (end) tag.remove_prefix(1);
  const size_t n = NameLength(tag);
  if (n == 0) return Fail("a tag without a name");
  const std::string_view name = tag.substr(0, n);
  std::string_view rest = tag.substr(n);
  if (end) {
    if (!std::all_of(rest.begin(), rest.end(), IsSpace)) return Fail("an end tag holds more than its name");
    // With sheetData, row and c open, openNames_ is "sheetDatarowc" and open_ holds 0, 9, 12.
    // "</c>" is compared with the tail from 12, then the names are cut back to 12 characters.
    if (open_.empty() || std::string_view(openNames_).substr(open_.back()) != name)
      return Fail("an end tag closes an element not open");
    openNames_.resize(open_.back());
    open_.pop_back();
    return true;
  }
  // A slash inside an attribute value cannot be mistaken for this one, because a quoted value ends
  // with its quote.
  const bool empty = !rest.empty() && rest.back() == '/';
  if (empty) rest.remove_suffix(1);
  // Attributes: blanks, a name, "=", a quoted value.
  while (true) {
    const size_t blanks = std::find_if_not(rest.begin(), rest.end(), IsSpace) - rest.begin();
    // This also ends the loop when nothing is left, so it must come before the test for zero
    // blanks, which would reject a plain "<row>".
    if (blanks == rest.size()) break;
    if (blanks == 0) return Fail("attributes not apart");
    rest.remove_prefix(blanks);
    const size_t a = NameLength(rest);
    if (a == 0) return Fail("an attribute without a name");
    rest.remove_prefix(a);
    while (!rest.empty() && IsSpace(rest[0])) rest.remove_prefix(1);
    if (rest.empty() || rest[0] != '=') return Fail("an attribute without a value");
    rest.remove_prefix(1);
    while (!rest.empty() && IsSpace(rest[0])) rest.remove_prefix(1);
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) return Fail("an attribute value not quoted");
    // Only the same kind of quote closes the value, so the other kind may stand inside it.
    const size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) return Fail("an attribute value not closed");
    const std::string_view value = rest.substr(1, close - 1);
    if (value.find('<') != std::string_view::npos || !References(value)) return Fail("an attribute value holds \"<\"");
    rest.remove_prefix(close + 1);
  }
  // A start tag met with nothing open is the root; rootSeen_ outlives its closing, which is how a
  // second root is noticed.
  if (open_.empty()) {
    if (rootSeen_) return Fail("a second root element");
    rootSeen_ = true;
  }
  // Counting happens at the start tag, so "<c/>" counts as much as "<c></c>". Names are compared
  // whole, prefix included.
  for (size_t i = 0; i < counted_.size(); ++i)
    if (counted_[i] == name) ++counts_[i];
  if (!empty) {
    // The offset is taken before the name is appended, so it marks where that name begins.
    open_.push_back(openNames_.size());
    openNames_.append(name);
  }
  return true;
}

bool XmlPartReader::Markup(std::string_view m) {
  line_ += std::count(m.begin(), m.end(), '\n');
  const std::string_view inner = m.substr(1, m.size() - 2);
  if (inner.starts_with("?")) {
    if (!inner.ends_with("?") || inner.size() < 2) return Fail("an instruction not closed");
    return true;
  }
  if (inner.starts_with("!--")) {
    // MarkupEnd ends "<!-->" at its only ">", leaving "!--", too short to hold both ends.
    // "<!---->" leaves five characters and passes as an empty comment.
    if (inner.size() < 5 || !inner.ends_with("--")) return Fail("a comment not closed");
    return true;
  }
  if (inner.starts_with("![CDATA[")) {
    // A section counts as text, so it needs an open element; its content is not searched for
    // references.
    if (open_.empty() || !inner.ends_with("]]")) return Fail("a section not closed");
    return true;
  }
  if (inner.starts_with("!")) return Fail("a declaration a workbook holds none of");
  return Tag(inner);
}

namespace {

// Where the markup beginning at text[0] ("<") ends, its ">" included; npos
// when the text ends first. A tag's ">" stands outside quotes; a comment,
// a section or an instruction runs to its own end, quotes or not.
size_t MarkupEnd(std::string_view text) {
  struct Bounds {
    std::string_view opening, closing;
    size_t from;  // where its closing may begin: "<!-->" closes no comment, "<?>" no instruction
  };
  static constexpr Bounds kRunsToItsEnd[] = {{"<!--", "-->", 2}, {"<![CDATA[", "]]>", 9}, {"<?", "?>", 2}};
  for (const Bounds& b : kRunsToItsEnd) {
    // A beginning such as "<!" may still become a comment or a section, so it is reported as
    // unfinished and Scan carries it over.
    if (text.size() < b.opening.size() && b.opening.starts_with(text)) return std::string_view::npos;
    if (!text.starts_with(b.opening)) continue;
    // In "<!--a-->" the closing is found at 5 and the result is 8, one past the ">".
    const size_t at = text.find(b.closing, b.from);
    return at == std::string_view::npos ? at : at + b.closing.size();
  }
  char quote = 0;
  // Quotes are tracked so that the ">" inside <c t="a>b"> does not end the tag.
  for (size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::string_view::npos;
}

}  // namespace

bool XmlPartReader::Add(std::string_view block) {
  if (failed_) return false;
  if (carry_.empty()) return Scan(block);
  // What the block before left unfinished, read on with this one.
  std::string joined = std::move(carry_);
  // A moved-from string has no certain content, so it is emptied before Scan may fill it again.
  carry_.clear();
  joined.append(block);
  return Scan(joined);
}

bool XmlPartReader::Scan(std::string_view text) {
  while (!text.empty()) {
    const size_t lt = text.find('<');
    std::string_view before = text.substr(0, lt);
    // A reference cut off by the block's end is read with the next.
    if (lt == std::string_view::npos) {
      // A block ending in "a &am" passes "a " on and carries "&am", which the next block's "p;"
      // completes. When a "<" follows instead, nothing can complete it, and References rejects it.
      const size_t amp = before.rfind('&');
      if (amp != std::string_view::npos && before.find(';', amp) == std::string_view::npos) {
        carry_.assign(before.substr(amp));
        before = before.substr(0, amp);
      }
    }
    if (!Text(before)) return false;
    if (lt == std::string_view::npos) return true;
    text.remove_prefix(lt);
    const size_t end = MarkupEnd(text);
    if (end == std::string_view::npos) {
      // The carried bytes have not been through Markup, so their line breaks are counted once,
      // when the markup is whole.
      carry_.assign(text);
      return true;
    }
    if (!Markup(text.substr(0, end))) return false;
    text.remove_prefix(end);
  }
  return true;
}

std::string XmlPartReader::Finish() {
  if (failed_) return why_;
  // Three ways to be cut short: a markup or reference still pending, an element still open, or no
  // root at all, as in an empty part.
  if (!carry_.empty() || !open_.empty() || !rootSeen_) return "ends before it is whole";
  return {};
}

}  // namespace kex
