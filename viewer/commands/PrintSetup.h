#pragma once
// The print options, the one argument the print program takes, and starting
// that program. The viewer never prints by itself: kexprint in the program
// folder does, from the argument alone, and nothing comes back.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "annot/AnnotatedReport.h"
#include "output/PrintOptions.h"

namespace kex {

class MessageBoxes;
class ViewerCommandTarget;
struct LanguageTable;

constexpr const char* kPrintProgramName = "kexprint";
constexpr const char* kExpertModeMarker = "#EXPERTMODE";
constexpr char kExpertModeSeparator = '|';
// The field of the print argument that names a PDF file to print into.
constexpr int kExpertModePdfField = 14;
// The annotated copy the print program reads is the report file with the
// annotation writer's kAnnotatedCopySuffix appended.

// The file name the annotated copy of `reportFile` has.
std::string AnnotatedCopyName(const std::string& reportFile);

// The file that holds the report as shown: its annotated copy, written now,
// when the marks changed since the load (the changed flag stays set), else
// the report file itself; empty when the copy could not be written.
std::string FileWithShownMarks(ViewerCommandTarget& target, const std::string& reportFile);

// The thirteen fields joined by "|": "#EXPERTMODE", the report file, the
// printer, the pages, copies, collate, even, odd, section, zoom, base folder,
// marks, fit; a fourteenth, the PDF file, when the pages go into one. The
// fields are not escaped, so a field holding "|" would shift every field
// after it: nullopt then, with the offending text in `badField`.
std::optional<std::string> ExpertModeArguments(const std::string& reportFile,
                                               const PrintOptions& options,
                                               const std::string& baseFolder,
                                               std::string* badField = nullptr);

// Starts programFolder/kexprint with `arguments` as its single argument and
// does not wait for it. A missing or failing program is said in a box.
// `reportFile`, the work file the arguments name, stays until the program
// has ended, whatever the window loads meanwhile; what the program says of
// it names the report as `reportName`, the address the user opened.
bool StartPrintProgram(const std::string& arguments, const std::string& reportFile,
                       const std::string& programFolder, MessageBoxes& boxes,
                       const LanguageTable& language, const std::string& reportName);

// Prints into the PDF file `pdf` that `arguments` name, naming the report
// `reportName` as StartPrintProgram does: programFolder/
// kexprint runs to its end, `meanwhile` letting the window answer and
// telling it how many pages the program has begun (it keeps that count in a
// file of `workFolder`), and `reportFile` stays until then. Empty when the
// file was written; else why not, in the print program's words where it
// gave any.
std::string PrintIntoPdf(const std::string& arguments, const std::string& reportFile, const std::string& pdf,
                         const std::string& programFolder, const std::string& workFolder,
                         const LanguageTable& language, const std::function<void(int64_t pagesBegun)>& meanwhile,
                         const std::string& reportName);

}  // namespace kex
