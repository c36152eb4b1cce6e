/*
 * Turns a text into a launch plan, has the user agree to it where that is needed, and starts the
 * result. PlanLaunch only reads: it tries one meaning after another and returns the first that
 * fits. LaunchGate::Launch then passes the plan by Allowed, and hands it to StartProgramOrSay or
 * to the desktop's handler. StartOwnProgram skips the planning but shares the remembered answers,
 * which last until Forget. StartDetached sits below both program paths and leaves a thread behind
 * to collect the ended process.
 */
#include "viewer/commands/LaunchGate.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "common/LanguageTable.h"
#include "common/Paths.h"
#include "common/TextFile.h"
#include "platform/FileLookup.h"
#include "platform/MessageBoxes.h"
#include "platform/Processes.h"
#include "viewer/commands/CommandTexts.h"

namespace kex {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Line ends count here but not in IsBlank, so SplitCommandLine, which uses IsBlank, keeps a line
// end as part of a word.
bool HasBlank(std::string_view s) {
  for (char c : s)
    if (IsBlank(c) || c == '\r' || c == '\n') return true;
  return false;
}

// The schemes a click may open without asking.
bool IsOpenableWebAddress(std::string_view t) {
  return HasWebScheme(t) || StartsWithNoCase(t, "mailto:");
}

// "name:" in front, the name at least two characters (so "C:" stays a drive).
bool HasSomeScheme(std::string_view t) {
  size_t colon = t.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!letter(t[0])) return false;
  for (size_t i = 1; i < colon; ++i) {
    char c = t[i];
    if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

std::string AbsolutePath(const std::string& path) {
  char buf[PATH_MAX];
  // realpath resolves links and "..", so the question shows the file that is really meant. When it
  // fails, the path stays as given.
  if (::realpath(path.c_str(), buf)) return buf;
  return path;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  // The regular file test is needed because folders commonly pass X_OK too. stat follows links, so
  // a link to a program counts as one.
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

bool BeginsWithInterpreterLine(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[2] = {0, 0};
  // A file shorter than two bytes reads n < 2 and counts as having no interpreter line.
  size_t n = std::fread(head, 1, 2, f);
  std::fclose(f);
  return n == 2 && head[0] == '#' && head[1] == '!';
}

// An existing file or folder named by the whole text.
LaunchPlan PlanForExistingPath(const std::string& found) {
  LaunchPlan plan;
  struct stat st;
  if (::stat(found.c_str(), &st) != 0) return plan;
  std::string path = AbsolutePath(found);
  if (S_ISDIR(st.st_mode)) {
    plan = {LaunchKind::Document, kDesktopOpener, {path}};
  } else if (S_ISREG(st.st_mode)) {
    // Any of the three execute bits will do, not just the one that applies to this user, so such a
    // file leads to a question instead of opening as a document.
    if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
      plan = {LaunchKind::Program, path, {}};
    } else if (Lower(path).ends_with(".desktop") || BeginsWithInterpreterLine(path)) {
      // The desktop may run these rather than show them.
      plan = {LaunchKind::OtherOpener, kDesktopOpener, {path}};
    } else {
      plan = {LaunchKind::Document, kDesktopOpener, {path}};
    }
  }
  // Devices, sockets and pipes match neither branch and leave with the default plan, Nothing.
  return plan;
}

// A program name as a path, or looked up in the absolute folders of PATH.
std::string ResolveProgram(const std::string& word) {
  std::string name = ToLocalSeparators(word);
  if (name.empty()) return {};
  // A slash marks a path. If that path is no executable file the result is empty; PATH is not
  // tried as a second chance.
  if (name.find('/') != std::string::npos) {
    std::string found = FindFileAnyCase(name);
    return IsExecutableFile(found) ? AbsolutePath(found) : std::string();
  }
  const char* env = std::getenv("PATH");
  std::string_view path = env ? env : "";
  while (!path.empty()) {
    size_t colon = path.find(':');
    // With no colon left, substr takes the whole rest, which is the last folder.
    // "/usr/bin:bin:/bin" tries /usr/bin, skips "bin" and then tries /bin.
    std::string dir(path.substr(0, colon));
    path = colon == std::string_view::npos ? std::string_view() : path.substr(colon + 1);
    if (dir.empty() || dir[0] != '/') continue;  // never a folder that depends on where we stand
    std::string candidate = dir + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

// A line end inside an argument comes out as "\x0A", which keeps the question at one line per
// argument. The loop variable must be unsigned: as a signed char, the bytes of UTF-8 letters would
// be negative, fall below 0x20 and be escaped as well.
std::string Visible(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

}  // namespace

// Example: the text a "b ""c"" d" "" gives three words: a, then b "c" d, then an empty one. inWord
// is kept apart from word.empty() for the sake of that last word. A quote that is not closed runs
// to the end of the text, and its word is still kept.
std::vector<std::string> SplitCommandLine(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          word += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        word += c;
      }
    } else if (IsBlank(c)) {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else if (c == '"') {
      // A quote does not begin a new word, it only suspends splitting: a"b c"d is the single word
      // ab cd.
      quoted = inWord = true;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// The order of the tests decides what an ambiguous text means. The whole text is tried as a path
// before it is split, so a file with blanks in its name opens without quotes.
LaunchPlan PlanLaunch(const std::string& text) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return {};
  if (IsOpenableWebAddress(t)) return {LaunchKind::WebAddress, kDesktopOpener, {t}};

  // A file: address in any of its local forms names its file.
  std::string found = FindFileAnyCase(LocalPathOfAddress(t));
  struct stat st;
  if (!found.empty() && ::stat(found.c_str(), &st) == 0) return PlanForExistingPath(found);

  // With a blank in it, a text such as "name:x y" is not taken for an address and goes on to be
  // read as a command line.
  if (HasSomeScheme(t) && !HasBlank(t)) return {LaunchKind::OtherOpener, kDesktopOpener, {t}};

  std::vector<std::string> words = SplitCommandLine(t);
  if (!words.empty()) {
    std::string program = ResolveProgram(words[0]);
    if (!program.empty()) {
      words.erase(words.begin());
      return {LaunchKind::Program, program, words};
    }
  }
  // Comes last, so that an existing file or a program found under this name wins over an address
  // written without its scheme.
  if (!HasBlank(t)) {
    std::string address = t;
    if (ClassifyAddress(address) == kWebAddress) return {LaunchKind::WebAddress, kDesktopOpener, {address}};
  }
  return {};
}

std::string DescribeLaunch(const std::string& program, const std::vector<std::string>& arguments) {
  std::string out = Visible(program);
  for (const auto& a : arguments) out += "\n    \"" + Visible(a) + "\"";
  return out;
}

// The key is the program followed by its arguments in order, so the same program with one argument
// changed is a new question. A "no" is remembered like a "yes" and then refuses without a box.
bool LaunchGate::Allowed(const std::string& program, const std::vector<std::string>& arguments) {
  std::vector<std::string> key{program};
  key.insert(key.end(), arguments.begin(), arguments.end());
  if (auto it = answers_.find(key); it != answers_.end()) return it->second;
  std::string text = language_(commandtext::kLaunchQuestion) + "\n\n" +
                     DescribeLaunch(program, arguments) + "\n\n" +
                     language_(commandtext::kLaunchQuestionEnd);
  // A stray Enter must not start what a report named.
  bool yes = boxes_.Show(text, language_(commandtext::kMessageTitle), BoxIcon::Question,
                         BoxButtons::YesNo, BoxAnswer::No) == BoxAnswer::Yes;
  // When the map is full, the answers in it still hold; only new ones are not kept.
  if (answers_.size() < kMaxRememberedLaunches) answers_[key] = yes;
  return yes;
}

bool LaunchGate::Launch(const std::string& text, CommandOrigin origin) {
  LaunchPlan plan = PlanLaunch(text);
  // Only a web address or a document that the user clicked goes through unasked. Nothing is tested
  // before Allowed, so no question appears for a text that names nothing.
  bool asks = plan.Kind == LaunchKind::OtherOpener || plan.Kind == LaunchKind::Program ||
              origin != CommandOrigin::UserClick;
  if (plan.Kind == LaunchKind::Nothing || (asks && !Allowed(plan.Program, plan.Arguments)))
    return false;
  if (plan.Kind == LaunchKind::Program)
    return StartProgramOrSay(plan.Program, plan.Arguments, boxes_, language_);
  std::string error;
  // Arguments[0] exists because PlanLaunch builds each plan other than Nothing and Program with
  // exactly one argument, and those two have returned above.
  if (OpenWithDesktop(plan.Arguments[0], &error)) return true;
  boxes_.Show(language_(commandtext::kProgramNotStarted) + "\n" + error,
              language_(commandtext::kBoxTitle), BoxIcon::Exclamation, BoxButtons::Ok);
  return false;
}

bool LaunchGate::StartOwnProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 CommandOrigin origin) {
  // A program that is not there skips the question and goes straight to StartProgramOrSay, which
  // reports it, so nobody is asked to agree to something that cannot run.
  if (origin != CommandOrigin::UserClick && IsExecutableFile(program) && !Allowed(program, arguments))
    return false;
  return StartProgramOrSay(program, arguments, boxes_, language_);
}

bool StartProgramOrSay(const std::string& program, const std::vector<std::string>& arguments,
                       MessageBoxes& boxes, const LanguageTable& l, std::function<void()> whenEnded,
                       const std::vector<std::string>& environment) {
  // Checked ahead of the start so that a missing program gets its own message; a later failure
  // shows the error text from StartDetached instead. On both failures whenEnded is not called, so
  // a caller must undo its own preparations.
  if (!IsExecutableFile(program)) {
    boxes.Show(l(commandtext::kProgramMissing) + "\n" + program, l(commandtext::kBoxTitle),
               BoxIcon::Exclamation, BoxButtons::Ok);
    return false;
  }
  std::string error;
  if (StartDetached(program, arguments, &error, std::move(whenEnded), environment) > 0) return true;
  boxes.Show(l(commandtext::kProgramNotStarted) + "\n" + error, l(commandtext::kBoxTitle),
             BoxIcon::Exclamation, BoxButtons::Ok);
  return false;
}

int32_t StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                      std::string* error, std::function<void()> whenEnded,
                      const std::vector<std::string>& environment) {
  int32_t pid = StartProgram(program, arguments, error, environment);
  if (pid > 0) {
    // The thread outlives this call, so it owns its copies of pid and whenEnded. Whatever
    // whenEnded refers to must still exist when the program ends. Without waitpid the ended
    // process would stay as a zombie; its exit status is not looked at, so whenEnded cannot tell
    // success from failure.
    std::thread([pid, whenEnded = std::move(whenEnded)] {
      ::waitpid(pid, nullptr, 0);
      if (whenEnded) whenEnded();
    }).detach();
  }
  return pid;
}

}  // namespace kex
