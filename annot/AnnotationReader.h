#pragma once
// Marks saved in a report come back into the table while the report is laid
// out into pages: each CHECK, MARKER, YNOTE or TNOTE command makes one entry
// on the page being measured; the note text and colour commands before a
// note collect what it takes.
#include <cstdint>
#include <string>

#include "annot/AnnotationTable.h"
#include "interp/InterpreterContext.h"

namespace kex {

constexpr const char* kDefaultYellowNoteColours = "0,0,0,255,255,128";
constexpr const char* kDefaultTextNoteColours = "0,0,0,224,224,224";

// What the readers need besides the command.
struct AnnotationReadSetup {
  std::string ProgramFolder;  // holds the check-mark pictures
  std::string CheckPictureFile;  // the current check picture: new markers name it
  double CheckWidth = 240;       // size of the current check picture, twips
  double CheckHeight = 240;
};

class AnnotationReader {
 public:
  // Six comma-separated components, text colour then background; each load
  // starts from the defaults, so a note saved without its own colour reads
  // the same whatever was read before it.
  std::string YellowNoteColours = kDefaultYellowNoteColours;
  std::string TextNoteColours = kDefaultTextNoteColours;
  // Text collected for the next note of each kind.
  std::string YellowNoteTextBuffer;
  std::string TextNoteTextBuffer;
  // A yellow note's first line may be empty: the text gathered has begun.
  bool YellowNoteTextBegun = false;

  // A new report: text and colours left over from the last one go, and its
  // warning may be shown again.
  void BeginLoad();

  // One command as the block split left it. Positions that are not whole
  // numbers, and a table without a free slot, are told once per load in a
  // warning box; the entry keeps 0 in such a field, and a command that finds
  // no slot stores nothing. `record`: that of the line the command stands on.
  void Read(AnnotationTable& table, InterpreterContext& ctx, AnnotationCommandKind kind,
            const std::string& command, const AnnotationReadSetup& setup, int32_t record = 0);

  bool Warned() const { return warned_; }

  // Where reading a report's marks into `table` stands, and back to it: the
  // marks read since are forgotten, as pagination lays a page out again.
  // Marks are read into a table emptied for the load, one slot after another.
  struct Point {
    int32_t count = 0, current = 0, markerColour = 0;
    std::string yellowColours, textColours, yellowText, textText;
    bool yellowBegun = false;
  };
  Point Keep(const AnnotationTable& table) const;
  void Back(AnnotationTable& table, const Point& point);

 private:
  void Warn(InterpreterContext& ctx, const std::string& command);
  bool warned_ = false;
};

}  // namespace kex
