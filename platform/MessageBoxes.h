#pragma once
// Message boxes as an interface: the viewer shows Qt boxes, command-line
// programs write to standard error, tests answer from a script.
#include <deque>
#include <string>
#include <vector>

namespace kex {

enum class BoxIcon { None, Critical, Question, Exclamation, Information };
enum class BoxButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class BoxAnswer { Ok, Cancel, Yes, No, Retry };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Text and title are Windows-1252 bytes; shown as plain text, never rich text.
  virtual BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                         BoxButtons buttons) = 0;
  // The same box with `defaultAnswer` on the button that Enter presses; when
  // it is No or Cancel, Escape gives it too. A question whose Yes does
  // something that cannot be undone defaults to No.
  virtual BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                         BoxButtons buttons, BoxAnswer defaultAnswer) {
    (void)defaultAnswer;
    return Show(text, title, icon, buttons);
  }
};

// The text as a box shows it: texts join their parts with CR, or CR LF, as
// line breaks, which only LF is here.
std::string BoxLineBreaks(std::string text);

// The answer of a box's first button, the default unless a box names another.
BoxAnswer FirstButton(BoxButtons buttons);

// Writes each box to standard error and answers the default (Ok, or No).
class StderrMessageBoxes : public MessageBoxes {
 public:
  using MessageBoxes::Show;
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                 BoxButtons buttons) override;
};

// Records every box and answers from a queue; an empty queue answers the
// box's default button, as Enter would.
class ScriptedMessageBoxes : public MessageBoxes {
 public:
  struct Shown {
    std::string text;
    std::string title;
    BoxIcon icon;
    BoxButtons buttons;
    BoxAnswer defaultAnswer;
  };
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                 BoxButtons buttons) override;
  BoxAnswer Show(const std::string& text, const std::string& title, BoxIcon icon,
                 BoxButtons buttons, BoxAnswer defaultAnswer) override;
  std::deque<BoxAnswer> answers;
  std::vector<Shown> shown;
};

}  // namespace kex
