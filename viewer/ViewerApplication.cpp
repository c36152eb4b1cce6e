/*
 * Catches what escapes an event handler, turns it into a text and passes that to OnFailure, or
 * else to standard error, so the event loop goes on.
 */
#include "viewer/ViewerApplication.h"

#include <cstdio>
#include <exception>
#include <new>

namespace kex {
namespace {

constexpr const char* kMemoryShort = "Memory ran short: what was being done was given up. The report and your marks stay as they were.";

}  // namespace

std::string FailureText() noexcept {
  try {
    try {
      // Rethrows the exception being handled to learn its type; with none in hand this would end
      // the program.
      throw;
    } catch (const std::bad_alloc&) {
      return kMemoryShort;
    } catch (const std::exception& failure) {
      return std::string("What was being done failed and was given up: ") + failure.what();
    } catch (...) {
      return "What was being done failed and was given up.";
    }
  } catch (...) {
    // Building the text can itself run out of memory; an empty string tells the caller so.
    return {};
  }
}

ViewerApplication::ViewerApplication(int& argc, char** argv) : QApplication(argc, argv) {}

void ViewerApplication::TellCurrentFailure() noexcept {
  const std::string said = FailureText();
  try {
    if (!OnFailure) throw std::bad_function_call();
    OnFailure(said.empty() ? kMemoryShort : said);
  } catch (...) {
    std::fprintf(stderr, "kex: %s\n", said.empty() ? kMemoryShort : said.c_str());
  }
}

bool ViewerApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    TellCurrentFailure();
    return false;
  }
}

}  // namespace kex
