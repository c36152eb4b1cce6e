#pragma once
// Saving a copy of the template a report was merged from, with every "$"
// column line of its settings block carrying the column's current position.
#include <string>
#include <vector>

#include "interp/InterpreterContext.h"
#include "platform/FileReplacement.h"

namespace kex {

class BusyPointer;

// Language entries of saving a template.
constexpr int kTextSaveTemplateFilter = 68;  // the save dialog's file types
constexpr int kTextSaveTemplateTitle = 345;  // the save dialog's title
constexpr int kTextOverwriteTitle = 140;
constexpr int kTextOverwriteQuestion = 165;
constexpr int kTextTemplateNotSaved = 346;
// The save dialog's extension.
constexpr const char* kTemplateSaveExtension = "kex";

// The template's lines with each "$" line of the settings block (before the
// first "[HEADER]") rewritten as its name, "=" and the column's value; a
// name that no column answers to leaves its line as it is. False when the
// template cannot be read or holds no line.
bool RegenerateTemplate(const std::string& templateFile, const ReportVariables& variables,
                        const ReportErrorBoxes& errors, std::vector<std::string>& lines);

enum class TemplateSaveOutcome { Saved, Declined, Failed };

// What the save-template-as command does once the user has chosen
// `chosenPath` in the save dialog: refuses a file among `keep` (what the
// report shown is made from, its template aside), asks before replacing an
// existing file, refuses a template that is no local file, and writes the
// copy atomically. Failures are told in the box of entry 346.
TemplateSaveOutcome SaveTemplateAs(const std::string& currentTemplateFile, const std::string& chosenPath,
                                   const ReportVariables& variables, const ReportErrorBoxes& errors,
                                   BusyPointer& busy, const SourceFiles& keep = {});

}  // namespace kex
