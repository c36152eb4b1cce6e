/*
 * Keeps undo and redo of annotation marks by saving the whole table as text, one file a step, and
 * loading a neighbouring step back. Record turns the table into text, compares that with shown_
 * and writes a new step only when they differ. Undo and Redo go through Step, which loads a file
 * into the table and then moves UndoStep. Both directions rely on shown_ matching the step the
 * table stands on. BeginLoad has to come before the first Record of a report, as it sets the
 * folder and stamp that file names are built from.
 */
#include "annot/UndoHistory.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

#include "common/Numbers.h"
#include "common/TextFile.h"
#include "platform/FileWrites.h"
#include "platform/ProcessFiles.h"

namespace kex {

namespace {

// Must equal the number of line() calls SnapshotText makes for one entry, and the v[] indexes in
// LoadSnapshotText follow the same order. A field added on one side only would shift every later
// entry.
constexpr int kLinesPerEntry = 14;

// Escaping line ends keeps each value on one line, which the fixed line count of an entry depends
// on. The backslash is doubled so that Decode can tell an escape from a typed backslash.
std::string Encode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '\\') out += "\\\\";
    else if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else out += c;
  }
  return out;
}

std::string Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // Any character other than r or n stands for itself, which is how a doubled backslash becomes
    // one again.
    out += next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  return out;
}

std::optional<int32_t> ReadNumber(const std::string& line) { return Whole32FromText(line); }

std::optional<bool> ReadFlag(const std::string& line) {
  const std::string v = Upper(TrimBlanks(line));
  if (v == "TRUE") return true;
  if (v == "FALSE") return false;
  return std::nullopt;
}

// A snapshot's lines: its final line end opens no line.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines = TextLines(text);
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// `bytes` into the new file `path` open as `fd`, which is closed; a file
// that could not be written whole goes.
bool WriteNewFile(int fd, const std::string& path, const std::string& bytes, std::string* error) {
  const bool written = WriteAll(fd, bytes.data(), bytes.size());
  // Saved before close, which may overwrite errno. The cause of a failed write wins over that of a
  // failed close.
  int cause = errno;
  const bool closed = ::close(fd) == 0;
  if (written && !closed) cause = errno;
  const bool ok = written && closed;
  if (!ok) {
    if (error) *error = path + ": " + std::strerror(cause);
    RemoveProcessFile(path);
  }
  return ok;
}

// The lines the marks in use were read from, in slot order as a snapshot
// lists them.
std::vector<int32_t> ReadRecords(const AnnotationTable& table) {
  std::vector<int32_t> records;
  for (int32_t i = 1; i <= table.LastSlot(); ++i)
    if (table.Slot(i).InUse()) records.push_back(table.Slot(i).ReadAt.record);
  return records;
}

}  // namespace

std::string SnapshotText(const AnnotationTable& table) {
  std::string out;
  auto line = [&](const std::string& v) {
    out += v;
    out += "\r\n";
  };
  auto flag = [](bool b) { return std::string(b ? "True" : "False"); };
  for (int32_t i = 1; i <= table.LastSlot(); ++i) {
    const AnnotationEntry& e = table.Slot(i);
    if (!e.InUse()) continue;
    line(Encode(e.BackColour));
    line(std::to_string(e.ControlIndex));
    line(flag(e.Bold));
    line(flag(e.Italic));
    line(Encode(e.FontName));
    line(std::to_string(e.FontSize));
    line(Encode(e.ForeColour));
    line(std::to_string(e.Height));
    line(Encode(e.Kind));
    line(std::to_string(e.Page));
    // The text's character set goes ahead of it where it is not the
    // Western one, in a form no text is encoded to.
    line((e.Charset != 0 ? "\\c" + std::to_string(e.Charset) + ";" : std::string()) + Encode(e.Text));
    line(std::to_string(e.Width));
    line(std::to_string(e.X));
    line(std::to_string(e.Y));
  }
  return out;
}

void LoadSnapshotText(const std::string& text, AnnotationTable& table) {
  const std::vector<std::string> lines = SplitLines(text);
  std::vector<AnnotationEntry> marks;
  // A trailing group of fewer than 14 lines is ignored: 30 lines give two entries and the last two
  // lines go unread.
  for (size_t at = 0; at + kLinesPerEntry <= lines.size() && marks.size() < kMaxAnnotations; at += kLinesPerEntry) {
    AnnotationEntry e;
    const std::string* v = &lines[at];
    auto index = ReadNumber(v[1]);
    auto bold = ReadFlag(v[2]);
    auto italic = ReadFlag(v[3]);
    auto size = ReadNumber(v[5]);
    auto height = ReadNumber(v[7]);
    auto page = ReadNumber(v[9]);
    auto width = ReadNumber(v[11]);
    auto x = ReadNumber(v[12]);
    auto y = ReadNumber(v[13]);
    // Entries already collected are kept; only this one and those after it are dropped.
    if (!index || !bold || !italic || !size || !height || !page || !width || !x || !y) break;
    e.BackColour = Decode(v[0]);
    // Clamped because a plain cast would wrap: 40000 becomes 32767 here instead of -25536.
    e.ControlIndex = static_cast<int16_t>(std::clamp<int32_t>(*index, INT16_MIN, INT16_MAX));
    e.Bold = *bold;
    e.Italic = *italic;
    e.FontName = Decode(v[4]);
    e.FontSize = *size;
    e.ForeColour = Decode(v[6]);
    e.Height = *height;
    e.Kind = Decode(v[8]);
    e.Page = *page;
    std::string_view text = v[10];
    // For "\c2;Hi" the semicolon is at 3, so "2" is the character set and "Hi" the text. A text
    // that itself begins with "\c" is stored with its backslash doubled and does not match.
    if (text.rfind("\\c", 0) == 0 && text.find(';') != std::string_view::npos) {
      const size_t end = text.find(';');
      e.Charset = Whole32FromText(std::string(text.substr(2, end - 2))).value_or(0);
      text.remove_prefix(end + 1);
    }
    e.Text = Decode(text);
    e.Width = *width;
    e.X = *x;
    e.Y = *y;
    if (!e.InUse()) break;
    marks.push_back(std::move(e));
  }
  table.ReplaceMarks(std::move(marks));
}

void UndoHistory::BeginLoad(const std::string& workFolder, int hour, int minute, int second) {
  // The steps of the report shown before are of no more use.
  for (const auto& [step, path] : files_) RemoveProcessFile(path);
  files_.clear();
  readAt_.clear();
  folder_ = workFolder;
  // The parts are not padded: 9:05:07 gives "957", and the stem for step 2 then ends in "9572".
  stamp_ = std::to_string(hour) + std::to_string(minute) + std::to_string(second);
  UndoStep = 0;
  LastUndoStep = 0;
  UndoEnabled = false;
  shown_.clear();
}

std::string UndoHistory::StepFile(int32_t step) const {
  auto it = files_.find(step);
  return it == files_.end() ? std::string() : it->second;
}

bool UndoHistory::Unrecorded(const AnnotationTable& table) const {
  // At step 0 nothing has been saved yet, so even an empty table counts as unrecorded.
  return UndoStep == 0 || SnapshotText(table) != shown_;
}

bool UndoHistory::Record(const AnnotationTable& table, std::string* error) {
  const int32_t step = UndoStep + 1;
  const std::string text = SnapshotText(table);
  // The first step is saved even when the table is empty, since step 1 is the state that Undo
  // finally returns to.
  if (UndoStep > 0 && text == shown_) return true;
  // With five steps saved and two undone, the next change overwrites the file of step 4 and
  // LastUndoStep drops to 4. The file of step 5 stays listed until it is reused or BeginLoad
  // removes it.
  std::string path = StepFile(step);
  if (!path.empty()) {
    // A step of this load written before an undo: replaced whole.
    if (!WriteFileAtomically(path, text, error)) return false;
  } else {
    const std::string stem = (folder_.empty() ? std::string(".") : folder_) + "/" + stamp_ + std::to_string(step);
    const int fd = CreateWorkFile(stem, "", path);
    if (fd < 0) {
      if (error) *error = stem + ": " + std::strerror(errno);
      return false;
    }
    // The path enters files_ only after a full write, so a failed step leaves no entry behind.
    if (!WriteNewFile(fd, path, text, error)) return false;
    files_[step] = path;
  }
  readAt_[step] = ReadRecords(table);
  UndoStep = step;
  LastUndoStep = step;
  UndoEnabled = UndoStep > 1;
  // What was undone before this change can no longer be redone.
  RedoEnabled = false;
  shown_ = text;
  return true;
}

bool UndoHistory::LoadStep(int32_t step, AnnotationTable& table, std::string* error) const {
  const std::string path = StepFile(step);
  std::string text;
  if (path.empty() || !ReadWholeFile(path, text)) {
    if (error) *error = (path.empty() ? "step " + std::to_string(step) : path) + ": cannot be read.";
    return false;
  }
  LoadSnapshotText(text, table);
  // A snapshot loads its marks into slots 1, 2, ... in its own order.
  if (auto reads = readAt_.find(step); reads != readAt_.end())
    for (int32_t slot = 1; slot <= table.LastSlot() && static_cast<size_t>(slot) <= reads->second.size(); ++slot)
      table.Slot(slot).ReadAt.record = reads->second[static_cast<size_t>(slot - 1)];
  return true;
}

// shown_ is taken from the table and not from the file, because loading can alter a value, such as
// a clamped ControlIndex. Unrecorded would otherwise report a change nobody made.
bool UndoHistory::Step(int32_t step, AnnotationTable& table, std::string* error) {
  if (!LoadStep(step, table, error)) return false;
  UndoStep = step;
  // What was read, as the table now holds it.
  shown_ = SnapshotText(table);
  return true;
}

bool UndoHistory::Undo(AnnotationTable& table, std::string* error) {
  if (UndoStep <= 1) {
    UndoEnabled = false;
    return true;
  }
  if (!Step(UndoStep - 1, table, error)) return false;
  UndoEnabled = UndoStep > 1;
  RedoEnabled = true;
  return true;
}

bool UndoHistory::Redo(AnnotationTable& table, std::string* error) {
  bool ok = true;
  if (UndoStep < LastUndoStep) {
    ok = Step(UndoStep + 1, table, error);
  }
  // Both flags follow from where UndoStep now stands, so a failed load, which leaves UndoStep
  // alone, keeps Redo on offer.
  if (UndoStep >= LastUndoStep) RedoEnabled = false;
  if (UndoStep > 1) UndoEnabled = true;
  return ok;
}

}  // namespace kex
