/*
 * Answers message boxes without a window: one implementation writes the box to standard error and
 * picks the refusing button where there is one, the other records the box and takes its answer
 * from a queue. Only the first makes line breaks uniform; the record keeps the text as given.
 */
#include "platform/MessageBoxes.h"

#include <cstdio>

namespace kex {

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

// Rewrites in place: `out` never passes `i`, so nothing is overwritten unread. "a\r\nb\rc" becomes
// "a\nb\nc", six characters down to five.
std::string BoxLineBreaks(std::string text) {
  size_t out = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
      text[out++] = '\n';
    } else {
      text[out++] = text[i];
    }
  }
  text.resize(out);
  return text;
}

BoxAnswer StderrMessageBoxes::Show(const std::string& text, const std::string& title, BoxIcon,
                                   BoxButtons buttons) {
  std::fprintf(stderr, "%s: %s\n", title.c_str(), BoxLineBreaks(text).c_str());
  // The inherited call with a default answer ends here too, so that default has no effect.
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
  return Show(text, title, icon, buttons, FirstButton(buttons));
}

BoxAnswer ScriptedMessageBoxes::Show(const std::string& text, const std::string& title,
                                     BoxIcon icon, BoxButtons buttons, BoxAnswer defaultAnswer) {
  shown.push_back({text, title, icon, buttons, defaultAnswer});
  if (answers.empty()) return defaultAnswer;
  BoxAnswer a = answers.front();
  answers.pop_front();
  return a;
}

}  // namespace kex
