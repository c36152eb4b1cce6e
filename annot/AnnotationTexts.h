#pragma once
// Language entries of the page canvas and its marks.

namespace kex::annottext {

constexpr int kErrorTitle = 0;
constexpr int kValueLeftOut = 207;
constexpr int kWritingMarks = 241;
constexpr int kDeleteAllQuestion = 384;
constexpr int kMarksNotWritten = 470;
constexpr int kUndoStepNotSaved = 471;
constexpr int kUndoStepNotRead = 472;
constexpr int kTableFull = 473;
constexpr int kTooManyTextNotes = 474;
constexpr int kCopyRefused = 477;
constexpr int kSaveBesideQuestion = 478;
constexpr int kSavedBeside = 479;
constexpr int kNoteLettersNotKept = 480;
constexpr int kCopyLeavesOut = 415;
constexpr int kNoCopyKeeps = 416;

// Quoted as the viewer has always shown it, not from the language file.
constexpr const char* kTooManyYellowNotes = "Can't add a new note on this page. Too many notes!";
// The language file has no entry left for these.
constexpr const char* kMarksLeftOut =
    "The report's command delimiters leave no way to write these marks where their pages would read them, so "
    "they were not saved; every other mark was:";
constexpr const char* kSaveCancelled =
    "The save was cancelled. The report is left as it was, and the marks stay in the window, still unsaved.";

}  // namespace kex::annottext
