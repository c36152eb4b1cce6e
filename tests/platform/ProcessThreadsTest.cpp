#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/ProcessThreads.h"

using namespace kex;

// A thread named as Qt names its pooled ones is counted by that name while
// it runs, and the wait for it answers once it has left the process, not
// merely once it has said it is done.
TEST(ProcessThreads, AreCountedByNameAndWaitedForUntilTheyLeave) {
  ASSERT_EQ(ThreadCount(kQtPoolThreadName), 0);
  std::atomic<bool> named{false}, go{false};
  std::thread pooled([&] {
    ::pthread_setname_np(::pthread_self(), std::string(kQtPoolThreadName).c_str());
    named = true;
    while (!go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Still here after saying it is done, as a pooled thread is.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  });
  while (!named) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_GE(ThreadCount(), 2);
  EXPECT_EQ(ThreadCount(kQtPoolThreadName), 1);
  EXPECT_FALSE(WaitForThreadCount(0, kQtPoolThreadName, std::chrono::milliseconds(20)));
  go = true;
  pooled.detach();
  EXPECT_TRUE(WaitForThreadCount(0, kQtPoolThreadName, std::chrono::seconds(20)));
}
