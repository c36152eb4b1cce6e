#pragma once
// Undo and redo of the marks: after every change the whole table is saved
// as a numbered step in the work folder; undo and redo load the step before
// or after. Each step's file is created afresh under a name no other viewer
// holds, so two viewers sharing the work folder never read each other's.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "annot/AnnotationTable.h"

namespace kex {

// The snapshot text of the marks in use, 14 lines an entry, slot order.
// Texts keep every character: "\" is written "\\", CR "\r" and LF "\n".
std::string SnapshotText(const AnnotationTable& table);
// Fills `table` from a snapshot: the entries in slots 1, 2, ... in file
// order, every other slot free; reading ends quietly at the first value that
// cannot be read. The count, the selection and the flags stay.
void LoadSnapshotText(const std::string& text, AnnotationTable& table);

class UndoHistory {
 public:
  int32_t UndoStep = 0;
  int32_t LastUndoStep = 0;
  // The Undo and Redo controls as they should show.
  bool UndoEnabled = false;
  bool RedoEnabled = false;

  // A new report: steps start again, under a stamp of the load's time of
  // day (hour, minute and second run together); the files of the steps
  // before are deleted.
  void BeginLoad(const std::string& workFolder, int hour, int minute, int second);

  // Saves the table, as it is after a change, as the next step. A table
  // that is the step it stands on takes none: an undo is never spent on
  // nothing, and nothing that could be redone is dropped. False, with
  // `error` set, when the step cannot be saved: the step stays where it was
  // (the change itself is kept).
  bool Record(const AnnotationTable& table, std::string* error = nullptr);
  // True when the table holds a change no step has kept yet (a note still
  // being typed into, a grip not yet left).
  bool Unrecorded(const AnnotationTable& table) const;

  // One step back or forward. The table is replaced only when the step's
  // file was read; false with `error` set otherwise, and nothing changes.
  // Redo with nothing to redo changes nothing and answers true.
  bool Undo(AnnotationTable& table, std::string* error = nullptr);
  bool Redo(AnnotationTable& table, std::string* error = nullptr);

  // The table of step `step`; false when its file cannot be read.
  bool LoadStep(int32_t step, AnnotationTable& table, std::string* error = nullptr) const;

  // The file of a step saved in this load; "" when there is none.
  std::string StepFile(int32_t step) const;
  const std::string& SessionStamp() const { return stamp_; }

 private:
  // The table of `step`, which becomes the one stood on.
  bool Step(int32_t step, AnnotationTable& table, std::string* error);

  std::string folder_;
  std::string stamp_;
  std::map<int32_t, std::string> files_;
  // The line each mark of a step was read from, in its file's order: the
  // file holds what the user sees of a mark, and a save needs the line too.
  std::map<int32_t, std::vector<int32_t>> readAt_;
  // The snapshot of the step the table stands on.
  std::string shown_;
};

}  // namespace kex
