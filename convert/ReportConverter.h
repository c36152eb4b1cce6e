#pragma once
// The converters as the report loader calls them: listings converted with
// the text profile of their kind, section-data and named-value files merged
// into their templates, and report-named character tables applied.
#include "convert/ConversionContext.h"
#include "document/ReportLoader.h"

namespace kex {

struct ViewerSettings;

class ReportConverter : public ConversionServices {
 public:
  // `settings` gives KDN_PRINTER and takes the KTPVER read from KEX.INI.
  ReportConverter(ConversionContext& ctx, ViewerSettings& settings) : ctx_(ctx), settings_(settings) {}

  bool MergeRecordsIntoTemplate(const std::string& data, const std::string& target,
                                const MergeRequest& request, std::string& templateFile,
                                std::string& error) override;
  bool MergeVariablesIntoTemplate(const std::string& data, const std::string& target,
                                  const MergeRequest& request, std::string& templateFile,
                                  std::string& error) override;
  bool ConvertTextToReport(const std::string& input, const std::string& target,
                           const TextInputProfile& profile, TextFit& fit, std::string& error) override;
  bool ApplyConversionTable(const std::string& report, const std::string& table, const std::string& written,
                            std::string& error) override;

  // The template bar's pick: the data file last merged, merged again with
  // the template of entry `index` of the bar's list.
  bool MergeWithListedTemplate(int index, const std::string& target, const MergeRequest& request,
                               std::string& templateFile, std::string& error);

  ConversionContext& Context() { return ctx_; }

 private:
  ConversionContext& ctx_;
  ViewerSettings& settings_;
};

}  // namespace kex
