// The paper shows the window's page: every page of generated reports and
// listings, as the window draws it with its marks, against the pages the
// PDF converter, the print program and a host of the library print. Paper
// is the window's page moved by the print-only margins (PLM less LM, PTM
// less TM) and scaled by the print zoom, on a sheet as large as the page;
// nothing else of printing changes it. Compared as ink, and as colour so
// that what lies on top shows, in the paper's frame at the window's scale.
#include <gtest/gtest.h>

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#include "control/WindowBesidePaper.h"
#include "platform/RelaySurface.h"
#include "support/PageInk.h"
#include "support/PropertySeeds.h"

namespace {

using kextest::ControlFixture;
using kextest::PaperRule;
using kextest::PrintChoices;
using kextest::Window;

// The window's scale: 100 per cent at 96 dots an inch.
constexpr double kTwipsPerDot = 15;

// A generated report or listing, with the print program's choices for it.
struct Generated {
  std::string file;  // its name in the test's folder
  std::string text;
  std::string kexIni;  // KEX.INI of the data folder, "" for none
  PrintChoices choices;
};

// Draws of one seed, with the values reports are made of.
struct Draw : kextest::Draw {
  // A font size in quarter points: mostly 6 to 24, now and then down to 1
  // or up to 72.
  std::string Size() {
    const int quarters = OneIn(8) ? Pick(4, 24) : OneIn(7) ? Pick(96, 288) : Pick(24, 96);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%g", quarters / 4.0);
    return buffer;
  }
  // A colour by index (0 to 15, white and the light ones among them) or by
  // its parts.
  std::string Colour() {
    if (OneIn(2)) return std::to_string(Pick(0, 15));
    return std::to_string(Pick(0, 255)) + "," + std::to_string(Pick(0, 255)) + "," + std::to_string(Pick(0, 255));
  }
};

// A report's page as the generator knows it, twips: where its edges are.
struct Sides {
  int width = 11900, length = 16840;
};

// Papers of every shape: by name (rotated ones among them), by any number
// of the table, and the report's own sizes, wider than long too; any of
// them turned by ORIENTATION=2; and the paper sent to the printer: none,
// a yes or no, the page's own or another.
std::string Paper(Draw& d, Sides& sides) {
  static const char* names[] = {"A6",       "A6ROTATED", "A5",           "A5ROTATED",      "A4",
                                "A4ROTATED", "LETTER",   "STATEMENT",    "JAPANESEPOSTCARD", "ENVELOPEC6",
                                "PRC32K",   "SCREEN",    "B6(JIS)ROTATED", "ENVELOPEMONARCH", "Z9"};
  std::string settings, name;
  switch (d.Pick(0, 5)) {
    case 0:
    case 1: name = names[d.Pick(0, std::size(names) - 1)]; break;
    case 2: name = std::to_string(d.Pick(1, 133)); break;
    case 3:
      sides = {d.Pick(40, 120) * 100, d.Pick(25, 90) * 100};
      settings = std::string(d.OneIn(2) ? "PAPERSIZE=(CUSTOM)\n" : "") + "PAGEWIDTH=" + std::to_string(sides.width) +
                 "\nPAGELENGTH=" + std::to_string(sides.length) + "\n";
      break;
    default:
      sides = {d.Pick(30, 90) * 100, d.Pick(30, 90) * 100};
      settings = "PAGEWIDTH=" + std::to_string(sides.width) + "\nPAGELENGTH=" + std::to_string(sides.length) + "\n";
      break;
  }
  if (!name.empty()) {
    settings = "PAPERSIZE=" + name + "\n";
    if (const auto paper = kex::LookUpPaper(name)) sides = {paper->width, paper->length};
  }
  if (d.OneIn(5)) {
    const bool turned = !d.OneIn(4);
    settings += turned ? "ORIENTATION=2\n" : "ORIENTATION=1\n";
    if (turned) std::swap(sides.width, sides.length);
  }
  if (d.OneIn(5))
    settings += "SENDPAPERTOPRINTER=" + std::string(d.OneOf({"Y", "N", "A4", "A5", "LETTER", "A3", "A6"})) + "\n";
  return settings;
}

// A place along a side of `side` twips: mostly on the page, now and then
// at 0 (the drawing position, for the commands that default it), on an
// edge, just inside or past it, or before the page.
int At(Draw& d, int side) {
  switch (d.Pick(0, 11)) {
    case 0: return 0;
    case 1: return d.Pick(1, 30) * 10;
    case 2: return side - d.Pick(0, 40) * 10;
    case 3: return side;
    case 4: return side + d.Pick(1, 200) * 10;
    case 5: return -d.Pick(1, 100) * 10;
    default: return d.Pick(0, std::max(side / 100, 1)) * 100;
  }
}

std::string Name(const std::string& prefix, int n) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%03d", prefix.c_str(), n);
  return buffer;
}

// Every word that makes text runs barcodes.
const char* const kBarcodeWords[] = {"BAR",  "B39",   "B32",  "B128B",    "BEAN128",  "BEAN128N", "B128C",
                                     "EAN13", "BEAN13", "EAN8", "BEAN8", "B2OF5BAR", "B2OF5INT", "B2OF5IND"};

// Text a barcode of `kind` is given: what the kind encodes, now and then
// what it cannot.
std::string BarcodeText(Draw& d, const std::string& kind) {
  auto digits = [&](int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += static_cast<char>('0' + d.Pick(0, 9));
    return s;
  };
  if (d.OneIn(8)) return d.OneOf({"abc", "12A4", "", "K-9.$/+%", "1234567890123456789"});
  if (kind == "BAR" || kind == "B39") return d.OneOf({"KEX", "A1-B.2", "k39 x", "$/+%", "*AB*", "#12#"}) + digits(2);
  if (kind == "EAN13" || kind == "BEAN13") return digits(d.OneOf({12, 13}));
  if (kind == "EAN8" || kind == "BEAN8") return digits(d.OneOf({7, 8}));
  if (kind == "B128C") return digits(d.Pick(1, 6) * 2);
  if (kind == "B32") return digits(d.OneOf({8, 9}));
  if (kind == "B2OF5BAR" || kind == "B2OF5INT" || kind == "B2OF5IND") return digits(d.Pick(2, 12));
  return d.OneOf({"Kex", "Order 12", "a+b=c", "1234"}) + digits(d.Pick(0, 4));
}

// Letters of a code page's upper half: one-byte sets, and the two-byte
// sets as each writes its letters.
std::string CodePageLetters(int charset) {
  switch (charset) {
    case 128: return "\x82\xa0\x82\xa2\x82\xa4 \x93\xfa\x96\x7b";
    case 129: return "\xb0\xa1\xb0\xa2 \xc7\xd1";
    case 134: return "\xc4\xe3\xba\xc3 \xd6\xd0";
    case 136: return "\xa4\x40\xa4\x41 \xa4\xa4";
    default: return "\xc1\xe2\xe3 \xd0\xf1\xfe \xaa\xba";
  }
}

// A line of what the draws above leave out, from a stream of its own so
// that each seed's other lines stay as they were: text in every code page,
// an angle that text cancels, charts dressed in all their settings, and a
// footer of boxes and barcodes begun among the data.
std::string MoreLine(Draw& d, const Sides& page, const std::string& name) {
  std::ostringstream r;
  const int at = d.Pick(0, std::max(page.width / 200, 1)) * 100;
  switch (d.Pick(0, 3)) {
    case 0: {
      const int charset = d.OneOf({161, 162, 163, 177, 178, 186, 204, 222, 238, 128, 129, 134, 136, 2, 255});
      r << "{CS=" << charset << ";F=" << d.OneOf({"Arial", "Times New Roman", "Courier New", "Tahoma"}) << "}{" << at
        << "}" << name << " " << CodePageLetters(charset) << "{CS=0}{\\N}\n";
      break;
    }
    case 1:
      r << "{" << d.OneOf({"ANG=45", "ANG=90", "ANG=180", "ANG=400", "VERT", "VERTBAR"}) << "}{" << at << "}" << name
        << " not turned{\\N}\n";
      break;
    case 2:
      r << "{GRAPH_TYPE=" << d.OneOf({"bar", "line", "pie"}) << ";GRAPH_TITLE=" << name
        << ";GRAPH_BACKGROUND=" << d.OneOf({"", "255,240,200", "#C0FFC0", "NAVY", "16777215"})
        << ";GRAPH_TITLE_FONT=" << d.OneOf({"Times New Roman", "Courier New", ""})
        << ";GRAPH_TITLE_FONTSIZE=" << d.OneOf({"", "6", "20", "0"}) << ";GRAPH_TITLE_FONTCOLOR=" << d.OneOf({"", "RED", "0,0,160"})
        << ";GRAPH_LAYOUT_VALUES=" << d.OneOf({"", "Jan|Feb|Mar", "North,South,East,West"})
        << ";GRAPH_LAYOUT_FONTSIZE=" << d.OneOf({"", "5", "12"})
        << ";GRAPH_SHOWSERIESTITLES=" << d.OneOf({"Y", "N"}) << ";GRAPH_SHOWAXIS=" << d.OneOf({"Y", "N"})
        << ";GRAPH_SHOWAXISBACKGROUND=" << d.OneOf({"Y", "N"}) << ";GRAPH_AXISCOLOR_1=" << d.OneOf({"", "GRAY", "0,128,0"})
        << ";GRAPH_AXISCOLOR_2=" << d.OneOf({"", "SILVER", "255,255,224"})
        << ";GRAPH_SERIE_1_VALUES=" << d.OneOf({"3|1|4|1|5", "-2|4|-1", "0|0|0", "1e3|2|3"})
        << ";GRAPH_SERIE_1_NAME=" << d.OneOf({"", "First"}) << ";GRAPH_SERIE_1_SHOWVALUES=" << d.OneOf({"Y", "N"})
        << ";GRAPH_SERIE_1_FORMAT=" << d.OneOf({"", "0.00", "#,##0"}) << ";GRAPH_SERIE_1_COLOR=" << d.OneOf({"", "ORANGE", "200,0,0"})
        << ";GRAPH_SERIE_3_VALUES=" << d.OneOf({"", "1|2|3|4"}) << ";GRAPH_SERIE_4_VALUES=" << d.OneOf({"", "5|4|3"})
        << ";GRAPH_SERIE_4_TYPE=" << d.OneOf({"", "line", "bar"}) << ";GRAPH_SERIES=" << d.OneOf({"", "2", "4", "9"})
        << ";GRAPH_PIE_COLOR_1=" << d.OneOf({"", "LIME", "#FF00FF"}) << ";GRAPH_PIE_COLOR_3=" << d.OneOf({"", "TEAL"})
        << ";GRAPH_WIDTH=" << d.Pick(10, 60) * 100 << ";GRAPH_HEIGHT=" << d.Pick(8, 40) * 100 << ";BUILDGRAPH="
        << (d.OneIn(3) ? "" : std::to_string(At(d, page.width))) << "," << (d.OneIn(2) ? "0" : std::to_string(At(d, page.length)))
        << "}{100}" << name << " dressed chart{\\N}\n";
      break;
    default: {
      static const char* kinds[] = {"BAR", "EAN8", "EAN13", "B128B", "B2OF5INT"};
      const std::string kind = kinds[d.Pick(0, std::size(kinds) - 1)];
      r << "[FOOTER]\n{W=" << d.Pick(1, 4) << "}{BOX=100,," << d.Pick(10, 50) * 100 << "," << d.Pick(2, 8) * 100
        << "}{W=1}{S=" << d.Size() << "}{200}" << name << " boxed footer{\\N}\n{S=" << d.Size() << "}{100}{" << kind
        << "}{" << d.Pick(10, 40) * 100 << "}" << BarcodeText(d, kind) << "{NOBAR}{\\N}\n[DATA]\n";
      break;
    }
  }
  return r.str();
}

// The marks of a report as a save writes them, each kind at, on and past
// every edge of the page.
std::string Mark(Draw& d, const Sides& page, int n) {
  std::ostringstream m;
  const int x = At(d, page.width), y = At(d, page.length);
  switch (d.Pick(0, 3)) {
    case 0: m << "{Check=" << x << "," << y << "," << d.OneOf({"1", "2", "3", "4", "5", "", "7"}) << "}\n"; break;
    case 1:
      m << "{Marker=" << x << "," << y << "," << d.OneOf({0, d.Pick(1, 60) * 100, page.width + 500}) << ","
        << d.OneOf({"1", "2", "3", "4", "5", "", "9"}) << "}\n";
      break;
    case 2:
      m << "{YNoteColor=" << d.OneOf({"0,0,0,255,255,128", "0,0,160,255,220,220", "0,0,0,255,255,255", ""}) << "}\n";
      for (int piece = d.Pick(0, 3); piece > 0; --piece)
        m << "{YnoteText=" << d.OneOf({"note", "a longer note that wraps in its box", "", "Total: 12,345.67"}) << " " << n
          << "}\n";
      m << "{YNote=" << x << "," << y << "," << d.Pick(3, 50) * 100 << "," << d.Pick(3, 25) * 100 << ","
        << d.OneOf({"Arial", "Tahoma", "Times New Roman", "\"Courier New\"", ""}) << ","
        << d.OneOf({"0", "6", "8", "9", "12", "20"}) << "," << d.OneOf({"0", "1"}) << "," << d.OneOf({"0", "1"}) << "}\n";
      break;
    default:
      m << "{TNoteColor=" << d.OneOf({"0,0,0,224,224,224", "150,0,0,255,255,255", "0,0,0,255,255,128", ""}) << "}\n"
        << "{TnoteText=" << d.OneOf({"text note", "x", "a text note of several words"}) << " " << n << "}\n"
        << "{TNote=" << x << "," << y << "," << d.OneOf({"Arial", "Tahoma", "Times New Roman", ""}) << ","
        << d.OneOf({"0", "7", "9", "12", "18"}) << "," << d.OneOf({"0", "1"}) << "," << d.OneOf({"0", "1"}) << "}\n";
      break;
  }
  return m.str();
}

// The settings block of a report: paper, margins and print-only margins,
// print zoom, width scale, data area, spacing, bar width and COMMON line,
// each from its whole range.
std::string Settings(Draw& d, Sides& page) {
  std::ostringstream r;
  r << Paper(d, page);
  auto margin = [&](int side) -> std::string {
    switch (d.Pick(0, 9)) {
      case 0: return std::to_string(side + d.Pick(0, 20) * 100);  // wider than the page
      case 1: return d.OneOf({"-500", "abc", "", "1e9"});
      default: return std::to_string(d.Pick(0, 30) * 50);
    }
  };
  if (d.OneIn(3)) r << "LM=" << margin(page.width) << "\n";
  if (d.OneIn(3)) r << "TM=" << margin(page.length) << "\n";
  if (d.OneIn(3)) r << "PLM=" << margin(page.width) << "\n";
  if (d.OneIn(3)) r << "PTM=" << margin(page.length) << "\n";
  if (d.OneIn(3)) {
    std::string zoom;
    switch (d.Pick(0, 5)) {
      case 0: zoom = "100"; break;
      case 1: zoom = std::to_string(d.Pick(1, 1000)); break;
      case 2: zoom = d.OneOf({"0", "-5", "abc", "50.5", "75%"}); break;
      default: zoom = std::to_string(d.Pick(5, 60) * 5); break;
    }
    r << "ZOOMTOPRINT=" << zoom << "\n";
  }
  if (d.OneIn(4))
    r << "DES=" << (d.OneIn(2) ? d.Pick(85, 115) : d.OneIn(4) ? d.OneOf({0, 200, 250, -80}) : d.Pick(1, 199)) << "\n"
      << "$A=" << d.Pick(0, 40) * 100 << "\n";
  if (d.OneIn(4)) r << "MAXY=" << (d.OneIn(4) ? d.Pick(1, 400) * 100 : page.length - d.Pick(2, 20) * 100) << "\n";
  if (d.OneIn(3)) r << "SPACING=" << d.OneOf({150, 200, 240, 300, 400, 0}) << "\n";
  if (d.OneIn(5)) r << "BARWIDTH=" << d.OneOf({"1", "2", "3", "15", "25", "0.5", "abc"}) << "\n";
  if (d.OneIn(4))
    r << "COMMON=" << d.OneOf({"{S=9}{100}COMMON LINE{\\N}", "{B=Y}{200}Common heading{B=N}{5000}PAG{\\N}",
                               "{BOX=100,,4000,300}{200}Boxed common{\\N}", "{C=0,0,160}{S=14}{100}COMMON{C=0}{\\N}"})
      << "\n";
  return r.str();
}

// The print program as the viewer starts it: its zoom field the report's
// own (left empty) or what the user typed; now and then some pages, or the
// pages without their marks.
PrintChoices Choices(Draw& d) {
  PrintChoices c;
  c.zoom = d.OneIn(3) ? std::to_string(d.Pick(10, 200)) : "";
  if (d.OneIn(4)) c.pages = d.OneOf({"2", "2-3", "1,3", "3-9"});
  if (d.OneIn(5)) c.even = false;
  if (d.OneIn(5)) c.marks = false;
  return c;
}

// A report of `seed`: settings from their whole ranges, headers, footers
// and a common line, then named lines among which every drawing command,
// every barcode kind, charts, marks, page breaks, hidden regions and text
// of every code page fall, and things drawn over one another.
Generated Report(unsigned seed) {
  Draw d{{std::mt19937(seed)}};
  Generated g;
  g.file = "page" + std::to_string(seed) + ".kex";
  Sides page;
  std::ostringstream r;
  r << Settings(d, page);
  r << "[HEADER]\n";
  for (int n = d.Pick(0, 3); n > 0; --n)
    r << d.OneOf({"{S=" + d.Size() + ";B=Y}{100}Head of the report{\\N}", std::string("{LINE=100,4000}{\\N}"),
                  std::string("{A=R}{4000}Page {PAG} of {OFPAG}{A=L}{\\N}"),
                  "{F=Times New Roman;S=" + d.Size() + "}{300}@@pag / @@ofpag{\\N}"})
      << "\n";
  if (d.OneIn(2)) {
    r << "[FOOTER]\n";
    for (int n = d.Pick(1, 3); n > 0; --n)
      r << d.OneOf({"{S=" + d.Size() + "}{200}Page {PAG}{\\N}", std::string("{LINE=100,3000,1}{\\N}"),
                    std::string("{I=Y}{100}Footer words{I=N}{\\N}")})
        << "\n";
  }
  r << "[DATA]\n";
  const int lines = d.Pick(4, 30);
  auto x = [&] { return At(d, page.width); };
  auto y = [&] { return At(d, page.length); };
  auto onLine = [&] { return d.Pick(0, std::max(page.width / 200, 1)) * 100; };  // a place on the page
  static const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Tahoma", "Verdana", "No Such Face"};
  Draw more{{std::mt19937(seed ^ 0x5bd1e995u)}};
  for (int n = 1; n <= lines; ++n) {
    const std::string name = Name("L", n);
    if (more.OneIn(5)) r << MoreLine(more, page, Name("M", n));
    r << "{S=" << d.Size() << "}";
    switch (d.Pick(0, 25)) {
      case 0:
      case 1:
        r << "{F=" << faces[d.Pick(0, std::size(faces) - 1)] << ";B=" << d.OneOf({"Y", "N"}) << ";I="
          << d.OneOf({"Y", "N"}) << ";U=" << d.OneOf({"Y", "N"}) << ";ST=" << d.OneOf({"Y", "N"}) << "}{" << onLine()
          << "}" << name << " " << d.OneOf({"words", "Total 12,345.67", "\xC4rger \xFC" "ber \x80 5", "MIXED case"})
          << "{B=N;I=N;U=N;ST=N}{\\N}\n";
        break;
      case 2: r << "{A=" << d.OneOf({"R", "C"}) << "}{" << onLine() << "}" << name << " aligned{A=L}{\\N}\n"; break;
      case 3:
        r << "{W=" << d.Pick(1, 10) << "}{LINE=" << x() << "," << x() << (d.OneIn(3) ? ",1" : "") << "}{W=1}{100}" << name
          << "{\\N}\n";
        break;
      case 4:
        r << "{W=" << d.Pick(1, 4) << ";XYLINE=" << x() << "," << (d.OneIn(2) ? "" : std::to_string(y())) << "," << x()
          << "," << (d.OneIn(2) ? "" : std::to_string(y())) << (d.OneIn(4) ? ",1" : "") << ";W=1}{100}" << name
          << "{\\N}\n";
        break;
      case 5:
        r << "{ANYLINE=" << x() << ",," << d.Pick(-30, 30) * 100 << "," << (d.OneIn(2) ? "" : std::to_string(d.Pick(-5, 5) * 100))
          << "}{100}" << name << "{\\N}\n";
        break;
      case 6:
        r << "{W=" << d.Pick(1, 6) << "}{BOX=" << x() << ",," << d.Pick(1, 40) * 100 << "," << d.Pick(1, 10) * 100
          << (d.OneIn(3) ? ",1" : "") << "}{W=1}{" << onLine() << "}" << name << "{\\N}\n";
        break;
      // A filled box under the line's text, or over it: a box that blanks
      // a value blanks it on paper too.
      case 7:
        r << "{C=" << d.Colour() << "}{BOXF=" << x() << ",," << d.Pick(1, 40) * 100 << "," << d.Pick(1, 6) * 100
          << "}{C=0}{" << onLine() << "}" << name << " on a box{\\N}\n";
        break;
      case 8: {
        const int at = onLine();
        r << "{" << at << "}" << name << " COVERED TEXT{C=" << d.OneOf({"15", "14", "7", "255,255,255", "12", "0,0,160"})
          << ";BOXF=" << at + d.Pick(0, 10) * 100 << ",0," << d.Pick(5, 30) * 100 << "," << d.Pick(2, 6) * 100
          << "}{C=0}{\\N}\n";
        break;
      }
      case 9:
        r << "{C=" << d.Colour() << "}";
        if (d.OneIn(2)) r << "{CIRCLE=" << (d.OneIn(3) ? "" : std::to_string(x())) << "," << (d.OneIn(2) ? "" : std::to_string(y())) << ","
                          << (d.OneIn(3) ? "" : std::to_string(d.Pick(1, 20) * 50)) << "}";
        else r << "{CIRC=" << (d.OneIn(3) ? "" : std::to_string(x())) << "," << (d.OneIn(2) ? "" : std::to_string(y())) << ","
               << (d.OneIn(3) ? "" : std::to_string(d.Pick(1, 20) * 100)) << "}";
        r << "{C=0}{" << onLine() << "}" << name << "{\\N}\n";
        break;
      // A picture under the line's text, or over it.
      case 10:
        r << "{PIC=" << d.OneOf({"pic.bmp", "pic.png", "white.png", "pic.jpg", "missing.png"}) << "," << x() << ","
          << (d.OneIn(2) ? "" : std::to_string(y())) << "," << (d.OneIn(2) ? "" : std::to_string(d.Pick(1, 30) * 100)) << ","
          << (d.OneIn(2) ? "" : std::to_string(d.Pick(1, 15) * 100)) << "}{100}" << name << "{\\N}\n";
        break;
      case 11: {
        const int at = onLine();
        r << "{" << at << "}" << name << " UNDER A PICTURE{PIC=" << d.OneOf({"white.png", "pic.png", "pic.bmp"}) << ","
          << at + d.Pick(0, 10) * 100 << ",0," << d.Pick(5, 30) * 100 << "," << d.Pick(2, 6) * 100 << "}{\\N}\n";
        break;
      }
      case 12:
      case 13: {
        const std::string kind = kBarcodeWords[d.Pick(0, std::size(kBarcodeWords) - 1)];
        r << "{100}" << name;
        if (d.OneIn(3)) r << "{BARWIDTH=" << d.OneOf({"1", "2", "3", "4", "15", "25", "40", "0.5", "1.5", "0"}) << "}";
        if (d.OneIn(3)) r << "{BARHEIGHT=" << d.Pick(1, 12) * 100 << "}";
        if (d.OneIn(4)) r << "{" << d.OneOf({"VERT", "VERTBAR", "ANG=90", "ANG=45"}) << ";" << kind << "}";
        else r << "{" << kind << "}";
        r << "{" << d.Pick(10, std::max(page.width / 100 - 10, 11)) * 100 << "}" << BarcodeText(d, kind) << "{NOBAR}{\\N}\n";
        break;
      }
      case 14:
        r << "{GRAPH_TYPE=" << d.OneOf({"bar", "line", "pie"}) << ";GRAPH_TITLE=" << d.OneOf({"Sales", " Totals", ""})
          << ";GRAPH_SERIE_1_TYPE=" << d.OneOf({"bar", "line", "pie"}) << ";GRAPH_SERIE_1_VALUES="
          << d.OneOf({"1|2|3", "5,1,4,2", "10|0|7|3|9", ""}) << ";GRAPH_SERIE_2_VALUES=" << d.OneOf({"", "2|2|2"})
          << ";GRAPH_WIDTH=" << d.Pick(10, 60) * 100 << ";GRAPH_HEIGHT=" << d.Pick(8, 40) * 100
          << ";BUILDGRAPH=" << (d.OneIn(3) ? "" : std::to_string(x())) << "," << (d.OneIn(2) ? "0" : std::to_string(y()))
          << "}{100}" << name << " chart{\\N}\n";
        break;
      case 15:
      case 16:
        r << "\n" << Mark(d, page, n) << "{100}" << name << " marked{\\N}\n";
        break;
      // A marker on a filled box and its text.
      case 17:
        r << "\n{Marker=" << d.OneOf({0, 100, 1000}) << ",0," << d.Pick(5, 40) * 100 << "," << d.Pick(1, 5) << "}\n{C="
          << d.Colour() << "}{BOXF=" << onLine() << ",," << d.Pick(5, 40) * 100 << "," << d.Pick(1, 4) * 100 << "}{C=0}{100}"
          << name << " under a marker{\\N}\n";
        break;
      case 18: r << "{100}" << name << "{\\NP}\n"; break;
      case 19:
        r << "{XY=" << x() << (d.OneIn(4) ? "," + std::to_string(y()) : "") << "}" << name << "{TAB="
          << d.Pick(-10, 30) * 100 << "}placed{\\N}\n";
        break;
      // What prints not: the window hides it too, as its user asked.
      case 20:
        r << "{100}" << name << " {NOPRINT}hidden words{BOX=2000,,1000,200}{PRINT} shown{\\N}\n";
        if (d.OneIn(3)) r << "{NOPRINT}{100}a hidden line{\\N}\n{PRINT}\n";
        break;
      case 21:
        r << d.OneOf({"{UPPER=Y}", "{LOWER=Y}", "{FUP=Y}", "{FORMAT=0.00}", "{TRIM=N}"}) << "{100}" << name
          << d.OneOf({" mixed Case words", "   1234.5   ", " the.first letters"})
          << "{UPPER=N;LOWER=N;FUP=N;FORMAT=;TRIM=Y}{\\N}\n";
        break;
      case 22: r << "{100}" << name << " page {PAG} of {OFPAG} @@pag-@@ofpag{\\N}\n"; break;
      case 23: r << "{C=" << d.Colour() << "}{" << onLine() << "}" << name << " in colour{C=0}{\\N}\n"; break;
      default: r << "{" << onLine() << "}" << name << " plain words{\\N}\n"; break;
    }
  }
  g.text = r.str();
  g.choices = Choices(d);
  return g;
}

// A pen's width over the whole range W takes: mostly a few dots, now and
// then none, less than none, no number, a fraction of a dot, many dots up
// to the widest, or wider than any page takes.
std::string Pen(Draw& d) {
  switch (d.Pick(0, 11)) {
    case 0: return d.OneOf({"0", "-3", "abc", "", "-0.5", "1e-9"});
    case 1: return d.OneOf({"0.1", "0.4", "0.5", "0.75", "1.5", "2.5", "3.49"});
    case 2: return std::to_string(d.Pick(11, 60));
    case 3: return std::to_string(d.OneIn(3) ? 250 : d.Pick(61, 250));
    case 4: return d.OneOf({"251", "1e9", "250.2"});
    default: return std::to_string(d.Pick(1, 10));
  }
}

// A circle's radius or diameter in twips over its whole range: left out
// (the default), finer than a dot, about a pen's width, up to large, or
// less than none.
std::string Radius(Draw& d) {
  switch (d.Pick(0, 7)) {
    case 0: return d.OneOf({"", "0", "abc", "-50"});
    case 1: return std::to_string(d.Pick(1, 20));
    case 2: return std::to_string(d.Pick(21, 300));
    case 3: return std::to_string(d.Pick(301, 4000));
    default: return std::to_string(d.Pick(1, 20) * 50);
  }
}

// A yellow note of every size and line count: from a sliver to most of a
// page, holding nothing, one word, many lines, lines broken by hand or
// words wider than the note, in every size of its font.
std::string YellowNote(Draw& d, const Sides& page, int n) {
  std::ostringstream m;
  m << "{YNoteColor=" << d.OneOf({"0,0,0,255,255,128", "0,0,160,255,220,220", "0,0,0,255,255,255", ""}) << "}\n";
  for (int piece = d.OneIn(3) ? d.Pick(4, 12) : d.Pick(0, 3); piece > 0; --piece)
    m << "{YnoteText="
      << d.OneOf({"note", "a longer note that wraps in its box", "", "Total: 12,345.67", "second line",
                  "Anextraordinarilylongwordwithoutanyblanks", "a b c d e f g h i j k l m n o p", "  blanks  "})
      << " " << n << "}\n";
  const int width = d.OneIn(6) ? d.Pick(1, 30) * 10 : d.Pick(3, 60) * 100;
  int height = 0;
  switch (d.Pick(0, 4)) {
    case 0: height = d.Pick(1, 30) * 10; break;
    case 1: height = d.Pick(30, 90) * 100; break;
    default: height = d.Pick(3, 25) * 100; break;
  }
  m << "{YNote=" << At(d, page.width) << "," << At(d, page.length) << "," << width << "," << height << ","
    << d.OneOf({"Arial", "Tahoma", "Times New Roman", "\"Courier New\"", ""}) << ","
    << d.OneOf({"0", "4", "6", "8", "9", "12", "20", "36"}) << "," << d.OneOf({"0", "1"}) << "," << d.OneOf({"0", "1"})
    << "}\n";
  return m.str();
}

// A line of a header or footer holding an element: a frame, a filled box,
// a rule across or down, a picture, a circle, a barcode or words, placed at
// the pen or by their own place on the page.
std::string BlockLine(Draw& d, const Sides& page) {
  const auto y = [&] { return d.OneIn(2) ? std::string() : std::to_string(At(d, page.length)); };
  std::ostringstream r;
  switch (d.Pick(0, 8)) {
    case 0:
      r << "{W=" << Pen(d) << "}{BOX=" << At(d, page.width) << "," << y() << "," << d.Pick(1, 60) * 100 << ","
        << d.Pick(1, 90) * 100 << (d.OneIn(4) ? ",1" : "") << "}{W=1}{200}Framed words{\\N}";
      break;
    case 1:
      r << "{C=" << d.OneOf({"14", "7", "200,230,255"}) << "}{BOXF=" << At(d, page.width) << "," << y() << ","
        << d.Pick(1, 60) * 100 << "," << d.Pick(1, 10) * 100 << "}{C=0}{300}On a band{\\N}";
      break;
    case 2: {
      const int x = At(d, page.width);
      r << "{W=" << Pen(d) << "}{XYLINE=" << x << "," << y() << "," << x << "," << At(d, page.length)
        << (d.OneIn(4) ? ",1" : "") << "}{W=1}{200}Ruled down{\\N}";
      break;
    }
    case 3:
      r << "{W=" << Pen(d) << "}{LINE=" << At(d, page.width) << "," << At(d, page.width) << "}{W=1}{\\N}";
      break;
    case 4:
      r << "{PIC=" << d.OneOf({"pic.png", "pic.bmp", "white.png"}) << "," << At(d, page.width) << "," << y() << ","
        << d.Pick(1, 30) * 100 << "," << d.Pick(1, 15) * 100 << "}{100}Pictured{\\N}";
      break;
    case 5:
      r << "{W=" << Pen(d) << ";CIRCLE=" << At(d, page.width) << "," << y() << "," << Radius(d) << ";W=1}{100}Ringed{\\N}";
      break;
    case 6:
      r << "{BARHEIGHT=" << d.Pick(1, 8) * 100 << "}{" << d.OneOf({"ANG=90;", "ANG=180;", ""})
        << d.OneOf({"B128B", "EAN8", "BAR"}) << "}{" << d.Pick(1, std::max(page.width / 100 - 10, 2)) * 100 << "}"
        << d.OneOf({"1234567", "KEX1"}) << "{NOBAR;ANG=0}{\\N}";
      break;
    default:
      r << "{S=" << d.Size() << "}{200}Page {PAG} words{\\N}";
      break;
  }
  return r.str() + "\n";
}

// A report of `seed` made of what the first generator draws from a narrow
// range or not at all: circles of every radius with every pen, pens from
// none to the widest on every shape, yellow notes of every size and line
// count, barcodes of every kind at every angle and at every edge, headers
// and footers holding elements, and elements placed by their own place
// anywhere on, beside or off the page; among plain words, with settings
// and print choices from their whole ranges.
Generated Elements(unsigned seed) {
  Draw d{{std::mt19937(seed * 2654435761u + 0x2545f491u)}};
  Generated g;
  g.file = "elements" + std::to_string(seed) + ".kex";
  Sides page;
  std::ostringstream r;
  r << Settings(d, page);
  r << "[HEADER]\n";
  for (int n = d.Pick(0, 3); n > 0; --n) r << BlockLine(d, page);
  if (d.OneIn(2)) {
    r << "[FOOTER]\n";
    for (int n = d.Pick(1, 3); n > 0; --n) r << BlockLine(d, page);
  }
  r << "[DATA]\n";
  const auto x = [&] { return std::to_string(At(d, page.width)); };
  const auto y = [&] { return std::to_string(At(d, page.length)); };
  const auto maybe = [&](const std::string& value) { return d.OneIn(3) ? std::string() : value; };
  for (int n = 1, lines = d.Pick(4, 30); n <= lines; ++n) {
    const std::string name = Name("E", n);
    r << "{S=" << d.Size() << "}";
    switch (d.Pick(0, 11)) {
      case 0:
      case 1:
        r << "{C=" << d.Colour() << ";W=" << Pen(d) << "}";
        if (d.OneIn(2)) r << "{CIRCLE=" << maybe(x()) << "," << maybe(y()) << "," << Radius(d) << "}";
        else r << "{CIRC=" << maybe(x()) << "," << maybe(y()) << "," << Radius(d) << "}";
        r << "{C=0;W=1}{" << d.Pick(0, std::max(page.width / 200, 1)) * 100 << "}" << name << "{\\N}\n";
        break;
      case 2:
        r << "{W=" << Pen(d) << "}";
        switch (d.Pick(0, 3)) {
          case 0: r << "{LINE=" << x() << "," << x() << (d.OneIn(3) ? ",1" : "") << "}"; break;
          case 1:
            r << "{XYLINE=" << x() << "," << maybe(y()) << "," << x() << "," << maybe(y()) << (d.OneIn(4) ? ",1" : "")
              << "}";
            break;
          case 2: r << "{ANYLINE=" << x() << ",," << d.Pick(-30, 30) * 100 << "," << d.Pick(-5, 5) * 100 << "}"; break;
          default:
            r << "{BOX=" << x() << "," << maybe(y()) << "," << d.OneOf({d.Pick(0, 40) * 100, d.Pick(1, 30)}) << ","
              << d.OneOf({d.Pick(0, 10) * 100, d.Pick(1, 30)}) << (d.OneIn(3) ? ",1" : "") << "}";
            break;
        }
        r << "{W=1}{100}" << name << "{\\N}\n";
        break;
      case 3:
      case 4:
        r << "\n" << YellowNote(d, page, n) << "{100}" << name << " noted{\\N}\n";
        break;
      case 5:
      case 6: {
        const std::string kind = kBarcodeWords[d.Pick(0, std::size(kBarcodeWords) - 1)];
        // At the line's start, beside its words, or at an edge of the page.
        int at = 0;
        switch (d.Pick(0, 3)) {
          case 0: at = d.Pick(0, 5) * 100; break;
          case 1: at = page.width - d.Pick(0, 30) * 100; break;
          default: at = d.Pick(10, std::max(page.width / 100 - 10, 11)) * 100; break;
        }
        const bool first = d.OneIn(2);
        if (!first) r << "{100}" << name;
        if (d.OneIn(3)) r << "{BARWIDTH=" << d.OneOf({"1", "2", "3", "4", "15", "25", "40", "0.5", "1.5", "0"}) << "}";
        if (d.OneIn(2)) r << "{BARHEIGHT=" << d.Pick(1, 40) * 100 << "}";
        r << "{" << d.OneOf({std::string("VERT"), std::string("VERTBAR"), std::string("ANG=90"), std::string("ANG=180"),
                             std::string("ANG=0"), "ANG=" + std::to_string(d.Pick(1, 359)), std::string("ANG=-90"),
                             std::string("ANG=400")})
          << ";" << kind << "}{" << at << "}" << BarcodeText(d, kind) << "{NOBAR;ANG=0}";
        if (first) r << "{100}" << name;
        r << "{\\N}\n";
        break;
      }
      case 7:
        // Placed by its own place on the page, whatever the line's.
        switch (d.Pick(0, 4)) {
          case 0:
            r << "{W=" << Pen(d) << "}{BOX=" << x() << "," << y() << "," << d.Pick(1, 40) * 100 << "," << d.Pick(1, 20) * 100
              << "}{W=1}";
            break;
          case 1:
            r << "{C=" << d.Colour() << ";W=" << Pen(d) << "}{BOXF=" << x() << "," << y() << ","
              << d.OneOf({d.Pick(0, 40) * 100, d.Pick(0, 30)}) << "," << d.OneOf({d.Pick(0, 20) * 100, d.Pick(0, 30)})
              << "}{C=0;W=1}";
            break;
          // Enlarged no further than about three times: the window smooths a
          // picture enlarged more, the PDF reader draws it in blocks.
          case 2:
            r << "{PIC=" << d.OneOf({"pic.bmp", "pic.png", "white.png"}) << "," << x() << "," << y() << ","
              << d.Pick(1, 30) * 100 << "," << d.Pick(1, 15) * 100 << "}";
            break;
          case 3:
            r << "{GRAPH_TYPE=" << d.OneOf({"bar", "line", "pie"}) << ";GRAPH_SERIE_1_VALUES=3|1|4;GRAPH_WIDTH="
              << d.Pick(10, 40) * 100 << ";GRAPH_HEIGHT=" << d.Pick(8, 30) * 100 << ";BUILDGRAPH=" << x() << "," << y()
              << "}";
            break;
          default: r << "{W=" << Pen(d) << ";XYLINE=" << x() << "," << y() << "," << x() << "," << y() << ";W=1}"; break;
        }
        r << "{100}" << name << " placed{\\N}\n";
        break;
      case 8: r << "{100}" << name << "{\\NP}\n"; break;
      case 9: r << "\n" << Mark(d, page, n) << "{100}" << name << " marked{\\N}\n"; break;
      default: r << "{" << d.Pick(0, std::max(page.width / 200, 1)) * 100 << "}" << name << " plain words{\\N}\n"; break;
    }
  }
  g.text = r.str();
  g.choices = Choices(d);
  return g;
}

// A listing of `seed` with the listing settings of KEX.INI: margins that
// a page can take and some no page can, sizes, orientations, form feeds,
// and marks written into its text.
Generated Listing(unsigned seed) {
  Draw d{{std::mt19937(seed)}};
  Generated g;
  g.file = "list" + std::to_string(seed) + ".txt";
  auto margin = [&] {
    switch (d.Pick(0, 9)) {
      case 0: return std::to_string(d.Pick(200, 600));  // wider than any page here
      case 1: return std::string(d.OneIn(2) ? "-1e308" : "-20");
      default: return std::to_string(d.Pick(0, 25));
    }
  };
  std::ostringstream ini;
  ini << "TXT_LEFT_MARGIN=" << margin() << "\nTXT_TOP_MARGIN=" << margin() << "\nTXT_BOTTOM_MARGIN=" << d.Pick(0, 20)
      << "\nTXT_FONTSIZE=" << d.Size() << "\n";
  if (d.OneIn(4)) ini << "TXT_ORIENTATION=LANDSCAPE\n";
  if (d.OneIn(2)) ini << "TXT_LENGTH=" << d.Pick(50, 120) * 100 << "\nTXT_WIDTH=" << d.Pick(50, 120) * 100 << "\n";
  g.kexIni = ini.str();
  std::ostringstream t;
  for (int n = 1, lines = d.Pick(5, 80); n <= lines; ++n) {
    const int mark = d.Pick(0, 24);
    if (mark == 0) t << "{{Check=" << d.Pick(0, 60) * 100 << "," << d.Pick(0, 40) * 100 << "," << d.Pick(1, 5) << "}}";
    t << Name("T", n) << std::string(static_cast<size_t>(d.Pick(1, 6)), ' ') << "listed line";
    if (mark == 1)
      t << "{{Marker=" << d.Pick(0, 40) * 100 << "," << d.Pick(0, 40) * 100 << "," << d.Pick(5, 30) * 100 << ","
        << d.Pick(1, 5) << "}}";
    if (mark == 2)
      t << "{{TNoteColor=0,0,0,224,224,224}}{{TnoteText=note " << n << "}}{{TNote=" << d.Pick(0, 60) * 100 << ","
        << d.Pick(0, 40) * 100 << ",Arial,9,0,0}}";
    if (mark == 3)
      t << "{{YNoteColor=0,0,0,255,255,128}}{{YnoteText=note " << n << "}}{{YNote=" << d.Pick(0, 60) * 100 << ","
        << d.Pick(0, 40) * 100 << ",2000,1000,Arial,9,0,0}}";
    if (d.OneIn(16)) t << '\f';
    t << "\n";
  }
  g.text = t.str();
  g.choices.zoom = "";
  return g;
}

Generated Generate(unsigned seed) { return seed % 6 == 5 ? Listing(seed) : Report(seed); }

// --- comparing -------------------------------------------------------------

// The window's page on its way to its picture, handed on whole, keeping
// where each picture (a chart's too) lands, in dots from the page's corner.
class PictureWatch final : public kex::RelaySurface {
 public:
  explicit PictureWatch(kex::Surface& page) : page_(page) { static_cast<kex::Surface&>(*this) = page; }
  double ScaleWidth() const override { return page_.ScaleWidth(); }
  double ScaleHeight() const override { return page_.ScaleHeight(); }
  void Cls() override {
    Push().Cls();
    Pull();
  }
  bool PaintPicture(const std::string& file, double x, double y, double width, double height) override {
    const bool painted = RelaySurface::PaintPicture(file, x, y, width, height);
    if (painted)
      pictures.push_back(QRectF(QPointF(x - ScaleLeft, y - ScaleTop) / kTwipsPerDot, QSizeF(width, height) / kTwipsPerDot)
                             .normalized());
    return painted;
  }
  std::vector<QRectF> pictures;

 private:
  kex::Surface& Target() override { return page_; }
  void Drawn(double, double, double, double) override {}
  kex::Surface& page_;
};

// The window's pages as pictures, with and without marks as asked, and
// where each page's pictures lie.
struct WindowPictures {
  struct Shown {
    QImage picture;
    std::vector<QRectF> pictures;
  };
  Window& window;
  std::map<std::pair<int, bool>, Shown> drawn;
  const Shown& Page(int page, bool marks) {
    auto it = drawn.find({page, marks});
    if (it != drawn.end()) return it->second;
    window.snap.canvas->Table.AnnotationsVisible = marks ? 1 : 0;
    Shown shown;
    if (window.snap.DrawPage(page, 1)) {
      shown.picture = window.snap.Image().copy();
      // Once more through the watch; the picture shown stays the one the
      // window drew by itself.
      kex::ReportSession& session = window.snap.session;
      kex::Surface& surface = *session.Interp.Page;
      PictureWatch watch(surface);
      session.Interp.Page = &watch;
      kex::DrawCurrentPage(session, 0);
      static_cast<kex::Surface&>(surface) = watch;
      session.Interp.Page = &surface;
      shown.pictures = std::move(watch.pictures);
      window.snap.TakeImage();
    }
    window.snap.canvas->Table.AnnotationsVisible = 1;
    return drawn.emplace(std::make_pair(page, marks), std::move(shown)).first->second;
  }
};

// The PDF reader lays a picture over every dot its edge touches, the
// window over those whose middle it covers: along each edge a dot of what
// lies under a picture may show in the window alone. And the two place
// text half a dot apart: where a picture's edge cuts letters, a row of
// them may show on paper alone. The window's page `owed` as paper is owed
// it: such a dot, ink no ink of paper's lies near, or paper's ink where
// the window has none, shows what paper shows there. `at` is where the
// window's page lies in it.
QImage OwedBesidePictureEdges(QImage owed, const QImage& paper, const std::vector<QRectF>& pictures, QPoint at) {
  const kextest::Ink ink = kextest::InkOf(owed), paperInk = kextest::InkOf(paper),
                     nearPaper = kextest::Spread(paperInk, kextest::kInkReachAcross, kextest::kInkReachDown);
  constexpr double kReach = 1.5;  // from an edge, to dots' middles
  // Dots whose middles lie in `strip` show paper there.
  auto show = [&](QRectF strip) {
    strip = strip.intersected(QRectF(owed.rect()));
    for (int y = static_cast<int>(std::floor(strip.top())); y < strip.bottom(); ++y)
      for (int x = static_cast<int>(std::floor(strip.left())); x < strip.right(); ++x)
        if (strip.contains(x + 0.5, y + 0.5) && paper.rect().contains(x, y) &&
            (ink.At(x, y) ? !nearPaper.At(x, y) : paperInk.At(x, y)))
          owed.setPixel(x, y, paper.pixel(x, y));
  };
  for (QRectF box : pictures) {
    box.translate(at);
    const double top = box.top() - kReach, bottom = box.bottom() + kReach;
    const double left = box.left() - kReach, right = box.right() + kReach;
    show(QRectF(QPointF(left, top), QPointF(box.left() + kReach, bottom)));
    show(QRectF(QPointF(box.right() - kReach, top), QPointF(right, bottom)));
    show(QRectF(QPointF(left, top), QPointF(right, box.top() + kReach)));
    show(QRectF(QPointF(left, box.bottom() - kReach), QPointF(right, bottom)));
  }
  return owed;
}

// How one route's pages part from the window's: one line per way a page
// differs, each beginning with its kind ("[ink]"), none when all agree.
// With `keep`, the pictures compared are kept under that name.
std::vector<std::string> Partings(WindowPictures& shown, const PaperRule& rule, const std::string& pdf,
                                  const std::string& keep) {
  std::vector<std::string> found;
  // The paper drawn at the window's scale: a page printed at half size is
  // read at twice the window's dots an inch. What lies far beyond the
  // window's page on a sheet the zoom leaves large is not looked at.
  const double dpi = 96 / rule.zoom;
  const int windowWidth = shown.Page(1, rule.marks).picture.width(),
            windowHeight = shown.Page(1, rule.marks).picture.height();
  const int atX = static_cast<int>(std::lround(rule.shiftX / kTwipsPerDot)),
            atY = static_cast<int>(std::lround(rule.shiftY / kTwipsPerDot));
  const int width = std::clamp(static_cast<int>(std::ceil(rule.sheetWidth / rule.zoom / kTwipsPerDot)), 1,
                               std::min(windowWidth + std::max(atX, 0) + 48, 4000));
  const int height = std::clamp(static_cast<int>(std::ceil(rule.sheetLength / rule.zoom / kTwipsPerDot)), 1,
                                std::min(windowHeight + std::max(atY, 0) + 48, 4000));
  const kextest::RenderedPdf paper = kextest::RenderPdf(pdf, dpi, width, height);
  if (paper.points.size() != rule.pages.size() || paper.pictures.size() != rule.pages.size()) {
    found.push_back("[pages] " + std::to_string(rule.pages.size()) + " pages owed, " +
                    std::to_string(paper.points.size()) + " on paper");
    return found;
  }
  for (size_t i = 0; i < rule.pages.size(); ++i) {
    std::ostringstream page;
    page << "paper page " << i + 1 << " (window page " << rule.pages[i] << "): ";
    const auto [w, h] = paper.points[i];
    // A PDF page is measured in whole points.
    if (std::abs(w - rule.sheetWidth / 20) > 1 || std::abs(h - rule.sheetLength / 20) > 1) {
      std::ostringstream out;
      out << "[sheet] " << page.str() << "the sheet is " << w << " x " << h << " pt, the window's page "
          << rule.sheetWidth / 20 << " x " << rule.sheetLength / 20 << " pt";
      found.push_back(out.str());
    }
    const WindowPictures::Shown& drawn = shown.Page(rule.pages[i], rule.marks);
    const QImage& window = drawn.picture;
    const QImage owed = kextest::Placed(window, {atX, atY}, width, height);
    const QImage& printed = paper.pictures[i];
    if (!keep.empty()) {
      owed.save(QString::fromStdString(keep + "-owed-" + std::to_string(i + 1) + ".png"));
      printed.save(QString::fromStdString(keep + "-paper-" + std::to_string(i + 1) + ".png"));
    }
    // What the window's page does not reach is bare paper; the page itself
    // is compared apart from it. The last dots along an edge are looked
    // for, not counted: what matches them may lie a dot beyond it.
    const QRect onPage = QRect(atX, atY, window.width(), window.height()).intersected(printed.rect());
    constexpr int across = 2 * kextest::kInkReachAcross, down = 2 * kextest::kInkReachDown;
    const QRect near = onPage.adjusted(-across, -down, across, down), inner = onPage.adjusted(across, down, -across, -down);
    int beyond = 0;
    QRect where;
    for (int y = 0; y < printed.height(); ++y)
      for (int x = 0; x < printed.width(); ++x)
        if (!near.contains(x, y) && kextest::IsInk(printed.pixel(x, y))) ++beyond, where |= QRect(x, y, 1, 1);
    if (beyond > kextest::kInkTolerance) {
      std::ostringstream out;
      out << "[beyond] " << page.str() << beyond << " dots of ink beyond the window's page, over dots " << where.left()
          << "," << where.top() << " to " << where.right() + 1 << "," << where.bottom() + 1;
      found.push_back(out.str());
    }
    // Two renderers part by a few dots where letters crowd or touch a
    // line; what lies on the wrong side parts by a patch's worth.
    // A sliver of the page on the sheet, no wider than the dots along its
    // edges, holds nothing to count (an inverted frame would count them).
    const bool counted = !inner.isEmpty();
    const QImage compared = OwedBesidePictureEdges(owed, printed, drawn.pictures, {atX, atY});
    const kextest::InkParting ink =
        counted ? kextest::InkPartings(kextest::InkOf(compared), kextest::InkOf(printed), inner, 5) : kextest::InkParting{};
    const kextest::InkParting colour =
        ink.patches || !counted ? kextest::InkParting{} : kextest::ColourPartings(compared, printed, inner, 12);
    if (!keep.empty() && (ink.patches || colour.patches)) {
      // For people: the two side by side, the patches that differ framed.
      QImage both(owed.width() * 2 + 8, owed.height(), QImage::Format_RGB32);
      both.fill(Qt::gray);
      QPainter painter(&both);
      painter.drawImage(0, 0, owed);
      painter.drawImage(owed.width() + 8, 0, printed);
      painter.setPen(Qt::green);
      for (const QPoint& at : (ink.patches ? ink : colour).corners)
        for (int side : {0, owed.width() + 8}) painter.drawRect(at.x() + side, at.y(), kextest::kInkPatch, kextest::kInkPatch);
      painter.end();
      both.save(QString::fromStdString(keep + "-parts-" + std::to_string(i + 1) + ".png"));
    }
    for (const auto& [what, p] : {std::pair{"ink", ink}, std::pair{"colour", colour}}) {
      if (p.patches == 0) continue;
      std::ostringstream out;
      out << "[" << what << "] " << page.str() << what << " parts in " << p.patches << " patches over dots " << p.left << ","
          << p.top << " to " << p.right << "," << p.bottom << " (" << p.windowOnly << " dots only in the window, "
          << p.paperOnly << " only on paper); first " << p.first;
      found.push_back(out.str());
    }
  }
  return found;
}

// Small pictures for PIC: a bitmap, a PNG and a JPEG with colours and
// edges, and a PNG mostly white, which blanks what lies under it. Their
// patches and strokes are some dots wide: a picture stretched by the
// window and by a PDF reader is smoothed by one and not the other.
void WritePictures(const std::string& folder) {
  QImage bmp(36, 24, QImage::Format_RGB32);
  for (int y = 0; y < bmp.height(); ++y)
    for (int x = 0; x < bmp.width(); ++x) bmp.setPixel(x, y, (x / 6 + y / 6) % 2 ? qRgb(200, 0, 0) : qRgb(0, 0, 160));
  bmp.save(QString::fromStdString(folder + "/pic.bmp"), "BMP");
  QImage png(40, 24, QImage::Format_RGB32);
  png.fill(qRgb(0, 150, 0));
  QPainter painter(&png);
  painter.fillRect(8, 6, 24, 12, qRgb(0, 0, 120));
  painter.end();
  png.save(QString::fromStdString(folder + "/pic.png"), "PNG");
  png.save(QString::fromStdString(folder + "/pic.jpg"), "JPG");
  QImage white(60, 30, QImage::Format_RGB32);
  white.fill(Qt::white);
  QPainter frame(&white);
  frame.setPen(QPen(Qt::black, 3));
  frame.drawRect(1, 1, 57, 27);
  frame.fillRect(40, 10, 12, 10, qRgb(220, 0, 0));
  frame.end();
  white.save(QString::fromStdString(folder + "/white.png"), "PNG");
}

// Printing into PDF files through each route, with the pictures the
// generated reports show and the check-mark pictures in the program folder.
struct PictureFixture : ControlFixture {
  PictureFixture() {
    WritePictures(dir.path());
    for (int n = 1; n <= 5; ++n) {
      const std::string check = "tildenat0" + std::to_string(n) + ".bmp";
      kextest::WriteFile(programFolder + "/" + check, kextest::ReadFile(std::string(KEX_PROGRAM_DIR) + "/" + check));
    }
  }

  // Where the window and the paper part for `g`, one line each, beginning
  // with the route and the kind of parting: a route that prints what the
  // window refuses or what it owes no page of, or refuses what it owes (and
  // how it said so), or the pages of a route that differ from what it owes.
  // `onlyRoute` asks one route alone; `pages` counts the pages compared.
  std::vector<std::string> Disagreements(const Generated& g, int& pages, const std::string& keep = "",
                                         const std::string& onlyRoute = "") {
    std::vector<std::string> found;
    ::unlink((dataFolder + "/KEX.INI").c_str());
    if (!g.kexIni.empty()) Write("data/Kex/KEX.INI", g.kexIni);
    const std::string path = Write(g.file, g.text);
    // The window's user hides what does not print.
    Window window(*this, path, [](kextest::SnapSession& s) { s.session.Interp.Layout.ShowNonPrinting = 0; });
    WindowPictures shown{window, {}};
    for (const std::string route : kextest::kPrograms) {
      if (!onlyRoute.empty() && route != onlyRoute) continue;
      const std::string pdf = dir / (route + ".pdf");
      const kextest::Printed p = kextest::PrintWith(*this, route, path, pdf, g.choices);
      const std::string said = p.run.err + p.run.out;
      const PaperRule rule = window.loaded ? kextest::RuleOf(route, g.text, !g.kexIni.empty(), g.choices, window, said)
                                           : PaperRule{};
      // A print of no page is refused, as a report no window shows.
      const bool owed = window.loaded && !rule.pages.empty();
      if (p.ok != owed) {
        found.push_back(route + " [refuses] " + (owed ? "refuses what the window shows: " : "prints what it owes none of: ") +
                        said);
        continue;
      }
      if (!owed) {
        if (said.empty()) found.push_back(route + " [refuses] refuses without a word");
        continue;
      }
      pages += static_cast<int>(rule.pages.size());
      for (const std::string& d : Partings(shown, rule, pdf, keep.empty() ? "" : keep + "-" + route))
        found.push_back(route + " " + d.substr(0, d.find(']') + 1) + " (" + rule.Describe() + ")" + d.substr(d.find(']') + 1));
    }
    return found;
  }

  // For people: `g` with as few of its lines as still part the window and
  // `route` the way `kind` ("[colour]") names.
  Generated Shrunk(Generated g, const std::string& route, const std::string& kind) {
    auto parts = [&](const Generated& candidate) {
      int pages = 0;
      for (const std::string& d : Disagreements(candidate, pages, "", route))
        if (d.find(kind) != std::string::npos) return true;
      return false;
    };
    std::vector<std::string> lines;
    std::istringstream in(g.text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Runs of lines are left out, halves first, then ever fewer at a time.
    for (size_t run = std::max<size_t>(lines.size() / 2, 1);; run = std::max<size_t>(run / 2, 1)) {
      for (size_t from = 0; from < lines.size();) {
        Generated candidate = g;
        candidate.text.clear();
        bool markers = false;
        for (size_t j = 0; j < lines.size(); ++j)
          if (j < from || j >= from + run) candidate.text += lines[j] + "\n";
          else markers = markers || lines[j] == "[HEADER]" || lines[j] == "[DATA]";
        if (markers || !parts(candidate)) {
          from += run;
          continue;
        }
        g = candidate;
        lines.erase(lines.begin() + static_cast<long>(from), lines.begin() + static_cast<long>(std::min(from + run, lines.size())));
      }
      if (run == 1) break;
    }
    return g;
  }
};

std::string Described(const Generated& g) {
  return "\n" + (g.kexIni.empty() ? "" : "KEX.INI:\n" + g.kexIni + "\n") + g.text +
         "print program's choices: " + g.choices.Fields(g.file, "PDF");
}

// Reports of one thing each where the generated ones found the paper
// parting from the window.
TEST(PagePictures, MarksAndLinesStandOnPaperWhereTheWindowShowsThem) {
  const char* cases[] = {
      // A yellow note lies over the page from its corner in the window.
      "PAPERSIZE=A6\nTM=1500\nLM=600\n[HEADER]\n[DATA]\n{S=9}{100}L001 first{\\N}\n"
      "{YNoteColor=0,0,0,255,255,128}\n{YnoteText=the note}\n{YNote=1000,600,2400,900,Arial,9,0,0}\n"
      "{S=9}{100}L002 second{\\N}\n",
      // A text note's box is as wide as its text, on the text it covers.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{TNoteColor=0,0,0,224,224,224}\n{TnoteText=short}\n"
      "{TNote=100,0,Arial,12,0,0}\n{S=12}{100}L001 ------------------{\\N}\n",
      // Pens wider than one dot.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{W=8}{LINE=100,4000}{100}L001{\\N}\n{S=9}{W=5}{BOX=200,,3000,400}"
      "{100}L002{\\N}\n{\\N}\n{S=9}{W=3}{CIRCLE=2000,,300}{XYLINE=100,2000,4000,2600}{W=1}{100}L003{\\N}\n",
      // Marks stay on the words they mark under a width scale.
      "PAPERSIZE=A6\nDES=150\n$A=1000\n[HEADER]\n[DATA]\n{Marker=2500,100,900,3}\n{S=9}{2500}L001 marked{\\N}\n"
      "{S=9}{Check=3000,300,1}{100}L002{\\N}\n{TNoteColor=0,0,0,224,224,224}\n{TnoteText=short}\n"
      "{TNote=3000,500,Arial,9,0,0}\n{S=9}{100}L003{\\N}\n",
      // Circles about as wide as their pens, or narrower: discs alike.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{C=255,0,0;W=19;CIRCLE=800,600,9}{W=19;CIRCLE=2000,600,40}"
      "{W=8;CIRCLE=4400,600,9}{W=12;CIRC=2000,1500,4}{W=1;C=0}{S=9}{100}L001{\\N}\n",
      // Boxes lower, narrower or smaller than their wide pens, solid and
      // dotted, outlined and filled: the pen's band, square at the corners.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{100}L001{\\N}\n{W=10}{BOX=3000,600,2700,0}{W=6}{BOX=3000,1000,29,0,1}"
      "{W=40}{BOX=1000,1500,29,12,1}{W=40}{BOX=3000,1500,29,12}{W=20}{BOX=1000,2500,0,0}{W=20}{BOX=3000,2500,0,600}"
      "{W=12}{BOXF=4500,2500,0,300}{BOXF=4500,1500,0,0}{W=1}{S=9}{100}L002{\\N}\n",
      // A line of no length with a wide pen is a dot.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{W=6}{LINE=3000,3000}{W=1}{100}L001{\\N}\n",
      // What a box or a picture hides in the window it hides on paper, with
      // marks on the page or none.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{1000}{S=20}COVERED TEXT{C=12;BOXF=1000,0,2500,400}{C=0}{S=9}{100}L001{\\N}\n"
      "{MARKER=500,3000,1000,3}{\\N}\n{Marker=100,1000,3000,2}\n{S=9}{100}L002 marked{C=200,200,255;BOXF=1500,,900,200}{C=0}{\\N}\n",
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=20}{100}HIDDEN WORDS{PIC=pic.bmp,100,0,2000,300}{S=9}{3000}L001{\\N}\n"
      "{Check=3000,1500,1}{\\N}\n",
      // A yellow note moves with the page on paper, as every other mark.
      "PAPERSIZE=A6\nPLM=1500\nPTM=600\n[HEADER]\n[DATA]\n{S=9}{100}L001 first{\\N}\n"
      "{YNoteColor=0,0,0,255,255,128}\n{YnoteText=the note}\n{YNote=1000,600,2400,900,Arial,9,0,0}\n"
      "{TNoteColor=0,0,0,224,224,224}\n{TnoteText=short}\n{TNote=2000,1800,Arial,9,0,0}\n"
      "{Check=3000,300,1}{S=9}{100}L002 second{\\N}\n",
      // What lies beyond the window's page stays off the paper the page is
      // moved onto.
      "PAPERSIZE=A6\nPLM=1500\n[HEADER]\n[DATA]\n{XYLINE=-2000,500,3000,500;W=4}{W=1}{S=9}{100}L001{\\N}\n",
      // A dotted line or box keeps its dots at any pen.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{100}L001{\\N}\n{S=9}{W=8}{LINE=100,3000,1}{W=1}{100}L002{\\N}\n"
      "{S=9}{W=4}{BOX=200,,3000,400,1}{W=1}{100}L003{\\N}\n",
      // A picture at the pen after a chart, with a mark on the page.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=16}{GRAPH_TYPE=pie;GRAPH_SERIE_2_VALUES=2|2|2;GRAPH_WIDTH=3000;"
      "GRAPH_HEIGHT=2700;BUILDGRAPH=,0}{100}L001 chart{\\N}\n{TNote=4500,2200,Arial,9,0,0}\n"
      "{S=9}{PIC=pic.png,0,0,,500}{100}L002{\\N}\n",
      // Code 39 starts where the window starts it, at any bar width.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{100}L001{1500}{BAR}K123{NOBAR}{\\N}\n{\\N}\n"
      "{S=9}{100}L002{1500}{BARWIDTH=40;BAR}K12{NOBAR}{\\N}\n",
      // A chart, white but for its drawing, whose edge falls between dots
      // across a letter's stroke: the letter shows or hides alike.
      "[HEADER]\n{S=18.5;B=Y}{100}Head of the report{\\N}\n{S=9}{200}Page {PAG}{\\N}\n[DATA]\n"
      "{S=33.25}{W=6}{BOX=4400,,100,600}{W=1}{5900}L001{\\N}\n{S=21.25}{1600}L002 plain words{\\N}\n"
      "{S=13.5}{GRAPH_TYPE=pie;GRAPH_SERIE_1_TYPE=line;GRAPH_SERIE_1_VALUES=5,1,4,2;GRAPH_SERIE_2_VALUES=2|2|2;"
      "GRAPH_WIDTH=3500;GRAPH_HEIGHT=2700;BUILDGRAPH=,180}{100}L003 chart{\\N}\n",
      // A chart's top edge cutting a line of words: paper, placing them half
      // a dot higher, shows one row of them above the chart.
      "PAPERSIZE=A5ROTATED\n[HEADER]\n[DATA]\n{S=14}{100}L001 marked{\\N}\n{S=13.75}{500}L002 plain words{\\N}\n"
      "{S=23.25}{GRAPH_TYPE=bar;GRAPH_SERIE_1_VALUES=10|0|7|3|9;GRAPH_WIDTH=2300;GRAPH_HEIGHT=3600;"
      "BUILDGRAPH=150,300}{100}L008 chart{\\N}\n",
      // A mark at X 0 stands at the page's left edge, COMMON line or none.
      "PAPERSIZE=A6\nCOMMON={S=9}{100}The common line of every page{\\N}\n[HEADER]\n[DATA]\n"
      "{Check=0,1500,1}{Marker=0,2500,1500,2}\n{S=9}{3000}L001{\\N}\n",
      // The window's page is the paper's, whatever width scale the report
      // names.
      "PAPERSIZE=A6\nDES=150\n[HEADER]\n[DATA]\n{S=9}{100}L001{4500}at the right{\\N}\n",
      "PAPERSIZE=A6\nDES=50\n[HEADER]\n[DATA]\n{S=9}{100}L001{BOX=100,,5500,300}{\\N}\n",
      // A picture laid on another's foot, their edge on a window dot: the
      // upper one's frame shows above it as in the window.
      "PAPERSIZE=A6\n[HEADER]\n[DATA]\n{S=9}{100}L001{PIC=white.png,3100,1000,1700,200}{PIC=pic.bmp,2300,1200,3000,200}"
      "{\\N}\n",
  };
  // The print program's typed zoom scales pens with the page, shrunk far
  // below a printer dot a quarter or grown, and places an edge on the dot
  // the window places it at any scale.
  const char* const meeting = cases[std::size(cases) - 1];
  const std::pair<const char*, const char*> zoomed[] = {
      {"19", cases[2]}, {"250", cases[2]}, {"23", meeting}, {"45", meeting}, {"110", meeting}};
  PictureFixture f;
  auto check = [&](const char* text, const char* zoom, const std::string& route) {
    Generated g;
    g.file = "case.kex";
    g.text = text;
    g.choices.zoom = zoom;
    int pages = 0;
    for (const std::string& d : f.Disagreements(g, pages, "", route)) ADD_FAILURE() << d << "\n" << text;
  };
  for (const char* text : cases) check(text, "100", "");
  for (const auto& [zoom, text] : zoomed) check(text, zoom, "kexprint");
}

// The runs of ink along each row of a picture: a dotted line one dot thick
// and a solid one read alike as ink and as blurred colour, but not here.
using InkRows = std::vector<std::vector<std::pair<int, int>>>;
InkRows InkRuns(const QImage& picture) {
  InkRows rows(static_cast<size_t>(picture.height()));
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      if (!kextest::IsInk(picture.pixel(x, y))) continue;
      auto& runs = rows[static_cast<size_t>(y)];
      if (!runs.empty() && runs.back().second == x) ++runs.back().second;
      else runs.push_back({x, x + 1});
    }
  return rows;
}

// The first run of `some` that `other` has nowhere on the rows beside it
// (renderers put a stroke lying on the edge between two rows on either,
// and begin a box's dots at its corner each its own way, a dot aside);
// "" when there is none.
std::string RunAlone(const InkRows& some, const InkRows& other) {
  auto alike = [](std::pair<int, int> a, std::pair<int, int> b) {
    const int aside = a.second - a.first <= 3 ? 1 : 0;
    return std::abs(a.first - b.first) <= aside && std::abs(a.second - b.second) <= aside;
  };
  for (size_t y = 0; y < some.size(); ++y)
    for (const auto& run : some[y]) {
      bool found = false;
      for (size_t near = y > 0 ? y - 1 : 0; near <= std::min(y + 1, other.size() - 1) && !found; ++near)
        found = std::any_of(other[near].begin(), other[near].end(), [&](auto o) { return alike(run, o); });
      if (!found)
        return "dots " + std::to_string(run.first) + " to " + std::to_string(run.second - 1) + " of row " +
               std::to_string(y);
    }
  return "";
}

// Pens of a window dot or less, the rules under and through words, and
// bars thinner than a dot: paper draws them dot for dot as the window
// shows them, a dot long where the window shows a dot, ending where the
// window's end, as dark.
TEST(PagePictures, ThinStrokesPrintDotForDotAsTheWindowShowsThem) {
  const std::pair<const char*, bool> cases[] = {
      // Dotted, with the page's own pen, a one-dot pen and half a dot.
      {"{LINE=300,3000,1}{\\N}\n{\\N}\n{W=1}{LINE=300,3000,1}{\\N}\n{\\N}\n{W=0.5}{BOX=300,,2700,150,1}{\\N}\n", true},
      // The ends of one-dot pens, across and down.
      {"{W=1}{LINE=300,3000}{\\N}\n{\\N}\n{W=1}{XYLINE=3200,600,3200,1000}{\\N}\n{\\N}\n{\\N}\n"
       "{W=1}{BOX=300,,2700,150}{\\N}\n",
       true},
      // Symbols of modules finer than a dot, upright and turned down the
      // page: each bar a dot at the least, where the window puts it.
      {"{S=9}{100}L001{BARWIDTH=4;BARHEIGHT=500}{B128B}{1500}Kex12{NOBAR}{\\N}\n{\\N}\n"
       "{S=9}{100}L002{BARWIDTH=6;BARHEIGHT=500}{VERTBAR;BEAN128N}{1500}Kex1{NOBAR}{\\N}\n",
       true},
      // Rules under and through words too small to read, and a large one.
      {"{S=1.25}{U=Y;ST=Y}{300}tiny words{\\N}\n{S=1.75}{U=Y}{300}tiny words{\\N}\n"
       "{S=23.25}{F=Courier New;U=Y}{300}L013 words{\\N}\n",
       false},
  };
  PictureFixture f;
  for (const auto& [lines, strokes] : cases) {
    const std::string text = std::string("PAPERSIZE=A6\n[HEADER]\n[DATA]\n") + lines;
    Generated g{"case.kex", text, "", {}};
    g.choices.zoom = "100";
    int pages = 0;
    for (const std::string& d : f.Disagreements(g, pages)) ADD_FAILURE() << d << "\n" << text;
    if (!strokes) continue;
    Window window(f, f.Write("strokes.kex", text));
    const InkRows shown = InkRuns(window.Page(1));
    for (const std::string route : kextest::kPrograms) {
      const InkRows printed = InkRuns(kextest::PdfPage(f.dir / (route + ".pdf"), 1));
      ASSERT_EQ(printed.size(), shown.size()) << route;
      for (const auto& [some, other, side] : {std::tuple{&shown, &printed, "the window's"}, {&printed, &shown, "paper's"}})
        if (const std::string alone = RunAlone(*some, *other); !alone.empty())
          ADD_FAILURE() << route << ": " << side << " " << alone << " stand alone\n" << text;
    }
  }
}

// The colour comparison sees what lies on top, and not the dot an edge
// falls aside when a renderer rounds it: the window's picture and the
// paper's, drawn by hand.
TEST(PagePictures, ColourPartsWhereSomethingLiesOnTopNotWhereAnEdgeRounds) {
  using Draw = std::function<void(QPainter&, bool paper)>;
  const QColor yellow(255, 255, 128), grey(192, 192, 192), blue(0, 0, 160);
  // Bars and spaces of one or two dots, the paper's two-dot space closed
  // by its edges each a dot aside.
  const Draw bars = [](QPainter& p, bool paper) {
    for (const auto& [from, to] : {std::pair{4, 7}, {8, 10}, {11, 14}, {16, 19}, {20, 21}, {24, 26}, {28, 31}})
      p.fillRect(QRect(from, 4, to - from, 28), Qt::black);
    if (paper) p.fillRect(QRect(14, 4, 2, 28), Qt::black);
  };
  // Strokes of words, a dot thick, with a box over them (the window) or
  // under them (paper).
  const Draw covered = [&](QPainter& p, bool paper) {
    if (!paper) return p.fillRect(QRect(2, 2, 44, 30), grey);
    p.fillRect(QRect(2, 2, 44, 30), grey);
    for (int y = 6; y < 30; y += 4) p.fillRect(QRect(6, y, 36, 1), Qt::black);
  };
  // A marker band under words, in the window with paper white left round
  // each stroke.
  const Draw halo = [&](QPainter& p, bool paper) {
    p.fillRect(QRect(0, 6, 48, 24), yellow);
    for (int x = 6; x < 44; x += 6) {
      if (!paper) p.fillRect(QRect(x - 1, 9, 3, 18), Qt::white);
      p.fillRect(QRect(x, 10, 1, 16), Qt::black);
    }
  };
  // A wide pen's stroke across a picture, on one side only.
  const Draw stroke = [&](QPainter& p, bool paper) {
    p.fillRect(QRect(4, 4, 40, 28), blue);
    if (paper) p.fillRect(QRect(4, 16, 40, 3), Qt::red);
  };
  // Bars some dots aside: a symbol that starts elsewhere.
  const auto moved = [&](int dots) {
    return Draw([=](QPainter& p, bool paper) {
      p.translate(paper ? dots : 0, 0);
      bars(p, false);
    });
  };
  // A box's edge crossing a word's stroke: the window lays the box against
  // the stroke, paper a dot aside, leaving a dot of paper between; or, a
  // fault, a line a dot wide of a colour the window has nowhere.
  const auto crossed = [&](std::optional<QColor> between) {
    return Draw([=](QPainter& p, bool paper) {
      p.fillRect(QRect(paper ? 19 : 18, 2, 30, 32), blue);
      p.fillRect(QRect(14, 8, 4, 22), Qt::black);
      if (paper && between) p.fillRect(QRect(18, 2, 1, 32), *between);
    });
  };
  // A word's wide stroke on a line drawn under it: the window's stroke
  // reaches the line, paper's stops a dot above it.
  const Draw underlined = [&](QPainter& p, bool paper) {
    p.fillRect(QRect(2, 6, 44, paper ? 14 : 15), Qt::black);
    p.fillRect(QRect(2, 21, 44, 3), Qt::black);
  };
  // A thin line dotted in the window, its dots too fine to tell apart
  // (grey), and solid on paper.
  const Draw dotted = [&](QPainter& p, bool paper) {
    p.fillRect(QRect(2, 18, 44, 2), paper ? QColor(Qt::black) : QColor(97, 97, 97));
  };
  const std::tuple<const char*, Draw, bool> cases[] = {
      {"a barcode's space closed by rounding", bars, false},
      {"a box's edge rounded a dot aside across a word", crossed(std::nullopt), false},
      {"a line under words rounded a dot down", underlined, false},
      {"a symbol begun beyond the reach", moved(5), true},
      {"a thin line dotted or solid", dotted, true},
      {"a line a dot wide along a box's edge on one side only", crossed(QColor(Qt::red)), true},
      {"words under a box or over it", covered, true},
      {"a white halo round marked words", halo, true},
      {"a stroke across a picture", stroke, true},
  };
  for (const auto& [what, draw, parts] : cases) {
    QImage window(48, 36, QImage::Format_RGB32), paper(48, 36, QImage::Format_RGB32);
    for (auto [picture, onPaper] : {std::pair{&window, false}, {&paper, true}}) {
      picture->fill(Qt::white);
      QPainter painter(picture);
      draw(painter, onPaper);
    }
    EXPECT_EQ(kextest::ColourPartings(window, paper, {}, 12).patches > 0, parts) << what;
  }
}

class PagePictures : public testing::TestWithParam<unsigned> {};

// 300 seeds in 10 shards; make test runs the first ten of each block.
// make fuzz sweeps them all; known to part there by a few dots on paper
// alone: 1.75-point text at a 75 % print zoom (28), a marker band over a
// filled box beside a wide pen's line (27). And every time: a symbol
// turned down the page, its modules finer than a dot, under a print
// margin a fraction of a dot off the window's dots (162). Both sides
// round the same bars alike, each bar a dot at the least; the fraction
// shuts other spaces on paper, and the comparison forgives a shut space
// across more readily than down.
constexpr kextest::SeedPlan kPageSeeds{10, 30, 10};

// The generated reports of `shard` made by `make`: each route prints the
// window's pages as the paper's rules move and scale them, or the window
// and the route refuse it alike, the route saying why.
void ExpectPaperShowsTheWindow(unsigned shard, const char* variable, const kextest::SeedPlan& plan,
                               Generated (*make)(unsigned)) {
  PictureFixture f;
  // For people: the variable (KEX_PAGE_SEEDS=FIRST[,COUNT]) runs those
  // seeds alone, in the first shard; KEX_KEEP_PAGES=FOLDER keeps the
  // pictures compared there.
  const char* keep = std::getenv("KEX_KEEP_PAGES");
  std::vector<unsigned> seeds = kextest::ShardSeedsOr(variable, plan, shard);
  // KEX_PAGE_REPORT=FILE runs that report alone, the print program's zoom
  // field left empty or, with KEX_PAGE_ZOOM, as typed there.
  const char* report = std::getenv("KEX_PAGE_REPORT");
  if (report) seeds = {shard == 0 ? 0u : 1u};
  if (seeds.empty()) GTEST_SKIP() << "generated pages run in make fuzz (KEX_SWEEP) or with " << variable;
  int alike = 0, pages = 0;
  for (unsigned seed : seeds) {
    if (report && seed != 0) GTEST_SKIP();
    Generated g = report ? Generated{"given.kex", kextest::ReadFile(report), "", {}} : make(seed);
    if (report) g.choices.zoom = std::getenv("KEX_PAGE_ZOOM") ? std::getenv("KEX_PAGE_ZOOM") : "";
    const std::vector<std::string> found =
        f.Disagreements(g, pages, keep ? std::string(keep) + "/" + std::to_string(seed) : "");
    std::string all;
    for (const std::string& d : found) all += "\n  " + d;
    if (found.empty()) ++alike;
    else ADD_FAILURE() << "seed " << seed << ":" << all << Described(g);
    // For people: KEX_PAGE_SHRINK=1 prints, for each kind of parting on the
    // first route that shows it, the fewest lines that still part so.
    std::set<std::string> kinds;
    for (const std::string& d : found) {
      const std::string route = d.substr(0, d.find(' ')), kind = d.substr(d.find('['), d.find(']') - d.find('[') + 1);
      if (!std::getenv("KEX_PAGE_SHRINK") || !kinds.insert(kind).second) continue;
      std::printf("seed %u, %s %s, shrunk:%s\n", seed, route.c_str(), kind.c_str(),
                  Described(f.Shrunk(g, route, kind)).c_str());
    }
  }
  std::printf("%d of %zu generated reports alike in the window and on paper, %d printed pages compared\n", alike,
              seeds.size(), pages);
}

// Every generated report or listing.
TEST_P(PagePictures, ThePaperShowsTheWindowsPages) {
  ExpectPaperShowsTheWindow(GetParam(), "KEX_PAGE_SEEDS", kPageSeeds, Generate);
}

INSTANTIATE_TEST_SUITE_P(Shards, PagePictures, testing::Range(0u, kPageSeeds.shards));

class ElementPictures : public testing::TestWithParam<unsigned> {};

// 300 seeds in 10 shards; make test runs the first three of each block,
// make fuzz sweeps them all.
constexpr kextest::SeedPlan kElementSeeds{10, 30, 3};

// Every generated report of elements over their whole ranges
// (KEX_ELEMENT_SEEDS runs some alone).
TEST_P(ElementPictures, ThePaperShowsTheWindowsElements) {
  ExpectPaperShowsTheWindow(GetParam(), "KEX_ELEMENT_SEEDS", kElementSeeds, Elements);
}

INSTANTIATE_TEST_SUITE_P(Shards, ElementPictures, testing::Range(0u, kElementSeeds.shards));

}  // namespace
