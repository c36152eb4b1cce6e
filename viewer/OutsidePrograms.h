#pragma once
// The outside programs of the annotation toolbar: the configuration
// program (the settings are read again once it ends), the text editor or
// the report editor from the edit button and its entries (the report may
// then be loaded again), and the chart aid.
#include <cstdint>
#include <string>
#include <vector>

#include "viewer/WindowServices.h"

namespace kex {

class EventPump;
class ReportCommands;
class WindowBars;

class OutsidePrograms {
 public:
  OutsidePrograms(const WindowServices& services, WindowBars& bars, ReportCommands& commands, EventPump& events);

  void RunConfiguration();
  // The edit button: the template the report was merged from, else the report.
  void EditButton();
  // The edit button's entries, from 1: the report, its template, the
  // template in the report editor.
  void EditEntry(int entry);
  // The chart aid is a help only: nothing is said when it cannot start.
  void StartChartAid();

 private:
  // Opens `file` in the text editor, or in the report editor when that
  // entry was chosen, and offers to load the report again.
  void OpenInEditor(const std::string& file, bool reportEditor, bool interactive);
  // Starts an outside program; tells why when it cannot.
  bool Start(const std::string& program, const std::vector<std::string>& arguments, int32_t* pid);

  const WindowServices services_;
  WindowBars& bars_;
  ReportCommands& commands_;
  EventPump& events_;
};

}  // namespace kex
