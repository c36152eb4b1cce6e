#pragma once
// Test programs that draw text or pictures need a Qt application (fonts, image
// plug-ins); the offscreen platform needs no display. Register it once per
// program: KEX_QT_TEST_ENVIRONMENT(QGuiApplication) at namespace scope.
#include <gtest/gtest.h>

#include <cstdlib>

namespace kextest {

template <class App>
class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    app_ = new App(argc_, argv_);
  }
  void TearDown() override { delete app_; }

 private:
  int argc_ = 1;
  char name_[16] = "kex_tests";
  char* argv_[2] = {name_, nullptr};
  App* app_ = nullptr;
};

}  // namespace kextest

#define KEX_QT_TEST_ENVIRONMENT(App)                       \
  [[maybe_unused]] static auto* const kexQtTestEnvironment = \
      ::testing::AddGlobalTestEnvironment(new ::kextest::QtEnvironment<App>)
