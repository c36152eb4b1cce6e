#pragma once
// A control printing into PDF files as if on an installed printer named
// "Office Printer", with helpers that read the pages back.
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "control/ControlFixture.h"
#include "control/PrintDialog.h"

namespace kextest {

struct PdfWord {
  int page = 0;  // from 1
  double x = 0, y = 0;  // points from the top-left corner
  std::string text;
  double right = 0;  // where the word ends, in points
  double bottom = 0;  // the foot of the word's box, in points
};

inline std::vector<PdfWord> PdfWords(const std::string& pdf) {
  std::vector<PdfWord> words;
  const std::string xml = RunCommand("pdftotext -bbox '" + pdf + "' - 2>/dev/null");
  static const std::regex word(
      "<word xMin=\"(-?[0-9.]+)\" yMin=\"(-?[0-9.]+)\" xMax=\"(-?[0-9.]+)\" yMax=\"(-?[0-9.]+)\"[^>]*>([^<]*)</word>");
  int page = 0;
  size_t pos = 0;
  while (true) {
    const size_t nextPage = xml.find("<page ", pos);
    const size_t nextWord = xml.find("<word ", pos);
    if (nextWord == std::string::npos) break;
    if (nextPage != std::string::npos && nextPage < nextWord) {
      ++page;
      pos = nextPage + 1;
      continue;
    }
    const size_t end = xml.find("</word>", nextWord);
    std::smatch m;
    const std::string one = xml.substr(nextWord, end + 7 - nextWord);
    if (std::regex_search(one, m, word))
      words.push_back({page, std::stod(m[1]), std::stod(m[2]), m[5], std::stod(m[3]), std::stod(m[4])});
    pos = end;
  }
  return words;
}

// The words of each page that begin with "P" and a digit: the page markers
// the test reports print, in page order.
inline std::vector<std::string> PageMarkers(const std::string& pdf) {
  std::vector<std::string> markers;
  for (const std::string& page : PdfPageTexts(pdf)) {
    std::smatch m;
    static const std::regex marker("\\bP([0-9]+)\\b");
    markers.push_back(std::regex_search(page, m, marker) ? m[0].str() : "-");
  }
  return markers;
}

// A report of `pages` pages, page n printing "Pn".
inline std::string PagedReport(int pages, const std::string& settings = "") {
  std::string text = settings + "[HEADER]\n[DATA]\n";
  for (int p = 1; p <= pages; ++p) {
    text += "P" + std::to_string(p) + "{\\N}\n";
    if (p < pages) text += "{\\NP}\n";
  }
  return text;
}

class ScriptedPrintDialog : public kex::PrintSetupDialog {
 public:
  kex::PrintSetupChoice Show(const kex::PrintSetupOffer& offer) override {
    offers.push_back(offer);
    if (whileShown) whileShown();
    return choice;
  }
  kex::PrintSetupChoice choice;
  std::vector<kex::PrintSetupOffer> offers;
  // Runs while the dialog is up: the job is prepared, its work files there.
  std::function<void()> whileShown;
};

struct PrintFixture : ControlFixture {
  std::string pdf = dir / "out.pdf";
  ScriptedPrintDialog dialog;

  PrintFixture() : ControlFixture({"Office Printer", "Label Printer"}) {
    kex->PrintToPdf = pdf;
    process->Dialog = &dialog;
  }

  // Prints `file`; the response code.
  int Print(const std::string& file, int16_t prompt = 0, int16_t noPrint = 0) {
    kex->KexFileName = file;
    int16_t refresh = 0;
    kex->PrintReport(prompt, refresh, noPrint);
    return ResponseCode();
  }
  int PrintText(const std::string& text, const std::string& name = "r.kex", int16_t prompt = 0) {
    return Print(Write(name, text), prompt);
  }
  // The page markers of each job the print made, as a printer would get
  // them: the PDF file holds them all, one after another.
  std::vector<std::vector<std::string>> Jobs() const {
    const std::vector<std::string> pages = PageMarkers(pdf);
    std::vector<std::vector<std::string>> jobs;
    int64_t from = 0;
    for (int64_t end : process->Printer.JobEnds()) {
      if (end > static_cast<int64_t>(pages.size())) break;
      jobs.emplace_back(pages.begin() + from, pages.begin() + end);
      from = end;
    }
    if (from != static_cast<int64_t>(pages.size())) jobs.push_back({"pages beyond the last job"});
    return jobs;
  }
  std::string Text() const { return PdfText(pdf); }
};

}  // namespace kextest
