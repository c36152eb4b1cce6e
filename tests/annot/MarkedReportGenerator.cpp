#include "annot/MarkedReportGenerator.h"

#include <algorithm>
#include <random>

namespace kextest {

namespace {

constexpr const char* kShapeNames[kReportShapeCount] = {
    "Ordinary",         "HeaderLeavesBlockOpen", "MarkSharesBlock", "SplitMark",       "SectionAtPageEnd",
    "FooterTallerThanPage", "DataThenFooter",    "MarkInLastHeader", "EndOfFileInData", "TrailingNewPage",
    "Conversion",
};

class Builder {
 public:
  explicit Builder(uint32_t seed) : rng_(seed * 2654435761u + 17), seed_(seed) {}

  GeneratedReport Build() {
    GeneratedReport r;
    r.shape = static_cast<ReportShape>(seed_ % kReportShapeCount);
    // A third of the reports hold one or two shapes more.
    for (uint32_t s = 0; s < kReportShapeCount; ++s) {
      const auto shape = static_cast<ReportShape>(s);
      if (shape == r.shape || shape == ReportShape::Ordinary) continue;
      if (Chance(6)) r.mixed.push_back(shape);
    }
    auto has = [&](ReportShape s) {
      return r.shape == s || std::find(r.mixed.begin(), r.mixed.end(), s) != r.mixed.end();
    };
    shared_ = has(ReportShape::MarkSharesBlock);
    split_ = has(ReportShape::SplitMark);
    conversion_ = has(ReportShape::Conversion);
    Delimiters();
    r.open = open_;
    r.close = close_;
    const int eol = Pick(100);
    eol_ = eol < 75 ? "\r\n" : eol < 85 ? "\n" : eol < 95 ? "\r" : "";  // "": a different end on each line

    // Even and odd spacings, where a marker's band top is a half twip.
    const int spacings[] = {200, 240, 300, 360, 201, 241, 361, 959, 1479};
    spacing_ = Chance(15) ? Between(100, 1500) : spacings[Pick(9)];
    r.spacing = spacing_;
    headerLines_ = 1 + Pick(3);
    footerLines_ = Chance(55) || has(ReportShape::FooterTallerThanPage) ? 1 + Pick(2) : 0;
    rowsPerPage_ = 4 + Pick(6);
    maxY_ = spacing_ * (rowsPerPage_ + headerLines_ + footerLines_ + 1) + Pick(spacing_);

    Settings();
    const bool endInHeader = has(ReportShape::EndOfFileInData) && Chance(20);
    Header(has(ReportShape::HeaderLeavesBlockOpen), false);
    if (endInHeader) Line(EndOfFile());
    const bool tall = has(ReportShape::FooterTallerThanPage);
    const bool dataThenFooter = has(ReportShape::DataThenFooter);
    const bool tallInner = tall && Chance(40);
    if (footerLines_ > 0 && !dataThenFooter) Footer(tall && !tallInner);
    Marker("[DATA]");
    if (dataThenFooter) {
      Marker("[FOOTER]");
      FooterLines(tall && !tallInner);
      Marker("[DATA]");
    }
    const int pages = 1 + Pick(3);
    const bool endInData = has(ReportShape::EndOfFileInData) && !endInHeader;
    const int endAt = endInData ? Pick(rowsPerPage_ * pages + 1) : -1;
    for (int i = 0; i < rowsPerPage_ * pages; ++i) {
      if (i == endAt) EndOfFileAndMore();
      Row(true);
    }
    if (endAt == rowsPerPage_ * pages) EndOfFileAndMore();
    if (has(ReportShape::SectionAtPageEnd)) SectionAtPageEnd();
    if (tallInner) {
      Marker("[FOOTER]");
      FooterLines(true);
      Marker("[DATA]");
      Rows(1 + Pick(rowsPerPage_));
    }
    if (dataThenFooter && Chance(40)) {
      // Again after a later header.
      Marker("[HEADER]");
      Line(Plain("Next head") + NewLine());
      Marker("[DATA]");
      Marker("[FOOTER]");
      FooterLines(false);
      Marker("[DATA]");
      Rows(1 + Pick(rowsPerPage_ * 2));
    }
    if (has(ReportShape::MarkInLastHeader)) {
      Marker("[HEADER]");
      Line(Plain("Last head") + NewLine());
      for (int i = Pick(2); i >= 0; --i) MarkHere();
      if (Chance(30)) Line(Plain("After the mark") + NewLine());
    }
    if (has(ReportShape::TrailingNewPage)) {
      const int form = Pick(3);
      Line(form == 0   ? Block("\\NP")
           : form == 1 ? Plain("Last row") + Block("\\N") + Block("\\NP")
                       : Block("\\N;\\NP"));
      if (Chance(20)) Line("");
    }

    r.text = Text();
    r.spacings = spacings_;
    if (conversion_) r.files.emplace_back("data/" + tableName_ + ".cnv", table_);
    return r;
  }

 private:
  std::mt19937 rng_;
  uint32_t seed_;
  char open_ = '{', close_ = '}';
  std::string openSetting_, closeSetting_;
  std::vector<double> spacings_;
  std::string eol_;
  bool shared_ = false, split_ = false, conversion_ = false, splitting_ = false;
  int spacing_ = 240, headerLines_ = 1, footerLines_ = 0, rowsPerPage_ = 6, maxY_ = 2000;
  int row_ = 0;
  std::vector<std::string> lines_;
  std::string tableName_, table_;

  int Pick(int n) { return n <= 1 ? 0 : static_cast<int>(rng_() % static_cast<uint32_t>(n)); }
  int Between(int lo, int hi) { return lo + Pick(hi - lo + 1); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // Every pair the loader takes: any printable byte (of the code page too)
  // either way, the same byte for both, the bytes 1 and 2 of converted
  // listings, hexadecimal letters, digits, "%", ":", "[" and "]", "<" and
  // ">"; now and then written doubled, of which the loader takes the first.
  void Delimiters() {
    auto printable = [&] {
      const int n = Pick(94 + 95);
      return static_cast<char>(n < 94 ? 0x21 + n : 0xA1 + (n - 94));
    };
    static constexpr std::string_view kHexAndSigns = "ABCDEFabcdef0123456789%:[<";
    auto named = [&] { return kHexAndSigns[static_cast<size_t>(Pick(static_cast<int>(kHexAndSigns.size())))]; };
    switch (Pick(14)) {
      case 0: case 1: case 2: case 3: case 4: return;  // the default braces, no settings
      case 5: open_ = '<', close_ = '>'; break;
      case 6: open_ = '[', close_ = ']'; break;
      case 7: open_ = ':', close_ = Chance(50) ? '}' : printable(); break;
      case 8: open_ = '\x01', close_ = '\x02'; break;
      case 9: open_ = Chance(50) ? '{' : printable(), close_ = named(); break;
      case 10: open_ = named(), close_ = Chance(50) ? '}' : printable(); break;
      case 11: open_ = close_ = printable(); break;
      default: open_ = printable(), close_ = printable(); break;
    }
    openSetting_ = std::string(Chance(20) ? 2 : 1, open_);
    closeSetting_ = std::string(Chance(20) ? 2 : 1, close_);
  }
  bool IsDelimiter(char c) const { return c == open_ || c == close_; }
  // Text outside blocks as the generator means it: a letter that is a
  // delimiter in its other case, any other such byte as a sign that is none.
  std::string Plain(std::string text) const {
    for (char& c : text) {
      if (!IsDelimiter(c)) continue;
      const char other = c >= 'a' && c <= 'z'   ? static_cast<char>(c - 32)
                         : c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32)
                                                : c;
      if (!IsDelimiter(other)) c = other;
      else
        for (char sign : {'_', '~', '^', 'x'})
          if (!IsDelimiter(sign)) {
            c = sign;
            break;
          }
    }
    return text;
  }
  // A block's commands with the letters that close it in the other case;
  // what else would close it stays, as a user might write it.
  std::string Block(std::string commands) {
    for (char& c : commands) {
      if (c != close_) continue;
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return open_ + commands + close_;
  }
  std::string NewLine() { return Block("\\N"); }
  void Line(const std::string& text) { lines_.push_back(text); }
  void Marker(const std::string& marker) {
    if (!Chance(6)) return Line(marker);
    std::string odd = marker;
    std::transform(odd.begin(), odd.end(), odd.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    Line(Chance(50) ? odd : " " + marker + " ");
  }
  std::string EndOfFile() { return Chance(80) ? "END_OF_FILE" : "  END_OF_FILE "; }

  std::string Text() {
    std::string out;
    const char* ends[] = {"\r\n", "\n", "\r"};
    for (size_t i = 0; i < lines_.size(); ++i) {
      out += lines_[i];
      const bool last = i + 1 == lines_.size();
      if (last && Chance(15)) break;
      out += eol_.empty() ? ends[Pick(3)] : eol_;
    }
    return out;
  }

  void Settings() {
    if (Chance(70)) Line("REPORT_TITLE=Generated " + std::to_string(seed_));
    if (Chance(10)) Line("# made for the save round trip");
    if (Chance(10)) Line("");
    if (!openSetting_.empty()) {
      Line("OPEN=" + openSetting_);
      Line("CLOSE=" + closeSetting_);
    }
    Line("PAGELENGTH=" + std::to_string(maxY_ + 600 + Pick(2000)));
    Line("PAGEWIDTH=" + std::to_string(Between(9000, 12000)));
    Line("MAXY=" + std::to_string(maxY_));
    Line("SPACING=" + std::to_string(spacing_));
    if (Chance(20)) Line("$A=" + std::to_string(Between(50, 500)));
    if (Chance(10)) Line("COMMON=" + Block("S=7") + Plain("Copy") + Block("\\N"));
    if (conversion_) {
      // A name that the table itself changes, now and then.
      tableName_ = Chance(50) ? "accents" : "quick";
      table_ = "130=233\r\n";
      if (Chance(50)) table_ += "113=107\r\n";  // q becomes k
      if (Chance(30)) table_ += "# a comment\r\n138=200\r\n";
      Line((Chance(80) ? "CONVERSION=" : "conversion=") + tableName_);
    }
  }

  std::string HeadText(int i) {
    switch (Pick(4)) {
      case 0: return Block("B=Y") + Plain("Head " + std::to_string(i)) + Block("B=N;\\N");
      case 1: return Block("100") + Plain("No.") + Block("1500") + Plain("Name") + NewLine();
      default: return Plain("Head " + std::to_string(i)) + NewLine();
    }
  }

  // The header's lines; with `leaveOpen` the last opens a block it does
  // not close, as a report may to set the style of the rows after it.
  void Header(bool leaveOpen, bool markInside) {
    Marker("[HEADER]");
    for (int i = 1; i <= headerLines_; ++i) {
      if (markInside && i == headerLines_) MarkHere();
      if (i == headerLines_ && leaveOpen) {
        static const char* const kOpeners[] = {"B=Y;", "I=1;", "S=12;", "SPACING=400;", "B=Y;SPACING=300;",
                                               "S=9;I=Y;", "SPACING=" };
        const std::string opener = kOpeners[Pick(7)];
        Line((Chance(50) ? Plain("Head " + std::to_string(i)) : std::string()) + open_ + opener +
             (opener == "SPACING=" ? std::to_string(spacing_ + 60) + ";" : ""));
        for (double set : {400.0, 300.0, spacing_ + 60.0}) spacings_.push_back(set);
      } else {
        Line(HeadText(i));
      }
    }
    if (!leaveOpen && Chance(8)) MarkHere();  // read on every page
  }

  void FooterLines(bool tall) {
    const int n = tall ? rowsPerPage_ + headerLines_ + Between(2, 6) : std::max(footerLines_, 1);
    const int markAt = tall ? Pick(n) : Chance(8) ? Pick(n) : -1;
    for (int i = 0; i < n; ++i) {
      if (i == markAt) MarkHere();
      Line(Plain(Chance(20) ? "Page @@pag of @@ofpag" : "Foot " + std::to_string(i + 1)) + NewLine());
    }
  }
  void Footer(bool tall) {
    Marker("[FOOTER]");
    FooterLines(tall);
  }

  std::string RowText() {
    ++row_;
    const std::string n = std::to_string(row_);
    const std::string word = conversion_ && Chance(40) ? "Caf\x82 quota " : "Row ";
    switch (Pick(8)) {
      case 0:
        return Block("100") + Plain(word + n) + Block("1500") + Plain(std::to_string(row_ * 37 % 1000) + ".00") +
               NewLine();
      case 1: return Block("B=Y") + Plain(word + n) + Block("B=N;\\N");
      case 2: return Plain(word + n) + " ";  // the next line goes on where this one ends
      default: return Plain(word + n) + NewLine();
    }
  }

  // One row, after a mark now and then.
  void Row(bool marks) {
    if (marks && Chance(14)) {
      MarkHere(RowText());
      return;
    }
    Line(RowText());
  }
  void Rows(int n) {
    for (int i = 0; i < n; ++i) Row(true);
  }

  // A piece of a note's text as a saved report holds it: plain, or
  // escaped as its note's last field says.
  std::string NoteText(bool escaped) {
    if (escaped) {
      static const char* const kEscaped[] = {"trail%20", "%7Bbraced%7D%3B", "50%25 off", "%20%20", "", "go on%",
                                             "line%0D%0Abreak"};
      return kEscaped[Pick(7)];
    }
    static const char* const kPlain[] = {"first words", "", " lead", "more, words", "call back", "50% = half"};
    const int n = Pick(splitting_ ? 6 : 7);
    return n == 6 ? "a" + std::string(1, open_) + "b" : kPlain[n];
  }

  std::string Coordinate(int limit) { return Chance(4) ? "0" : std::to_string(Between(0, limit)); }

  // The commands of one mark of a random kind, the last one the mark itself.
  std::vector<std::string> MarkCommands() {
    std::vector<std::string> c;
    const int kind = Pick(4);
    const std::string x = Coordinate(8000), y = Coordinate(maxY_);
    if (kind == 0) {
      static const char* const kWords[] = {"Check", "CHECK", "check"};
      c.push_back(std::string(kWords[Pick(3)]) + "=" + x + "," + y + "," + std::to_string(Between(1, 5)));
    } else if (kind == 1) {
      c.push_back((Chance(80) ? "Marker=" : "MARKER=") + x + "," + y + "," + std::to_string(Between(200, 6000)) + "," +
                  std::to_string(Between(1, 5)));
    } else if (kind == 2) {
      if (Chance(50)) c.push_back("YNoteColor=0,0,0," + std::to_string(Between(128, 255)) + ",255,128");
      const bool escaped = Chance(25);
      for (int i = Pick(3); i > 0; --i) c.push_back("YnoteText=" + NoteText(escaped));
      c.push_back("YNote=" + x + "," + y + ",2655,1215,Arial," + std::to_string(Between(7, 12)) + ",0," +
                  std::to_string(Pick(2)) + (escaped ? ",0,1" : ""));
    } else {
      if (Chance(50)) c.push_back("TNoteColor=0,0,0,224,224," + std::to_string(Between(100, 255)));
      const bool escaped = Chance(25);
      c.push_back("TnoteText=" + NoteText(escaped) + " " + std::to_string(Between(1, 99)));
      c.push_back("TNote=" + x + "," + y + ",Tahoma,8," + std::to_string(Pick(2)) + ",0" + (escaped ? ",0,1" : ""));
    }
    return c;
  }

  // One mark where the report stands, in one of the forms a report may
  // hold it, before `rowText` when there is one.
  void MarkHere(const std::string& rowText = "") {
    const int form = split_ && Chance(50) ? 3 : shared_ && Chance(60) ? 2 : Pick(2);
    // A note text holding the open delimiter is not cut over lines: the
    // passes draw such a block's tail unlike the other lines of a page.
    splitting_ = form == 3;
    std::vector<std::string> c = MarkCommands();
    if (form == 0) {
      // Each command a block on a line of its own.
      for (const std::string& command : c) Line(Block(command));
      if (!rowText.empty()) Line(rowText);
    } else if (form == 1) {
      std::string line;
      for (const std::string& command : c) line += Block(command);
      Line(line + rowText);
    } else if (form == 2) {
      SharedBlock(c, rowText);
    } else {
      SplitBlock(c, rowText);
    }
  }

  std::string Joined(const std::vector<std::string>& c) {
    std::string s;
    for (const std::string& command : c) s += (s.empty() ? "" : ";") + command;
    return s;
  }

  void SharedBlock(std::vector<std::string> c, const std::string& rowText) {
    switch (Pick(6)) {
      case 0: Line(Block("B=Y;" + Joined(c))); break;  // at the end of the data, as users have it
      case 1: Line(Block("S=10;" + Joined(c) + ";B=N") + rowText); return;
      case 2: {
        // After the row's own new line, in its block.
        const std::string row = rowText.empty() ? Plain("Row") + NewLine() : rowText;
        const size_t at = row.rfind(close_);
        if (at != std::string::npos && row.size() > 1 && row[at - 1] == 'N')
          Line(row.substr(0, at) + ";" + Joined(c) + row.substr(at));
        else
          Line(row + Block("\\N;" + Joined(c)));
        return;
      }
      case 3: {
        // Two marks in one block.
        std::vector<std::string> more = MarkCommands();
        c.insert(c.end(), more.begin(), more.end());
        Line(Block(Joined(c)) + rowText);
        return;
      }
      case 4: Line(Block(Joined(c) + ";\\N")); break;
      default: Line(Block("C=255;" + Joined(c) + ";C=0") + Plain("Red") + NewLine()); break;
    }
    if (!rowText.empty()) Line(rowText);
  }

  // The block of the mark cut after one of its commas, or after a command,
  // its tail on the next line with what follows.
  void SplitBlock(const std::vector<std::string>& c, const std::string& rowText) {
    std::string joined = (Chance(30) ? "B=Y;" : "") + Joined(c) + (Chance(30) ? ";B=N" : "");
    std::vector<size_t> cuts;
    for (size_t i = 0; i < joined.size(); ++i)
      if (joined[i] == ',' || joined[i] == ';') cuts.push_back(i + 1);
    const size_t cut = cuts.empty() ? joined.size() / 2 : cuts[static_cast<size_t>(Pick(static_cast<int>(cuts.size())))];
    Line(std::string(1, open_) + joined.substr(0, cut));
    const bool rowAfter = Chance(60);
    Line(joined.substr(cut) + close_ + (rowAfter ? rowText : ""));
    if (!rowAfter && !rowText.empty()) Line(rowText);
  }

  void EndOfFileAndMore() {
    Line(EndOfFile());
    Line(Plain("after") + NewLine());
    if (Chance(70)) MarkHere();
    for (int i = Pick(3); i > 0; --i) Row(true);
  }

  // Rows up to about where a page ends, then an inner footer or header
  // before the rows of the next page, a mark at the top of that page.
  void SectionAtPageEnd() {
    // Rows to fill a page, one more or fewer.
    const int fill = std::max(1, rowsPerPage_ + Between(-1, 1));
    for (int i = 0; i < fill; ++i) Row(false);
    if (Chance(60)) MarkHere();
    if (Chance(50)) {
      Marker("[FOOTER]");
      FooterLines(false);
    } else {
      Marker("[HEADER]");
      for (int i = 1; i <= Between(1, 3); ++i) Line(Plain("Inner head " + std::to_string(i)) + NewLine());
      if (Chance(50)) {
        Marker("[FOOTER]");
        FooterLines(false);
      }
    }
    Marker("[DATA]");
    if (Chance(50)) MarkHere();
    Rows(1 + Pick(rowsPerPage_ + 2));
  }
};

}  // namespace

const char* ReportShapeName(ReportShape shape) {
  const auto n = static_cast<uint32_t>(shape);
  return n < kReportShapeCount ? kShapeNames[n] : "?";
}

std::string GeneratedReport::Label() const {
  std::string label = ReportShapeName(shape);
  for (ReportShape s : mixed) label += std::string("+") + ReportShapeName(s);
  return label;
}

GeneratedReport GenerateMarkedReport(uint32_t seed) { return Builder(seed).Build(); }

}  // namespace kextest
