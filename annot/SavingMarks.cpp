// Saving the marks into the report, and what the user is offered when the
// report cannot take them.
#include <unistd.h>

#include <algorithm>
#include <optional>

#include "annot/AnnotationTexts.h"
#include "annot/PageCanvas.h"
#include "annot/SavedCopyCheck.h"
#include "common/LanguageTable.h"
#include "document/ReportLoader.h"
#include "platform/FileReplacement.h"
#include "platform/MessageBoxes.h"
#include "platform/net/Downloader.h"

namespace kex {

namespace {

// The save writes the copy, reads it back and compares its pages with the
// window's, writes it again to see it holds, and packs it, each pass
// starting a bar of its own: the user sees one bar that only moves on, each
// pass its share.
class SavePasses final : public ProgressSink {
 public:
  explicit SavePasses(ProgressSink* bar) : bar_(bar) {
    if (bar_) bar_->Start({}, kScale);
  }
  ~SavePasses() override {
    if (bar_) bar_->Finish();
  }
  void Start(const std::string&, int64_t maximum) override {
    ++pass_;
    maximum_ = std::max<int64_t>(maximum, 1);
    Advance(0);
  }
  void Advance(int64_t value) override {
    if (!bar_ || pass_ == 0) return;
    // A save that rewrites its copy makes more passes: they share the last.
    const int64_t k = std::min(pass_, kPasses) - 1;
    const int64_t at = (k * maximum_ + std::clamp<int64_t>(value, 0, maximum_)) * kScale / (kPasses * maximum_);
    // Stopped, the save only winds up: the bar stays where the user stopped it.
    if (at <= shown_ || bar_->Stopped()) return;
    shown_ = at;
    bar_->Advance(at);
  }
  // A pass's end is not the save's.
  void Finish() override {}
  bool Stopped() override { return bar_ && bar_->Stopped(); }

 private:
  // The window's bars show no finer than this.
  static constexpr int64_t kScale = 1000;
  static constexpr int64_t kPasses = 7;  // of a save whose copy holds at once, its pack the last
  ProgressSink* bar_;
  int64_t pass_ = 0, maximum_ = 1, shown_ = -1;
};

}  // namespace

ReportPacker::ReportPacker()
    : CopyQuestion(annottext::kSaveBesideQuestion), CopyKept(annottext::kSavedBeside) {}

std::string ReportPacker::CopyPlace(const std::string& destination) { return FreeNameBeside(destination); }

std::string PageCanvas::ReportName() const {
  return session_.Loader ? RedactAddress(session_.Loader->ReportAddress) : std::string();
}

bool PageCanvas::OfferCopy(const std::string& intro, AnnotatedCopyResult written, const std::string& destination,
                           const std::string& baseFolder, ReportPacker& packer, bool* givenUp) {
  const LanguageTable& l = *session_.Interp.Language;
  MessageBoxes& boxes = *session_.Interp.Boxes;
  std::string text = intro + "\r\r";
  if (!written.error.empty()) text += CauseAfterFileLeftSaid(written.error) + "\r\r";
  // A copy that passed its check is kept whole.
  if (written.ok) written.keepable = true;
  if (!written.keepable) {
    text += l(annottext::kNoCopyKeeps);
    if (boxes.Show(text, l(annottext::kErrorTitle), BoxIcon::Question, BoxButtons::OkCancel, BoxAnswer::Cancel) ==
            BoxAnswer::Ok &&
        givenUp)
      *givenUp = true;
    return false;
  }
  if (!written.leftOut.empty()) {
    text += l(annottext::kCopyLeavesOut);
    for (size_t i = 0; i < written.leftOut.size(); ++i) text += (i == 0 ? " " : "; ") + written.leftOut[i];
    text += ".\r\r";
  }
  text += l(packer.CopyQuestion);
  const BoxAnswer answer =
      boxes.Show(text, l(annottext::kErrorTitle), BoxIcon::Question, BoxButtons::YesNoCancel, BoxAnswer::Cancel);
  if (answer == BoxAnswer::No && givenUp) *givenUp = true;
  if (answer != BoxAnswer::Yes) return false;
  const std::string place = packer.CopyPlace(destination);
  if (place.empty()) return false;
  packer.Replaces.reset();
  packer.Failure.clear();
  if (!packer.PackReport(written.path, place, baseFolder)) {
    Tell(annottext::kMarksNotWritten, packer.Failure);
    return false;
  }
  Table.AnnotationsChanged = 0;
  boxes.Show(l(packer.CopyKept) + " " + place, l(annottext::kErrorTitle), BoxIcon::Information, BoxButtons::Ok);
  return true;
}

void PageCanvas::TellLeftOut(const AnnotatedCopyResult& written) {
  if (written.leftOut.empty()) return;
  std::string text = annottext::kMarksLeftOut;
  for (size_t i = 0; i < written.leftOut.size(); ++i) text += (i == 0 ? " " : "; ") + written.leftOut[i];
  session_.Interp.Boxes->Show(text + ".", (*session_.Interp.Language)(annottext::kErrorTitle), BoxIcon::Exclamation,
                              BoxButtons::Ok);
}

bool PageCanvas::WriteAnnotatedReport(const std::string& currentReportFile, const std::string& destination,
                                      const std::string& baseFolder, bool pack, ReportPacker* packer,
                                      bool* givenUp) {
  if (givenUp) *givenUp = false;
  const std::string status = view_.StatusText();
  const LanguageTable& l = *session_.Interp.Language;
  view_.SetStatusText(l(annottext::kWritingMarks));
  // Reading every page and the copy back takes long on a long report: the
  // window shows how far it got, and the user may stop it, until a box asks.
  struct Progress {
    ReportSession& s;
    SavePasses passes;
    explicit Progress(ReportSession& session, ProgressSink* sink) : s(session), passes(sink) {
      if (sink) s.Progress = &passes;
    }
    ~Progress() { s.Progress = nullptr; }
  };
  std::optional<Progress> progress(std::in_place, session_, view_.Progress());
  AnnotatedCopyResult written;
  if (session_.Loader)
    written = WriteCheckedAnnotatedCopy(*session_.Loader, session_, currentReportFile, Table, ReportName());
  else
    written.error = "No loader reads the saved report back.";
  bool ok = false;
  std::string changed;
  const bool packsOver = !written.cancelled && pack && packer && written.ok && packer->Refusal.empty() &&
                         (changed = session_.Loader->ChangedSinceRead(destination)).empty();
  // Nothing of the save is left: the report stays as it was read.
  auto cancelled = [&] {
    progress.reset();
    if (!written.cancelled) ::unlink(written.path.c_str());
    session_.Interp.Boxes->Show(annottext::kSaveCancelled, l(annottext::kErrorTitle), BoxIcon::Information,
                                BoxButtons::Ok);
    view_.SetStatusText(status);
    return false;
  };
  if (written.cancelled || (packsOver && WorkStopped(session_))) return cancelled();
  if (packsOver) {
    // The pack is the save's last pass.
    const std::optional<FileIdentity> replaces = session_.Loader->FileReadAt(destination);
    packer->Replaces = replaces;
    packer->Placed.reset();
    packer->Failure.clear();
    packer->Cancelled = false;
    packer->Progress = &progress->passes;
    ok = packer->PackReport(written.path, destination, baseFolder);
    packer->Progress = nullptr;
    if (!ok && packer->Cancelled) return cancelled();
    progress.reset();
    if (ok) {
      Table.AnnotationsChanged = 0;
      TellLeftOut(written);
      // The report shown is read from the file just written from now on; a
      // packer that cannot tell leaves the next save to find it changed.
      if (replaces && packer->Placed) session_.Loader->SavedOver(destination, *packer->Placed);
    } else {
      // Why the report stays as it is, and the way on, in one box.
      written.error = packer->Failure;
      ok = OfferCopy(l(annottext::kCopyRefused), written, destination, baseFolder, *packer, givenUp);
    }
    view_.SetStatusText(status);
    return ok;
  }
  progress.reset();
  if (!pack || !packer || (!written.ok && !written.refused)) {
    ok = written.ok && (!pack || packer != nullptr);
    if (!written.ok) Tell(written.refused ? annottext::kCopyRefused : annottext::kMarksNotWritten, written.error);
    if (ok) TellLeftOut(written);
  } else if (!packer->Refusal.empty()) {
    ok = OfferCopy(packer->Refusal, written, destination, baseFolder, *packer, givenUp);
  } else {
    // The file the report was read from is replaced only while it is that
    // file still: another program's new report is never undone. The user
    // hears of it first; a refused copy was made from the report it replaced.
    if (written.refused) changed = session_.Loader->ChangedSinceRead(destination);
    if (!changed.empty()) written.error = written.error.empty() ? changed : changed + "\r\r" + written.error;
    ok = OfferCopy(l(annottext::kCopyRefused), written, destination, baseFolder, *packer, givenUp);
  }
  view_.SetStatusText(status);
  return ok;
}

}  // namespace kex
