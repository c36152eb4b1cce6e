#pragma once
// The report control of libkexreport.so: a host program creates a Kex, sets
// its properties and calls its methods to print a report without the viewer,
// to measure and fit text for reports it writes, to turn a text listing into
// a report, to pack, delete or show a report. Every method leaves its outcome
// in Response (see ResponseCode); no method throws.
//
// Parameters are passed by reference as the methods may write back into the
// host's variables (each method says where). All instances in one process
// share one set of process-wide state (folders, language texts, print
// settings, the last print arguments); the default constructor joins the
// library's own, a test passes a fresh one.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <variant>

namespace kex {

struct ControlProcess;

// A value of the host: empty, a number or a text (Windows-1252 bytes). A
// boolean true is the number -1, as hosts pass it.
class Variant {
 public:
  Variant() = default;
  Variant(double number) : value_(number) {}
  Variant(int number) : value_(static_cast<double>(number)) {}
  Variant(long number) : value_(static_cast<double>(number)) {}
  Variant(long long number) : value_(static_cast<double>(number)) {}
  Variant(bool flag) : value_(flag ? -1.0 : 0.0) {}
  Variant(const char* text) : value_(std::string(text ? text : "")) {}
  Variant(std::string text) : value_(std::move(text)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
  bool IsNumber() const { return std::holds_alternative<double>(value_); }
  bool IsText() const { return std::holds_alternative<std::string>(value_); }

  // The text form: "" when empty; a number as the system writes numbers.
  std::string Text() const;
  // The number a host value stands for: 0 when empty; a text must be a
  // number as a whole (blanks around it allowed), else there is none.
  bool ToNumber(double& number) const;
  // The leading number of the text form (0 when it has none).
  double LeadingNumber() const;

  bool operator==(const Variant&) const = default;

 private:
  std::variant<std::monostate, double, std::string> value_;
};

// The values the methods leave in Response.
enum ResponseCode : int {
  kResponseDone = 0,
  kResponseNothingPrinted = 1,   // PrintReport: no page to print (empty report or listing, no page
                                 // selected, no such section); LastError says why
  kResponseDeleteFailed = 2,     // KillReport
  kResponseNotFound = 3,         // the file named by KexFileName does not exist
  kResponseUnknownKind = 4,      // PrintReport: no kind it prints
  kResponseNoFileName = 5,       // PrintReport, SaveAsPack: KexFileName empty
  kResponseCancelled = 6,        // PrintReport: the print dialog was cancelled
  kResponseAlreadyPacked = 7,    // SaveAsPack: copied unchanged
  kResponseFailed = 8,           // the call could not do its work; LastError says why
  kResponseNotPackable = 9,      // SaveAsPack: no kind it packs
  kResponseAlreadyWide = 10,     // Stretch
  kResponseEmptyText = 11,       // Stretch
  kResponseSizeLimit = 12,       // ForceToFit: 256 points reached
  kResponseTooWide = 13,         // ForceToFit: too wide even at 1 point
  kResponseTooManyLines = 14,    // WordWrap: more than 50 lines
};

class Kex {
 public:
  Kex();
  explicit Kex(ControlProcess& process);
  ~Kex();
  Kex(const Kex&) = delete;
  Kex& operator=(const Kex&) = delete;

  // Properties, stored and returned as they are.
  Variant Response;
  Variant KexFileName;
  int16_t EditionEnabled = 0;
  int16_t DirButtons = 1;
  int16_t PrintButtons = 1;
  int16_t SendByEMailButton = 1;
  int16_t SizeButtons = 1;
  int16_t OpenButton = 1;
  int16_t SaveButton = 1;
  int16_t ExportButton = 1;
  int16_t FindButtons = 1;
  std::string ViewerArguments;
  // 1 lets the reports this control prints start the programs and open the
  // documents their EXEC commands name. Off by default: a library prints
  // unattended and cannot ask anybody.
  int16_t AllowReportPrograms = 0;
  // When not empty, PrintReport writes its pages into this PDF file instead
  // of a printer: every page of every copy, in the order a printer gets
  // them, in this one file, and no other file. A file the call reads (the
  // report, its data file, template or includes), under whatever name, is
  // never written over: the call fails and says so in LastError, as
  // SaveAsPack and TxtToKex do for their own sources.
  std::string PrintToPdf;

  // Why the last call ended with kResponseFailed, or what it left out (the
  // files a pack could not take), then one line for each note: what a box
  // would have told where none can be shown (a bad value in a report line,
  // which the job printed without). Empty after a call that did its work
  // and had nothing to say.
  const std::string& LastError() const { return lastError_; }

  // Prints the report, data file or listing named by KexFileName (or by an
  // expert-mode string in ViewerArguments; PromptForPrinter then becomes 0).
  void PrintReport(int16_t& PromptForPrinter, int16_t& Refreshreport, int16_t& PrintNoPrint);

  // Text fitting, in twips and points.
  Variant WordWrap(Variant& InputStr, Variant& MaxLength, Variant& FontName, Variant& FontSize,
                   Variant& FontBold, Variant& LineNumber);
  Variant Stretch(Variant& InputStr, Variant& MaxLength, Variant& FontName, Variant& FontSize,
                  Variant& FontBold, Variant& OpenSign, Variant& CloseSign);
  Variant TextWidth(Variant& InputStr, Variant& FontName, Variant& FontSize, Variant& FontBold);
  Variant TextHeight(Variant& InputStr, Variant& FontName, Variant& FontSize, Variant& FontBold);
  Variant ForceToFit(Variant& InputStr, Variant& MaxLength, Variant& FontName, Variant& FontBold);

  void SaveAsPack(Variant& NameOfPackedFile);
  // Starts the viewer kex of the program folder on KexFileName; does not wait.
  void ViewKexReport();
  void KillReport();
  void TxtToKex(Variant& FILE_TXT, Variant& FILE_KEX, Variant& KexConversion, Variant& KexOrientation,
                Variant& KexPaperLength, Variant& KexPaperWidth, Variant& KexFontName,
                Variant& KexFontSize);

  ControlProcess& Process() { return process_; }

 private:
  void Initialize();
  // Every call answers for itself: done and nothing to say, until it says otherwise.
  void BeginCall();
  void Fail(const std::string& why);
  // Ends the call `call` on the failure being handled (called in a catch
  // block): its text becomes the call's error; memory running short says
  // so. Never throws, whatever memory is left.
  void FailWithCurrent(const char* call) noexcept;
  void PackNow(Variant& NameOfPackedFile);

  // The notes of one call: none of an earlier call; at its end they join
  // LastError, each on a line of its own after what it holds already.
  class CallNotes {
   public:
    explicit CallNotes(Kex& kex);
    ~CallNotes();
    CallNotes(const CallNotes&) = delete;
    CallNotes& operator=(const CallNotes&) = delete;

   private:
    Kex& kex_;
  };

  ControlProcess& process_;
  std::string lastError_;
};

}  // namespace kex
