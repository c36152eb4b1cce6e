#include "platform/MessageBoxes.h"

#include <cstdio>

namespace kex {
namespace {
BoxAnswer FirstButton(BoxButtons b) {
  switch (b) {
    case BoxButtons::Ok:
    case BoxButtons::OkCancel: return BoxAnswer::Ok;
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return BoxAnswer::Yes;
    case BoxButtons::RetryCancel: return BoxAnswer::Retry;
  }
  return BoxAnswer::Ok;
}
}  // namespace

BoxAnswer StderrMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon,
                                   BoxButtons buttons) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
  switch (buttons) {
    case BoxButtons::YesNo:
    case BoxButtons::YesNoCancel: return BoxAnswer::No;
    case BoxButtons::RetryCancel:
    case BoxButtons::OkCancel: return BoxAnswer::Cancel;
    case BoxButtons::Ok: break;
  }
  return BoxAnswer::Ok;
}

BoxAnswer ScriptedMessageBoxes::Show(const std::string& text, const std::string& title,
                                     BoxIcon icon, BoxButtons buttons) {
  shown.push_back({text, title, icon, buttons});
  if (answers.empty()) return FirstButton(buttons);
  BoxAnswer a = answers.front();
  answers.pop_front();
  return a;
}

}  // namespace kex
