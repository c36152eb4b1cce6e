// A failure that escapes a window's handler (memory running short among
// them) ends that one action and is said in a box; the window and the
// events after it go on.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "viewer/ViewerApplication.h"

namespace {

// An object whose handler of `kThrow` events fails as `fail` makes it fail.
class Handler : public QObject {
 public:
  static constexpr QEvent::Type kThrow = static_cast<QEvent::Type>(QEvent::User + 41);
  std::function<void()> fail;
  int handled = 0;

 protected:
  bool event(QEvent* e) override {
    if (e->type() != kThrow) return QObject::event(e);
    fail();
    ++handled;
    return true;
  }
};

TEST(ViewerApplication, AFailureEscapingAHandlerIsSaidAndTheEventsGoOn) {
  auto* app = dynamic_cast<kex::ViewerApplication*>(QCoreApplication::instance());
  ASSERT_NE(app, nullptr);
  std::vector<std::string> said;
  app->OnFailure = [&said](const std::string& text) { said.push_back(text); };
  Handler handler;
  const struct {
    const char* what;
    std::function<void()> fail;
    std::string said;  // its start
  } cases[] = {
      {"memory short", [] { throw std::bad_alloc(); }, "Memory ran short: what was being done was given up."},
      {"another failure", [] { throw std::runtime_error("the disk left"); },
       "What was being done failed and was given up: the disk left"},
      {"none", [] {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    said.clear();
    handler.fail = c.fail;
    handler.handled = 0;
    QCoreApplication::postEvent(&handler, new QEvent(Handler::kThrow));
    QCoreApplication::postEvent(&handler, new QEvent(Handler::kThrow));
    QCoreApplication::processEvents();
    // Both events came, each failure said once.
    EXPECT_EQ(said.size(), c.said.empty() ? 0u : 2u);
    for (const std::string& text : said) EXPECT_EQ(text.substr(0, c.said.size()), c.said);
    EXPECT_EQ(handler.handled, c.said.empty() ? 2 : 0);
  }
  app->OnFailure = nullptr;
}

}  // namespace
