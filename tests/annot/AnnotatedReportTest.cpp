#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "annot/AnnotatedReport.h"
#include "annot/AnnotFixture.h"
#include "document/StoreBytes.h"
#include "common/Numbers.h"
#include "platform/CodePage.h"

using namespace kex;
using kextest::AnnotFixture;
using kextest::ThreePageReport;

constexpr auto Entry = kextest::Mark;
constexpr auto Sorted = kextest::SortedMarks;

TEST(FormatAnnotationCommands, WritesEachKindAsTheReaderTakesIt) {
  AnnotationEntry note = Entry(kYellowNoteKind, 1, 1440, 2880);
  note.Width = 2655;
  note.Height = 1215;
  note.ForeColour = "0";
  note.BackColour = std::to_string(RGB(255, 255, 128));
  note.FontName = "MS Sans Serif";
  note.FontSize = 8;
  note.Bold = true;
  note.Text = "total due\r\nby Friday";
  EXPECT_EQ(FormatAnnotationCommands(note, '{', '}', 240),
            "{YNoteColor=0,0,0,255,255,128}\r\n{YnoteText=total due}\r\n{YnoteText=by Friday}\r\n"
            "{YNote=1440,2880,2655,1215,MS Sans Serif,8,1,0}");

  AnnotationEntry marker = Entry(kMarkerKind, 1, 720, 1560);
  marker.Width = 3000;
  marker.BackColour = "65535";
  EXPECT_EQ(FormatAnnotationCommands(marker, '{', '}', 240), "{Marker=720,1440,3000,1}");
  marker.BackColour = "12345";  // not a palette colour
  marker.Y = 1560;              // 1560 - 120.5 rounds away from zero, and back to 1560
  EXPECT_EQ(FormatAnnotationCommands(marker, '{', '}', 241), "{Marker=720,1440,3000,1}");
  // 1561 - 120.5: no whole number reads back as 1561, which tenths do.
  marker.Y = 1561;
  EXPECT_EQ(FormatAnnotationCommands(marker, '{', '}', 241), "{Marker=720,1440.5,3000,1}");

  AnnotationEntry check = Entry(kCheckKind, 1, 500, 900);
  check.Text = "/opt/kex/tildenat03.bmp";
  EXPECT_EQ(FormatAnnotationCommands(check, '{', '}', 240), "{Check=500,900,3}");
  check.Text = "/opt/kex/mine.png";
  EXPECT_EQ(FormatAnnotationCommands(check, '<', '>', 240), "<Check=500,900,>");

  AnnotationEntry text = Entry(kTextNoteKind, 1, 10, 20);
  text.ForeColour = "255";
  text.BackColour = std::to_string(kTextNoteBackground);
  text.FontName = "Tahoma";
  text.FontSize = 8;
  text.Italic = true;
  text.Text = "call back";
  EXPECT_EQ(FormatAnnotationCommands(text, '{', '}', 240),
            "{TNoteColor=255,0,0,224,224,224}\r\n{TnoteText=call back}\r\n{TNote=10,20,Tahoma,8,0,1}");
  // A text the plain form would change goes escaped, and its note says so
  // after its character set.
  text.Text = "see {total}; 5% ";
  EXPECT_EQ(FormatAnnotationCommands(text, '{', '}', 240),
            "{TNoteColor=255,0,0,224,224,224}\r\n{TnoteText=see %7Btotal%7D%3B 5%25%20}\r\n"
            "{TNote=10,20,Tahoma,8,0,1,0,1}");

  EXPECT_EQ(FormatAnnotationCommands(AnnotationEntry{}, '{', '}', 240), "");
}

TEST(FormatAnnotationCommands, LongNoteTextsStayWithinTheLineLimit) {
  // Long lines with and without blanks, a yellow note's and a text note's,
  // of plain letters and of letters every one of which is escaped.
  std::string words;
  while (words.size() < 800) words += "word" + std::to_string(words.size() % 10) + " ";
  words.resize(800);
  for (const std::string& letters : {words + "\r\n" + words, std::string(2000, 'q'), std::string(2000, ';')}) {
    for (std::string_view kind : {kYellowNoteKind, kTextNoteKind}) {
      AnnotationEntry e = Entry(kind, 1, 0, 0);
      e.Text = letters;
      const std::string all = FormatAnnotationCommands(e, '{', '}', 240);
      std::string joined;
      for (const std::string& line : TextLines(all)) {
        EXPECT_LT(line.size(), kMaxReportLineLength);
        const size_t at = line.find("noteText=");
        if (at != std::string::npos) joined += (joined.empty() ? "" : kind == kYellowNoteKind ? "\r\n" : " ") +
                                              line.substr(at + 9, line.size() - at - 10);
      }
      EXPECT_EQ(UnescapedNoteText(joined, kind == kYellowNoteKind), letters) << kind;
    }
  }
}

TEST(StripAnnotationCommands, RemovesOnlyMarkCommands) {
  struct Case {
    const char* line;
    const char* stripped;
  } cases[] = {
      {"{Check=1,2,3}", ""},
      {"Total 12{YNote=1,2,3,4,Arial,8,0,0}", "Total 12{}"},  // the writer drops empty blocks
      {"{CHECK=1,2,3;FONT=Arial}", "{;FONT=Arial}"},
      {"{Check=1,2,3}{Marker=1,2,3,4}", "{}{}"},
      {"{FONT = Arial ;B=Y}Please check this{\\N}", "{FONT = Arial ;B=Y}Please check this{\\N}"},
      // A block left open is read where a later line closes it: one with a
      // mark goes, another stays.
      {"check the {Marker=1,2,3,1", "check the "},
      {"{Check=1,2,3}Total {B=Y", "{}Total {B=Y"},
      // Only commands read back as marks are marks.
      {"{MARKED=1;CHECK=1,2;YNOTE;YNote=1,2}", "{MARKED=1;YNOTE}"},
      {"{B=Y; tnoteText=x }next", "{B=Y}next"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripAnnotationCommands(c.line, '{', '}'), c.stripped) << c.line;
}

// A line the save passes over as holding no mark word keeps its marks in
// the copy: the word may stand anywhere, in any case, across the sixteen
// bytes a line is looked at in, its E first or last.
TEST(NamesAMark, FindsEveryMarkWordWhereverItStands) {
  const std::string pad(13, 'x');
  struct Case {
    std::string line;
    bool names;
  } cases[] = {
      {"", false},
      {"Check", true},
      {"{ynote=1}", true},
      {"tNoTe", true},
      {"MaRkEr", true},
      {"eeeeeeeeeeeeeeeeeeeeeeee", false},
      {"NOTE MARKE HECK CHEC XNOTE ARKER", false},
      {"E" + pad + "CHECK", true},
      {pad + "CHECK", true},   // its E the sixteenth byte
      {pad + "xxMARKER", true},
      {pad + "YNOTE", true},  // the word across the sixteenth byte
      {pad + pad + pad + "tnote", true},
      {"CHEC" + pad + "K", false},
      {"yNOTe" + pad, true},
  };
  for (const auto& c : cases) EXPECT_EQ(NamesAMark(c.line), c.names) << c.line;
}

TEST(AnnotatedReport, MarksComeBackOnTheirPagesAndSavingAgainAddsNothing) {
  AnnotFixture f;
  ASSERT_EQ(f.Load(ThreePageReport()), ActivationOutcome::Loaded) << f.boxes.shown.size();
  ASSERT_EQ(f.session.PageCount(), 3);
  AnnotationTable& t = f.canvas.Table;
  auto add = [&](AnnotationEntry e) { t.Slot(t.NewSlot()) = std::move(e); };
  AnnotationEntry marker = Entry(kMarkerKind, 1, 720, 1560);
  marker.Width = 3000;
  marker.BackColour = marker.ForeColour = "255";
  marker.Text = f.canvas.CheckPictureFile;  // a marker's text is never used; the reader sets this
  add(marker);
  AnnotationEntry check = Entry(kCheckKind, 3, 500, 900);
  check.Text = f.Picture(2);
  check.Width = check.Height = 240;
  add(check);
  AnnotationEntry note = Entry(kYellowNoteKind, 2, 100, 200);
  note.Width = 2655;
  note.Height = 1215;
  note.ControlIndex = 1;
  note.ForeColour = "0";
  note.BackColour = "8454143";
  note.FontName = "Arial";
  note.FontSize = 10;
  note.Italic = true;
  note.Text = "two, \"quoted\"\r\nlines";
  add(note);
  AnnotationEntry text = Entry(kTextNoteKind, 2, 3000, 400);
  text.Height = static_cast<int32_t>(kTextNoteHeight);  // as placed; the saved note keeps it
  text.ControlIndex = 2;
  text.ForeColour = "0";
  text.BackColour = std::to_string(kTextNoteBackground);
  text.FontName = "Tahoma";
  text.FontSize = 8;
  text.Text = "call back";
  add(text);
  const auto before = Sorted(f.Used());

  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(f.SaveAndReload(), ActivationOutcome::Loaded);
    EXPECT_EQ(f.session.PageCount(), 3);
    EXPECT_EQ(Sorted(f.Used()), before);
    EXPECT_EQ(t.AnnotationsChanged, 0);
  }
  // The copy keeps the report's text and its column variable once.
  const std::string copy = kextest::ReadFile(f.loader.CurrentReportFile);
  EXPECT_EQ(copy.find("$COL=700"), 0u);
  EXPECT_EQ(copy.find("$COL", 1), std::string::npos);
  EXPECT_NE(copy.find("Line 27{\\N}"), std::string::npos);
  EXPECT_TRUE(f.boxes.shown.empty());
}

// A note keeps every letter typed through a save and a load: blanks at
// either end, nothing but blanks, none, several lines, the delimiters and
// ";", the escape's own "%", other alphabets, long lines; in reports with
// either pair of delimiters, yellow and text notes alike.
TEST(AnnotatedReport, NoteTextsComeBackLetterForLetter) {
  std::string words;
  while (words.size() < 800) words += "word" + std::to_string(words.size() % 7) + "  ";
  const std::string texts[] = {"abc ", "two words  ", " lead", "", "   ", "first\r\nsecond ", "line\r\n\r\n",
                               "\xCF\x84\xCE\xB9\xCE\xBC\xCE\xAE {};", "50% off %20 %", "<tag>; {x} %%",
                               "tab\there", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E}", words, std::string(1200, 'x')};
  for (const auto& [open, close] : {std::pair{'{', '}'}, std::pair{'<', '>'}}) {
    SCOPED_TRACE(std::string(1, open));
    AnnotFixture f;
    const std::string delimiters = open == '{' ? "" : "OPEN=<\r\nCLOSE=>\r\n";
    ASSERT_EQ(f.Load(delimiters + "SPACING=240\r\n[HEADER]\r\n[DATA]\r\nLine" + open + "\\N" + close + "\r\n"),
              ActivationOutcome::Loaded);
    AnnotationTable& t = f.canvas.Table;
    std::multiset<std::pair<std::string, std::string>> typed, read;
    int32_t y = 0;
    for (const std::string& text : texts) {
      for (std::string_view kind : {kYellowNoteKind, kTextNoteKind}) {
        const std::optional<NoteBytes> bytes = NoteTextBytes(DecodeUtf8(text), 0, open, close);
        ASSERT_TRUE(bytes) << text;
        AnnotationEntry note = Entry(kind, 1, 100, y += 10);
        note.Text = bytes->Text;
        note.Charset = bytes->Charset;
        note.FontName = "Arial";
        note.FontSize = 8;
        t.Slot(t.NewSlot()) = note;
        typed.emplace(kind, text);
      }
    }
    ASSERT_EQ(f.SaveAndReload(), ActivationOutcome::Loaded);
    for (const AnnotationEntry& e : f.Used())
      read.emplace(e.Kind, EncodeUtf8(DecodeCodePage(e.Text, CodePageOfCharset(e.Charset))));
    EXPECT_EQ(read, typed);
  }
}

TEST(AnnotatedReport, ReadsTheCommandsAReportHolds) {
  AnnotFixture f;
  const std::string page1 =
      "{CHECK=1500,3000,2}\r\n{MARKER=100,2000,,4}\r\n{YNOTETEXT=First line}\r\n{YNOTETEXT=Second line}\r\n"
      "{YNOTE=500,600,2655,1215,\"Arial\",10,-1,0}\r\n{TNOTECOLOR=}\r\n{TNOTETEXT=Call}\r\n{TNOTETEXT=back}\r\n"
      "{TNOTE=500,600}\r\n";
  ASSERT_EQ(f.Load(ThreePageReport(page1, "{CHECK=$COL,3000,7}\r\n")), ActivationOutcome::Loaded);
  const auto used = f.Used();
  ASSERT_EQ(used.size(), 5u);
  EXPECT_EQ(used[0].Kind, kCheckKind);
  EXPECT_EQ(used[0].Page, 1);
  EXPECT_EQ(used[0].Text, f.Picture(2));
  EXPECT_EQ(used[1].Kind, kMarkerKind);
  EXPECT_EQ(used[1].Y, 2120);  // y plus half the report's spacing of 240
  EXPECT_EQ(used[1].Width, 1000);
  EXPECT_EQ(used[1].BackColour, "255");
  EXPECT_EQ(f.canvas.Table.MarkerColour, 255);  // the marker tool takes the colour read
  EXPECT_EQ(used[2].Kind, kYellowNoteKind);
  EXPECT_EQ(used[2].Text, "First line\r\nSecond line");
  EXPECT_EQ(used[2].FontName, "Arial");
  EXPECT_TRUE(used[2].Bold);
  EXPECT_FALSE(used[2].Italic);
  EXPECT_EQ(used[2].ControlIndex, 1);
  EXPECT_EQ(used[3].Kind, kTextNoteKind);
  EXPECT_EQ(used[3].Text, "Call back");
  EXPECT_EQ(used[3].FontName, "Tahoma");
  EXPECT_EQ(used[3].FontSize, 8);
  EXPECT_EQ(used[3].BackColour, std::to_string(RGB(255, 255, 128)));  // an empty colour gives yellow
  EXPECT_EQ(used[3].ControlIndex, 4);  // every mark of the page counts
  EXPECT_EQ(used[4].Page, 3);
  EXPECT_EQ(used[4].X, 700);  // the column variable
  EXPECT_EQ(used[4].Text, f.Picture(3));
  // Step 1 of the undo history holds the table as loaded.
  EXPECT_EQ(f.canvas.History.UndoStep, 1);
  EXPECT_EQ(f.canvas.Table.AnnotationsChanged, 0);
}

// A note's text is written in a character set that holds every letter
// typed, named after the font's fields where it is not the Western set
// both ways, and read back in it; a note that names none is read in the
// set of the window's note boxes, as before.
TEST(AnnotatedReport, NotesNameTheCharacterSetOfTheirLetters) {
  const struct {
    const char* name;
    std::u32string typed;
    int32_t charset;        // of the note before the letters were typed
    int32_t kept;           // -1: no set holds them
    std::string written;    // the YNote command's last fields
  } cases[] = {
      {"Western", U"Caf\u00e9", 0, 0, "8,0,0}"},
      {"Greek", U"Note \u03b1\u03b2\u03b3", 0, 161, "8,0,0,161}"},
      {"Cyrillic", U"TN \u0434\u0430", 0, 204, "8,0,0,204}"},
      {"Cyrillic in a Greek note", U"\u0434\u0430", 161, 204, "8,0,0,204}"},
      {"Greek kept in its own set", U"\u03b1", 161, 161, "8,0,0,161}"},
      {"Turkish", U"\u011f\u0131", 0, 162, "8,0,0,162}"},
      {"Baltic", U"\u0105\u0117\u012f", 0, 186, "8,0,0,186}"},
      // Its Japanese bytes would hold the close delimiter: the Chinese set
      // holds the letter too, in bytes that keep the block whole.
      {"a letter whose Japanese bytes hold a }", U"\u30de", 0, 134, "8,0,0,134}"},
      {"Greek with an accent beside French", U"\u03ac\u00e9", 0, -1, ""},
      // The Chinese set writes the pound sign as bytes that read back as the
      // wide one: no set keeps it beside Cyrillic and Japanese.
      {"a pound sign beside Cyrillic and Japanese", U"\u00a3\u0430\u3042", 0, -1, ""},
      {"emoji", U"\U0001F600", 0, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<NoteBytes> bytes = NoteTextBytes(c.typed, c.charset, '{', '}');
    ASSERT_EQ(bytes.has_value(), c.kept >= 0);
    if (!bytes) continue;
    EXPECT_EQ(bytes->Charset, c.kept);
    EXPECT_EQ(DecodeCodePage(bytes->Text, CodePageOfCharset(bytes->Charset)), c.typed);
    AnnotationEntry note = Entry(kYellowNoteKind, 1, 100, 200);
    note.FontName = "Tahoma";
    note.FontSize = 8;
    note.Text = bytes->Text;
    note.Charset = bytes->Charset;
    const std::string commands = FormatAnnotationCommands(note, '{', '}', 240);
    EXPECT_EQ(commands.substr(commands.size() - c.written.size()), c.written) << commands;
    AnnotFixture f;
    ASSERT_EQ(f.Load("[HEADER]\r\n[DATA]\r\nrow{\\N}\r\n" + commands + "\r\n"), ActivationOutcome::Loaded);
    ASSERT_EQ(f.Used().size(), 1u);
    EXPECT_EQ(f.Used()[0].Text, bytes->Text);
    EXPECT_EQ(f.Used()[0].Charset, bytes->Charset);
  }
  // Where the window's notes are Greek, a note that names no set is Greek,
  // and a Western one names its set.
  AnnotFixture f;
  f.language.ActiveCharset = 161;
  ASSERT_EQ(f.Load("[HEADER]\r\n[DATA]\r\nrow{\\N}\r\n{TNOTETEXT=\xE1}\r\n{TNOTE=500,600,Arial,8,0,0}\r\n"),
            ActivationOutcome::Loaded);
  ASSERT_EQ(f.Used().size(), 1u);
  EXPECT_EQ(f.Used()[0].Charset, 161);
  AnnotationEntry western = f.Used()[0];
  western.Charset = 0;
  const std::string written = FormatAnnotationCommands(western, '{', '}', 240, 161);
  EXPECT_EQ(written.substr(written.rfind("{TNote=")), "{TNote=500,600,Arial,8,0,0,0}");
}

// A marker width of no whole number of twips is the default width, however
// it is written, so a saved marker reads back as wide as it was shown.
TEST(AnnotatedReport, AMarkerWidthOfNoWholeTwipIsTheDefaultWidth) {
  const struct {
    const char* width;
    int32_t read;
  } cases[] = {{"0", 1000}, {"", 1000}, {"0.4", 1000}, {"1e99", 1000}, {"0.6", 1}, {"300", 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    AnnotFixture f;
    ASSERT_EQ(f.Load("[HEADER]\r\n[DATA]\r\nrow{\\N}\r\n{MARKER=100,200," + std::string(c.width) + ",2}\r\n"),
              ActivationOutcome::Loaded);
    const auto used = f.Used();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].Width, c.read);
  }
}

// A size the note's font cannot take is the default size, however it is
// written, so a saved note reads back at the size it was shown.
TEST(AnnotatedReport, ANoteSizeOfNoWholePointIsTheDefaultSize) {
  const struct {
    const char* size;
    int32_t read;
  } cases[] = {{"0", 8}, {"", 8}, {"0.4", 8}, {"-0.3", 8}, {"0.6", 1}, {"1e99", 8}, {"12", 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    AnnotFixture f;
    ASSERT_EQ(f.Load("[HEADER]\r\n[DATA]\r\nrow{\\N}\r\n{TNOTETEXT=x}\r\n{TNOTE=500,600,Arial," + std::string(c.size) +
                     ",0,0}\r\n"),
              ActivationOutcome::Loaded);
    const auto used = f.Used();
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0].FontSize, c.read);
  }
}

TEST(AnnotatedReport, BadValuesAndAFullTableWarnOncePerLoad) {
  AnnotFixture f;
  std::string many;
  for (int i = 0; i < 30; ++i) many += "{CHECK=12ab,100,1}\r\n";
  ASSERT_EQ(f.Load(ThreePageReport(many)), ActivationOutcome::Loaded);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text, "CHECK=12ab,100,1. <207>");
  EXPECT_EQ(f.Used().size(), 30u);  // made all the same, at x 0

  // More marks than the table holds: the first 2000 are kept, one warning.
  std::string lots;
  for (int i = 0; i < kMaxAnnotations + 5; ++i) lots += "{MARKER=100," + std::to_string(i + 1) + ",50,2}\r\n";
  f.boxes.shown.clear();
  f.surface.record = false;  // 2000 markers drawn on page 1 need no record
  f.surface.Clear();
  ASSERT_EQ(f.Load(ThreePageReport(lots), "big.kex"), ActivationOutcome::Loaded);
  EXPECT_EQ(f.Used().size(), static_cast<size_t>(kMaxAnnotations));
  EXPECT_EQ(f.boxes.shown.size(), 1u);
}

TEST(AnnotatedReport, AFailedWriteKeepsTheCopyAndTheMarks) {
  AnnotFixture f;
  ASSERT_EQ(f.Load(ThreePageReport()), ActivationOutcome::Loaded);
  AnnotationTable& t = f.canvas.Table;
  AnnotationEntry check = Entry(kCheckKind, 1, 500, 900);
  check.Text = f.Picture(1);
  t.Slot(t.NewSlot()) = check;
  t.AnnotationsChanged = 1;
  const std::string file = f.loader.CurrentReportFile;
  ASSERT_TRUE(f.canvas.WriteAnnotatedReport(file, "", "", false, nullptr));
  const std::string first = kextest::ReadFile(file + "wm2");
  EXPECT_NE(first.find("{Check=500,900,1}"), std::string::npos);
  EXPECT_EQ(t.AnnotationsChanged, 1);  // written, not packed
  EXPECT_EQ(f.view.status, "Ready");
  EXPECT_EQ(f.view.Count("Status:<241>"), 1u);

  // The settings copy gone: nothing is written, the user is told, the marks stay.
  AnnotationEntry marker = Entry(kMarkerKind, 2, 1, 2);
  marker.Width = 500;  // a stroke's: one of no width reads back as the default width
  t.Slot(t.NewSlot()) = marker;
  const std::string settings = kextest::ReadFile(file + "$");
  ::unlink((file + "$").c_str());
  EXPECT_FALSE(f.canvas.WriteAnnotatedReport(file, "", "", false, nullptr));
  EXPECT_EQ(kextest::ReadFile(file + "wm2"), first);
  ASSERT_EQ(f.boxes.shown.size(), 1u);
  EXPECT_EQ(f.boxes.shown[0].text.substr(0, 5), "<470>");
  EXPECT_EQ(f.Used().size(), 2u);
  EXPECT_EQ(t.AnnotationsChanged, 1);

  // A pack that fails leaves the marks unsaved too; one that works saves them.
  struct Packer : ReportPacker {
    bool ok = false;
    std::string source, destination;
    bool PackReport(const std::string& s, const std::string& d, const std::string&) override {
      source = s;
      destination = d;
      return ok;
    }
  } packer;
  kextest::WriteFile(file + "$", settings);
  EXPECT_FALSE(f.canvas.WriteAnnotatedReport(file, f.dir / "out.kex", "", true, &packer));
  EXPECT_EQ(t.AnnotationsChanged, 1);
  packer.ok = true;
  EXPECT_TRUE(f.canvas.WriteAnnotatedReport(file, f.dir / "out.kex", "", true, &packer));
  EXPECT_EQ(packer.source, file + "wm2");
  EXPECT_EQ(packer.destination, f.dir / "out.kex");
  EXPECT_EQ(t.AnnotationsChanged, 0);
}

namespace {

// The texts printed on a page, in order.
std::vector<std::string> PrintedOn(AnnotFixture& f, int32_t page) {
  f.surface.Clear();
  f.ShowPage(page);
  std::vector<std::string> texts;
  for (const SurfaceCall& c : f.surface.calls)
    if (c.kind == SurfaceCallKind::Print && !c.text.empty()) texts.push_back(c.text);
  return texts;
}

}  // namespace

TEST(AnnotatedReport, AConvertedReportIsSavedAsItWasShown) {
  // A table applied twice gives other text; one that maps plain letters
  // would break the section markers of the copy.
  struct Case {
    const char* table;
    std::string report, head, shown;
  } cases[] = {
      {"233=84\r\n130=233\r\n",
       "CONVERSION=accents\r\nPAGELENGTH=3400\r\nPAGEWIDTH=8000\r\nMAXY=2400\r\nSPACING=240\r\n[HEADER]\r\nHead{\\N}\r\n[DATA]\r\n"
       "Caf\x82 cr\x82me{\\N}\r\n",
       "Head", "Caf\xe9 cr\xe9me"},
      {"65=66\r\n97=65\r\n",
       "CONVERSION=accents\r\nPaGELENGTH=3400\r\nPaGEWIDTH=8000\r\nMaXY=2400\r\nSPaCING=240\r\n[HEaDER]\r\nTop{\\N}\r\n[DaTa]\r\n"
       "aBBa{\\N}\r\n",
       "Top", "ABBA"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    AnnotFixture f;
    kextest::WriteFile(f.dir / "data/accents.cnv", c.table);
    ASSERT_EQ(f.Load(c.report), ActivationOutcome::Loaded);
    ASSERT_EQ(PrintedOn(f, 1), (std::vector<std::string>{c.head, c.shown}));
    AnnotationTable& t = f.canvas.Table;
    t.Slot(t.NewSlot()) = kextest::ReadCheck(1, 500, 300, f.Picture(1));
    const auto marks = Sorted(f.Used());
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(f.SaveAndReload(), ActivationOutcome::Loaded);
      EXPECT_EQ(PrintedOn(f, 1), (std::vector<std::string>{c.head, c.shown}));
      EXPECT_EQ(Sorted(f.Used()), marks);
    }
    EXPECT_TRUE(f.boxes.shown.empty());
  }
}

TEST(AnnotatedReport, AMarkerStaysWhereItWasWhateverSpacingTheLinesSet) {
  AnnotFixture f;
  // The last line leaves another spacing than the one the marker is read with.
  ASSERT_EQ(f.Load("PAGELENGTH=6000\r\nPAGEWIDTH=8000\r\nMAXY=4000\r\nSPACING=240\r\n[HEADER]\r\nH{\\N}\r\n[DATA]\r\n"
                   "{Marker=500,880,1000,1}\r\nA{\\N}\r\n{SPACING=600}B"),
            ActivationOutcome::Loaded);
  ASSERT_EQ(f.Used().size(), 1u);
  EXPECT_EQ(f.Used()[0].Y, 1000);
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    f.ShowPage(1);
    f.canvas.Table.AnnotationsChanged = 1;
    ASSERT_EQ(f.SaveAndReload(), ActivationOutcome::Loaded);
    ASSERT_EQ(f.Used().size(), 1u);
    EXPECT_EQ(f.Used()[0].Y, 1000);
    EXPECT_EQ(f.Used()[0].X, 500);
    EXPECT_NE(kextest::ReadFile(f.loader.CurrentReportFile).find("{Marker=500,880,1000,1}"), std::string::npos);
  }
}

TEST(AnnotatedReport, MarksAtTheEdgeOfThePageComeBackAtZero) {
  AnnotFixture f;
  ASSERT_EQ(f.Load(ThreePageReport()), ActivationOutcome::Loaded);
  AnnotationTable& t = f.canvas.Table;
  for (const AnnotationEntry& e : {kextest::ReadCheck(1, 0, 0, f.Picture(3)),
                                   // its band's top at 0
                                   kextest::ReadMarker(2, 0, 120, 800, 65535, f.canvas.CheckPictureFile),
                                   kextest::ReadYellowNote(1, 0, 0, "top left"),
                                   kextest::ReadTextNote(3, 0, 0, "corner", 1)})
    t.Slot(t.NewSlot()) = e;
  const auto before = Sorted(f.Used());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(f.SaveAndReload(), ActivationOutcome::Loaded);
    EXPECT_EQ(Sorted(f.Used()), before);
  }
  // A plain 0 written by hand still means where the line stands.
  ASSERT_EQ(f.Load(ThreePageReport("{CHECK=100,0,1}\r\n")), ActivationOutcome::Loaded);
  ASSERT_EQ(f.Used().size(), 1u);
  EXPECT_EQ(f.Used()[0].Y, 240);  // below the header line
}

TEST(AnnotatedReport, ATextNoteOnACrowdedPageKeepsABoxToShowIn) {
  AnnotFixture f;
  f.surface.record = false;
  ASSERT_EQ(f.Load(ThreePageReport()), ActivationOutcome::Loaded);
  AnnotationTable& t = f.canvas.Table;
  for (int i = 0; i < 120; ++i)
    t.Slot(t.NewSlot()) = kextest::ReadMarker(1, 100, 200 + 10 * i, 300, 65535, f.canvas.CheckPictureFile);
  t.Slot(t.NewSlot()) = kextest::ReadTextNote(1, 3000, 400, "still here", 1);
  ASSERT_EQ(f.SaveAndReload(), ActivationOutcome::Loaded);
  ASSERT_EQ(f.Used().size(), 121u);
  const AnnotationEntry note = f.Used().back();
  ASSERT_EQ(note.Kind, kTextNoteKind);
  EXPECT_GE(note.ControlIndex, 1);
  EXPECT_LE(note.ControlIndex, kMaxTextNotesOnPage);
  f.ShowPage(1);
  ASSERT_EQ(f.view.layout.Notes.size(), 1u);
  EXPECT_EQ(f.view.layout.Notes[0].Text, "still here");
  EXPECT_EQ(f.view.layout.Notes[0].ControlIndex, note.ControlIndex);
}

// The lines a save keeps as they stand go by unread where the store reads
// its records from the report's text: the copy written so is the copy
// written from the same records read one line at a time, whatever the
// lines hold.
TEST(AnnotatedReport, ACopyFromTheReportsTextIsTheCopyFromItsRecords) {
  const std::string head = "PAGELENGTH=3400\r\nPAGEWIDTH=12000\r\nMAXY=2400\r\nSPACING=240\r\n";
  auto rows = [](int n, const std::string& text) {
    std::string r;
    for (int i = 1; i <= n; ++i) r += "{S=10}{100}Region " + std::to_string(i) + "{3000}" + text + "{\\N}\r\n";
    return r;
  };
  std::string manyPages = head + "[HEADER]\r\n{S=10;B=1}{100}Region{\\N}\r\n[FOOTER]\r\n{S=8}Page @@pag{\\N}\r\n[DATA]\r\n";
  for (int i = 1; i <= 3000; ++i)
    manyPages += "{S=9}{100}Region " + std::to_string(i) + "{3000}Product{\\N}" + (i % 60 ? "" : "{\\NP}") + "\r\n";
  const struct {
    const char* name;
    std::string report;
  } cases[] = {
      {"lines of closed blocks on many pages", manyPages},
      {"mark words in any case, in blocks and out",
       head + "[HEADER]\r\n[DATA]\r\n" + rows(10, "check") + "{Check=500,300,1}" + rows(3, "x") +
           "a ynote and a tnote{\\N}\r\n{B=1}MARKER{\\N}\r\n{cHeCk=+0,600,2}Row{\\N}\r\n{YNote}x{\\N}\r\n" + rows(30, "y")},
      {"blocks open, empty, closed first or carried over lines",
       head + "[HEADER]\r\n[DATA]\r\n" + rows(5, "a") + "x}{\\N}\r\n{}{\\N}\r\nrow {B=1\r\n}text{\\N}\r\n{a{b}c{\\N}\r\n" +
           "text{S=12;\r\nCheck=100,200,1}{\\N}\r\nx{B=1\r\n{Check=100,250,1}y}z{\\N}\r\n{\\N}{\r\n" + rows(25, "b") + "}" + rows(40, "c")},
      {"lines untrimmed, blank, or ended by LF or CR alone",
       head + "[HEADER]\r\n[DATA]\r\n" + rows(5, "a") + "  Lead{\\N}\r\nTrail{\\N}  \r\n   \r\n\r\nlf{\\N}\ncr{\\N}\r" +
           rows(40, "d")},
      {"include lines kept as text", head + "[HEADER]\r\n[DATA]\r\n" + rows(5, "a") + "{COPY=r.kex}\r\n" + rows(30, "e")},
      {"markers, headings and bracketed lines",
       head + "[HEADER]\r\nHead{\\N}\r\n[FOOTER]\r\n{Check=300,100,1}Foot{\\N}\r\n[DATA]\r\n" + rows(15, "f") +
           ":Section 2\r\n[x]\r\n[{a}]\r\n[HEADER]\r\n  [data]  \r\n" + rows(40, "g")},
      {"lines of two records", head + "[HEADER]\r\n[DATA]\r\n" + rows(3, "h") + "{B=1}" + std::string(600, 'w') +
                                   "{\\N}\r\n" + rows(3, "i") + std::string(520, 'v') + "{CHECK=1,2,1}\r\n" + rows(30, "j")},
      {"other delimiters", "OPEN=<\r\nCLOSE=>\r\n" + head + "[HEADER]\r\n[DATA]\r\n{S=10}{100}a<\\N>\r\n<S=9>b{}<\\N>\r\n" +
                               "<Check=5,6,1>c<\\N>\r\n<>x<\\N>\r\n" + rows(30, "k")},
      {"letters for delimiters", "OPEN=a\r\nCLOSE=z\r\n" + head + "[HEADER]\r\n[DATA]\r\nAlpha aB=1zbeta\r\naS=9zText\r\n" +
                                     "aCheck=5,6,1zc\r\n" + rows(30, "l")},
      {"one delimiter for both", "OPEN=|\r\nCLOSE=|\r\n" + head + "[HEADER]\r\n[DATA]\r\n|S=10|a|\\N|\r\n" + rows(30, "m")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotFixture f;
    ASSERT_EQ(f.Load(c.report), ActivationOutcome::Loaded);
    ASSERT_TRUE(f.session.Store.HoldsText());
    AnnotationTable& t = f.canvas.Table;
    // Marks of the window's own on every page, among those read.
    for (int32_t p = 1; p <= f.session.PageCount(); ++p) {
      AnnotationEntry check = Entry(kCheckKind, p, 500, 300 + 20 * p);
      check.Text = f.Picture(1);
      t.Slot(t.NewSlot()) = check;
    }
    const AnnotatedCopyResult fromText = WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, t);
    ASSERT_TRUE(fromText.ok) << fromText.error;
    const std::string text = kextest::ReadFile(fromText.path);

    const std::string records = f.dir / "records.$$$";
    kextest::WriteFile(records, kextest::StoreBytes(f.session.Store));
    f.session.Store.Close();
    ASSERT_TRUE(f.session.Store.Open(records));
    ASSERT_FALSE(f.session.Store.HoldsText());
    const AnnotatedCopyResult fromRecords = WriteAnnotatedCopy(f.session, f.loader.CurrentReportFile, t);
    ASSERT_TRUE(fromRecords.ok) << fromRecords.error;
    EXPECT_EQ(text, kextest::ReadFile(fromRecords.path));
    EXPECT_EQ(fromText.digest, fromRecords.digest);
    EXPECT_EQ(fromText.form.Plain, fromRecords.form.Plain);
    EXPECT_EQ(fromText.form.PageMarks, fromRecords.form.PageMarks);
  }
}
