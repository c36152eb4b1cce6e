#pragma once
// Section-data files (.KTP): records led by their own field separator, each
// naming a section of the report template, are poured into the section's
// text with the record's values in place of the section's field names.
// Templates of version 1 are merged by the older rules, without markers.
#include <string>

#include "convert/ConversionContext.h"

namespace kex {

// Limits of the template tables and records, by template version.
constexpr int kMaxKtpTemplateLines = 3500;
constexpr int kMaxKtpSections = 1500;
constexpr int kMaxKtpFieldNames = 2998;
constexpr int kMaxKtpV1TemplateLines = 1500;
constexpr int kMaxKtpV1Sections = 150;
constexpr int kMaxKtpV1FieldNames = 150;

constexpr const char* kKtpNotFoundTitle = "Error loading Ktp file";
constexpr const char* kKtpFormatTitle = "Ktp format";
// Language entries: a template cannot be found; a data file holds nothing.
constexpr int kTextTemplateNotFound = 4;
constexpr int kTextEmptyDataFile = 136;

// Merges `dataFile` into `templateFile` (empty: the template the data file
// names on its TEMPLATE= lines) and writes the report to `outputFile`.
// True when the report was written; `templateUsed` then names the template.
// False when nothing was written: with `error` set for the caller to show,
// or with `error` empty when a message box has told the user already.
bool MergeRecordsIntoTemplate(const std::string& dataFile, const std::string& outputFile,
                              const std::string& templateFile, const MergeRequest& request,
                              ConversionContext& ctx, std::string& templateUsed, std::string& error);

// The same merge by the rules of version-1 templates.
bool MergeRecordsIntoTemplateV1(const std::string& dataFile, const std::string& outputFile,
                                const std::string& templateFile, const MergeRequest& request,
                                ConversionContext& ctx, std::string& templateUsed, std::string& error);

// Lists the templates of the data file's leading TEMPLATE= lines (at most
// kMaxTemplateBarEntries) on the template bar and chooses the first one
// (State.ChosenTemplate, empty when it cannot be found).
void BuildTemplateBar(const std::string& dataFile, const MergeRequest& request, ConversionContext& ctx);

// The local file a template name of a data file stands for: looked for
// beside the report's address, fetched into the work folder's cache when it
// is a web address or the report's folder is on the web (`webAddress` then
// names what was fetched, else it is empty). Empty after the not-found box
// (titled `notFoundTitle`).
std::string ResolveTemplateName(const std::string& name, const MergeRequest& request,
                                ConversionContext& ctx, const char* notFoundTitle,
                                std::string* webAddress = nullptr);

// Why a merge stops at a `what` ("record", "line") of `file` longer than a
// line is read: cut, it would lose what it holds without a word, and
// nothing after it is read.
std::string LongMergeLine(const std::string& file, const char* what);

}  // namespace kex
