/*
 * Turns outside text into a single file name, makes uniquely named folders by trying random
 * suffixes, and words system errors for both itself and its callers.
 */
#include "platform/net/SafeFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/ProcessFiles.h"

namespace kex {
namespace {
constexpr int kNameAttempts = 100;
}  // namespace

std::string SafeFileNameComponent(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char ch : name) {
    auto c = static_cast<unsigned char>(ch);
    out += (c == '/' || c == '\\' || c < 32 || c == 127) ? '_' : ch;
  }
  if (out.size() > kMaxSafeNameBytes) out.resize(kMaxSafeNameBytes);
  // Tested after the replacing, so "../x" has already become the harmless-looking single name
  // ".._x" and passes, while a bare ".." gives the empty text.
  if (out == "." || out == "..") return {};
  return out;
}

bool MakeFreshFolder(const std::string& parent, const std::string& prefix, std::string& folder,
                     std::string* error) {
  for (int i = 0; i < kNameAttempts; ++i) {
    std::string candidate = parent + "/" + prefix + RandomNameSuffix();
    if (MakeProcessFolder(candidate)) {
      folder = candidate;
      return true;
    }
    // Only a name already taken is worth another suffix; other errors would repeat, so they end
    // the loop with errno kept for the message.
    if (errno != EEXIST) break;
  }
  if (error) *error = "Cannot make a folder in " + parent + ": " + SystemErrorText(errno);
  return false;
}

std::string SystemErrorText(int error) {
  char buf[256];
  // The GNU form returns the text, which may or may not live in buf.
  const char* text = ::strerror_r(error, buf, sizeof buf);
  return text;
}

}  // namespace kex
