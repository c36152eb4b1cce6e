// Records read from the text a store was written from: the walks over its
// lines and runs, where a record or a stop lies in it, and the records
// changed since.
#include "document/StoreText.h"

#include <algorithm>
#include <cstring>

#include "common/TextFile.h"

namespace kex {

bool LineStore::HeldText::Changes::Within(int32_t first, int32_t last) const {
  const auto t = text.lower_bound(first);
  if (t != text.end() && t->first <= last) return true;
  // The last run beginning at or before `last`.
  auto f = footers.upper_bound(last);
  return f != footers.begin() && (--f)->second.last >= first;
}

void LineStore::HeldText::Changes::Apply(int32_t r, WorkRecord& rec) const {
  if (const auto t = text.find(r); t != text.end()) rec.registro = t->second;
  auto f = footers.upper_bound(r);
  if (f != footers.begin() && (--f)->second.last >= r) rec.FooterStart = f->second.footer;
}

void LineStore::HeldText::Changes::SetFooter(int32_t r, int32_t footer) {
  auto after = footers.upper_bound(r);
  if (after != footers.begin()) {
    auto at = std::prev(after);
    if (at->second.last >= r) {
      if (at->second.footer == footer) return;
      // The run holding r is cut around it.
      const FooterRun run = at->second;
      if (run.last > r) footers[r + 1] = run;
      if (at->first == r) footers.erase(at);
      else at->second.last = r - 1;
      after = footers.upper_bound(r);
    }
  }
  // Pagination names a page's records in order: the run before mostly grows.
  auto before = after == footers.begin() ? footers.end() : std::prev(after);
  const bool joinsBefore = before != footers.end() && before->second.last == r - 1 && before->second.footer == footer;
  const bool joinsAfter = after != footers.end() && after->first == r + 1 && after->second.footer == footer;
  if (joinsBefore) {
    before->second.last = joinsAfter ? after->second.last : r;
    if (joinsAfter) footers.erase(after);
  } else if (joinsAfter) {
    const int32_t last = after->second.last;
    footers.erase(after);
    footers[r] = {last, footer};
  } else {
    footers[r] = {r, footer};
  }
}

bool LineStore::HeldText::Walk(int32_t from, int32_t to, void* context, bool (*take)(void*, const WorkRecord&)) {
  At(from);
  for (int32_t r = from; !text.Failed(); MakeNextLine()) {
    for (; r - here.first < count; ++r) {
      if (r > to) return true;
      const PlannedRecord& p = records[r - here.first];
      if (!take(context, WorkRecord{p.text, header, footer, p.continues})) return true;
    }
    if (r > to) return true;
  }
  return false;
}

bool LineStore::HeldText::WalkLines(int32_t from, int32_t to, void* context, bool (*line)(void*, std::string_view),
                                    bool (*run)(void*, std::string_view)) {
  if (from != lines.first || !PagingShortcuts()) {
    At(from);
    if (here.first != from || text.Failed()) return false;
    // No marker comes among the lines walked: these hold throughout.
    lines = {from, here.at, header, footer};
  }
  Place p = lines;
  // The last line walked is the one before p, beginning at lastAt: no
  // marker comes among the lines walked.
  size_t lastAt = 0, beforeLastAt = 0;
  const int32_t walkFrom = p.first;
  // A look-up after the walk goes on from its last line, not from a mark;
  // one back a line (whether the line before a page's end goes on) from
  // the line before.
  struct Resume {
    HeldText& h;
    const Place& p;
    const size_t& lastAt;
    const size_t& beforeLastAt;
    int32_t from;
    ~Resume() {
      if (p.first == from || h.text.Failed()) return;
      if (p.first - 2 >= from) h.Leave({p.first - 2, beforeLastAt, p.header, p.footer});
      h.MakeLine({p.first - 1, lastAt, p.header, p.footer});
    }
  } resume{*this, p, lastAt, beforeLastAt, walkFrom};
  bool fresh = false;
  while (p.first <= to) {
    if (p.at >= text.Size()) return false;  // the records after the text
    size_t runStart = 0;
    const std::string_view window = text.Run(p.at, fresh, runStart);
    if (text.Failed()) return false;
    const size_t begin = p.at;
    bool stopped = false;
    // The lines are cut from the window here, each whole with its end
    // (the byte after a CR seen), but at the end of the text.
    const char* const stop = window.data() + window.size();
    const bool textEnds = runStart + window.size() >= text.Size();
    const char* at = window.data() + (p.at - runStart);
    bool refused = false;
    while (p.first <= to && !stopped) {
      // Most lines end in LF or CR LF: runs of them are told apart at once.
      const size_t taken = TakeLfLines(std::string_view(at, static_cast<size_t>(stop - at)), [&](const char* b, const char* e) {
        if (p.first > to || stopped) return false;
        const std::string_view l(b, static_cast<size_t>(e - b));
        if (l.size() > kRecordTextLength || (MayBeMarker(l) && SectionMarkerOf(l) != SectionMarker::None)) {
          refused = true;
          return false;
        }
        stopped = !line(context, l);
        beforeLastAt = lastAt;
        lastAt = p.at;
        ++p.first;
        p.at += static_cast<size_t>(e - b) + (*e == '\r' ? 2 : 1);
        return true;
      });
      if (refused) return false;
      at += taken;
      if (p.first > to || stopped || at == stop) break;
      // A line ended by a CR alone, or one the window ends in.
      const char* end = FindEitherByte(at, stop, '\r', '\n');
      if (end == stop ? !textEnds : *end == '\r' && end + 1 == stop && !textEnds) break;
      const std::string_view l(at, static_cast<size_t>(end - at));
      if (l.size() > kRecordTextLength || (MayBeMarker(l) && SectionMarkerOf(l) != SectionMarker::None))
        return false;
      stopped = !line(context, l);
      beforeLastAt = lastAt;
      lastAt = p.at;
      ++p.first;
      if (end != stop) end += *end == '\r' && end + 1 != stop && end[1] == '\n' ? 2 : 1;
      p.at += static_cast<size_t>(end - at);
      at = end;
      if (end == stop) break;
    }
    if (p.at == begin) {
      // A line past the window's end: read again from where it begins.
      if (fresh) return false;
      fresh = true;
      continue;
    }
    fresh = false;
    lines = p;
    if (stopped || !run(context, window.substr(begin - runStart, p.at - begin))) return true;
  }
  return true;
}

bool LineStore::HeldText::WalkRuns(int32_t r, void* context, bool (*run)(void*, std::string_view)) {
  At(r);
  if (here.first != r || text.Failed()) return false;
  size_t pos = here.at;
  bool fresh = false;
  while (pos < text.Size()) {
    size_t start = 0;
    const std::string_view window = text.Run(pos, fresh, start);
    if (text.Failed()) return false;
    std::string_view rest = window.substr(pos - start);
    if (start + window.size() < text.Size()) {
      const void* lf = ::memrchr(rest.data(), '\n', rest.size());
      if (!lf) {
        // A window ending soon after `pos` is read again from there; a
        // line longer than a window is no line of a record.
        if (fresh) return false;
        fresh = true;
        continue;
      }
      rest = rest.substr(0, static_cast<size_t>(static_cast<const char*>(lf) - rest.data()) + 1);
    }
    fresh = false;
    if (!run(context, rest)) return true;
    pos += rest.size();
  }
  return true;
}

void LineStore::TookTextLines(int32_t r, int32_t records, size_t bytes) {
  if (!held_ || records <= 0) return;
  HeldText& h = *held_;
  // No marker among them: the header and footer in force stay.
  if (h.here.first == r && !h.text.Failed() && h.here.at + bytes <= h.text.Size())
    h.MakeLine({r + records, h.here.at + bytes, h.here.header, h.here.footer});
}

int32_t LineStore::FirstTextChangedFrom(int32_t r) const {
  if (!held_) return count_ + 1;
  const auto t = held_->changes.text.lower_bound(r);
  return t == held_->changes.text.end() ? count_ + 1 : t->first;
}

bool LineStore::WalkText(int32_t first, int32_t last, void* context,
                         bool (*take)(void*, const WorkRecord&)) const {
  if (!held_) return false;
  first = std::max(first, 1);
  last = std::min(last, count_);
  if (first > last) return true;
  return ReadsTextOf(first, last) && held_->Walk(first, last, context, take);
}

bool LineStore::ReadsTextOf(int32_t first, int32_t last) const {
  return held_ && first >= 1 && last <= count_ && first <= last && !held_->changes.Within(first, last);
}

bool LineStore::WalkTextLines(int32_t first, int32_t last, void* context, bool (*line)(void*, std::string_view),
                              bool (*run)(void*, std::string_view)) const {
  if (!held_ || first < 1 || last > count_) return false;
  return first > last || (ReadsTextOf(first, last) && held_->WalkLines(first, last, context, line, run));
}

bool LineStore::FindStopFrom(int32_t r, char open, char close, int32_t& stop, size_t& stopAt, size_t& at) const {
  if (!held_ || r < 1 || r > count_ || !held_->stops.known || open != held_->stops.open ||
      close != held_->stops.close)
    return false;
  const std::vector<FindStopMark>& marks = held_->stops.marks;
  const auto it = std::lower_bound(marks.begin(), marks.end(), r,
                                   [](const FindStopMark& m, int32_t record) { return m.record < record; });
  if (it == marks.end()) return false;
  held_->At(r);
  if (held_->here.first != r || held_->text.Failed()) return false;
  stop = it->record;
  stopAt = it->at;
  at = held_->here.at;
  return true;
}

int32_t LineStore::PlainLinesFrom(int32_t r, char open, char close) const {
  if (!held_ || r < 1 || r > count_ || !held_->measureStops.known || open != held_->measureStops.open ||
      close != held_->measureStops.close)
    return 0;
  HeldText& h = *held_;
  const std::vector<FindStopMark>& marks = h.measureStops.marks;
  const auto it = std::lower_bound(marks.begin(), marks.end(), r,
                                   [](const FindStopMark& m, int32_t record) { return m.record < record; });
  if (it == marks.end() || it->record == r || it->record - 1 > count_ || !ReadsTextOf(r, it->record - 1)) return 0;
  // From a line's first record, every record up to the stop is a line of its own.
  h.At(r);
  if (h.here.first != r || h.text.Failed()) return 0;
  // No marker among them: the header and footer in force hold at the stop.
  h.lines = {it->record, it->at, h.here.header, h.here.footer};
  return it->record - r;
}

int32_t LineStore::RecordOfTextAt(size_t at) const {
  if (!held_ || held_->marks.empty()) return 0;
  HeldText& h = *held_;
  const auto it = std::upper_bound(h.marks.begin(), h.marks.end(), at,
                                   [](size_t pos, const TextMark& m) { return pos < m.lineAt; });
  const size_t k = it == h.marks.begin() ? 0 : static_cast<size_t>(it - h.marks.begin()) - 1;
  const int32_t markRecord = static_cast<int32_t>(k) * HeldText::kStep + 1;
  h.At(markRecord - h.marks[k].sub);
  while (h.next <= at && h.here.at < h.text.Size() && !h.text.Failed()) h.MakeNextLine();
  return h.here.first;
}

std::optional<uint32_t> LineStore::PlannedFields(char open, char close) const {
  if (!held_) return std::nullopt;
  const PlannedCommands& c = held_->commands;
  if (!c.known || c.irregular || c.open != open || c.close != close) return std::nullopt;
  return c.fields;
}

std::optional<double> LineStore::PlannedMostSize(char open, char close) const {
  if (!held_) return std::nullopt;
  const PlannedCommands& c = held_->commands;
  if (!c.known || c.irregular || c.reaches || c.open != open || c.close != close || !held_->changes.text.empty())
    return std::nullopt;
  return c.size;
}

bool LineStore::WalkTextRuns(int32_t r, void* context, bool (*run)(void*, std::string_view)) const {
  if (!held_ || r < 1 || r > count_) return false;
  return held_->WalkRuns(r, context, run);
}

}  // namespace kex
