#pragma once
// Language entries the viewer commands show.

namespace kex::commandtext {

constexpr int kMessageTitle = 0;
constexpr int kBoxTitle = 140;
constexpr int kPrintForbidden = 150;
constexpr int kExitQuestion = 315;
constexpr int kSaveMarksQuestion = 386;
constexpr int kMarksNotKeptQuestion = 449;
// Entry 321 is the chart aid's tooltip; the refused zoom has its own text.
constexpr int kZoomRefused = 486;
constexpr int kLaunchQuestion = 481;
constexpr int kLaunchQuestionEnd = 482;
constexpr int kProgramMissing = 483;
constexpr int kProgramNotStarted = 484;
constexpr int kPrintFieldHasSeparator = 485;

}  // namespace kex::commandtext
