#pragma once
// The viewer commands of the window on their way to the interpreter: the
// user's own (clicks, menus, links, the address bar) run at once; those a
// report issues while the engine loads, draws or searches wait until the
// page is shown, when the report's state is complete. Once the program is
// ending, nothing runs.
#include <deque>
#include <string>

#include "viewer/commands/ViewerCommandTarget.h"

namespace kex {

class ViewerCommandInterpreter;

class ReportCommands {
 public:
  explicit ReportCommands(ViewerCommandInterpreter& interpreter) : interpreter_(interpreter) {}

  void Run(const std::string& command, CommandOrigin origin = CommandOrigin::UserClick);
  // A command the report issued: queued while the engine is busy.
  void FromReport(const std::string& command);
  // The queued commands, each once, while the engine stays idle.
  void RunQueued();

  // Held while the engine works for the window.
  class EngineBusy {
   public:
    explicit EngineBusy(ReportCommands& commands) : commands_(commands) { ++commands_.engineBusy_; }
    ~EngineBusy() { --commands_.engineBusy_; }
    EngineBusy(const EngineBusy&) = delete;
    EngineBusy& operator=(const EngineBusy&) = delete;

   private:
    ReportCommands& commands_;
  };

  // The exit routine has decided to end the program: queued commands go
  // and no command runs any more.
  void EndProgram();
  bool Ending() const { return ending_; }

 private:
  ViewerCommandInterpreter& interpreter_;
  std::deque<std::string> queued_;
  int engineBusy_ = 0;
  bool ending_ = false;
};

}  // namespace kex
