// Widgets need an application object, the viewer's own, which every window
// event passes through; the offscreen platform needs no display.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/QtEnvironment.h"
#include "viewer/ViewerApplication.h"

namespace {
class GuiEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    threads_ = kex::ThreadCount();
    app_ = new kex::ViewerApplication(argc_, argv_);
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
