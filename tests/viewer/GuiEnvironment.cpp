// Widgets need an application object, the viewer's own, which every window
// event passes through; the offscreen platform needs no display. Its screens
// are those a user's desktop has, a wide one and a small one (Qt makes the
// small one the primary), and every main window made is watched as a whole
// (WindowInvariants).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "WindowInvariants.h"
#include "support/QtEnvironment.h"
#include "viewer/ViewerApplication.h"

namespace {
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || std::string(platform) == "offscreen")
      ::setenv("QT_QPA_PLATFORM", "offscreen:configfile=" KEX_TEST_DATA "/screens/offscreen.json", 1);
    threads_ = kex::ThreadCount();
    app_ = new kex::ViewerApplication(argc_, argv_);
    kextest::WatchMainWindows(*app_);
  }
  void TearDown() override { kextest::DeleteApplication(app_, threads_); }

 private:
  int argc_ = 1;
  char name_[16] = "viewer_tests";
  char* argv_[2] = {name_, nullptr};
  kex::ViewerApplication* app_ = nullptr;
  int threads_ = 1;
};
[[maybe_unused]] auto* const gGui = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
}  // namespace
