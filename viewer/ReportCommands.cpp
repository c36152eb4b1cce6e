#include "viewer/ReportCommands.h"

#include "viewer/commands/ViewerCommandInterpreter.h"

namespace kex {

void ReportCommands::Run(const std::string& command, CommandOrigin origin) {
  if (ending_) return;
  interpreter_.RunViewerCommand(command, origin);
}

void ReportCommands::FromReport(const std::string& command) {
  if (ending_) return;
  if (engineBusy_ > 0) {
    queued_.push_back(command);
    return;
  }
  interpreter_.RunViewerCommand(command, CommandOrigin::Automatic);
}

void ReportCommands::RunQueued() {
  // A command may display a page itself; the nested display goes on with
  // the queue, so each command runs once.
  while (!queued_.empty() && engineBusy_ == 0 && !ending_) {
    std::string command = std::move(queued_.front());
    queued_.pop_front();
    interpreter_.RunViewerCommand(command, CommandOrigin::Automatic);
  }
}

void ReportCommands::EndProgram() {
  ending_ = true;
  queued_.clear();
}

}  // namespace kex
