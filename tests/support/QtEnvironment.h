#pragma once
// Test programs that draw text or pictures need a Qt application (fonts, image
// plug-ins); the offscreen platform needs no display. Register it once per
// program: KEX_QT_TEST_ENVIRONMENT(QGuiApplication) at namespace scope.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "platform/ProcessThreads.h"

namespace kextest {

// The application object goes, and then the threads Qt started for it
// (the pool that fills, converts and scales large pictures) are waited for until
// they have left the process, down to the `threads` that ran before it:
// the pool only waits for its threads to say they are done, and the leak
// check at exit takes what a thread still ending holds for lost. Twenty
// seconds at most, for a thread that never ends.
template <class App>
void DeleteApplication(App* app, int threads) {
  delete app;
  kex::WaitForThreadCount(threads, {}, std::chrono::seconds(20));
}

template <class App>
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    threads_ = kex::ThreadCount();
    app_ = new App(argc_, argv_);
  }
  void TearDown() override { DeleteApplication(app_, threads_); }

 private:
  int argc_ = 1;
  char name_[16] = "kex_tests";
  char* argv_[2] = {name_, nullptr};
  App* app_ = nullptr;
  int threads_ = 1;
};

}  // namespace kextest

#define KEX_QT_TEST_ENVIRONMENT(App)                       \
  [[maybe_unused]] static auto* const kexQtTestEnvironment = \
      ::testing::AddGlobalTestEnvironment(new ::kextest::QtEnvironment<App>)
