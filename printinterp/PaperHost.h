#pragma once
// What printing asks of the layers around the one painter while a page goes
// onto paper: report programs run through a gate its owner keeps, pictures
// are looked for where printing looks for them, a chart's picture is a work
// file gone once it is on the page, and nothing of the window (sections,
// viewer commands) is touched.
#include <optional>
#include <string>

#include "interp/InterpreterContext.h"

namespace kex {

class PaperHost : public InterpreterHost, public PaperRules {
 public:
  // Folders a picture named without a folder is looked for in, after the
  // current folder: the program's, then the report's (or the one the print
  // arguments name).
  std::string ProgramFolder;
  std::string PictureBaseFolder;

  // EXEC on paper: opens or starts what a report names. The default starts
  // nothing: report content runs nothing unless the host's gate allows it.
  virtual void LaunchExecTarget(const std::string& target) {}

  // PaperRules: a name without a folder is looked for in the current folder,
  // the program folder and the picture folder, in that order; a web address
  // (written with its scheme) gives its local copy (FetchPicture, "" when
  // there is none). A missing name shaped like a host's address is said
  // (NotePicture), with how to have it fetched.
  std::optional<std::string> PictureFile(const std::string& name) override;
  // What is said of a picture left out; the default says nothing.
  virtual void NotePicture(const std::string& said) {}

  // InterpreterHost: paper lists no sections and runs no viewer command;
  // the EXEC targets of a page run once it is drawn. Charts have no
  // picture unless the owner names a work file for it (ChartPictureFile),
  // which goes once the chart is drawn.
  void AddSection(std::string&) override {}
  void RunViewerCommand(const std::string& target) override;
  std::string ChartPictureFile(int32_t, int32_t, double, double) override { return {}; }
  void ChartPictureDone(const std::string& file) override;
};

}  // namespace kex
