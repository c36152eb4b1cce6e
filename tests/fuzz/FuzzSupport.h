#pragma once
// What the fuzz targets share: one scratch folder per process (in memory
// where the machine offers it), message boxes that refuse every question,
// no way out to the network, and the splitting of one input into parts.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/LanguageTable.h"
#include "platform/MessageBoxes.h"

namespace kexfuzz {

// Every download goes to a closed port on this machine: an input that names
// a web address must never make the fuzzer reach out.
inline void KeepOffTheNetwork() {
  for (const char* name : {"ALL_PROXY", "all_proxy", "http_proxy", "HTTPS_PROXY", "https_proxy",
                           "ftp_proxy", "FTP_PROXY"})
    ::setenv(name, "http://127.0.0.1:9", 1);
  ::unsetenv("NO_PROXY");
  ::unsetenv("no_proxy");
}

// A private folder made at first use and removed when the process ends.
class Scratch {
 public:
  Scratch() {
    KeepOffTheNetwork();
    std::string base = "/tmp";
    struct stat st;
    if (::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) && ::access("/dev/shm", W_OK) == 0)
      base = "/dev/shm";
    std::string tmpl = base + "/kexfuzz-XXXXXX";
    if (::mkdtemp(tmpl.data())) root_ = tmpl;
    else std::abort();
  }
  ~Scratch() {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }
  const std::string& Root() const { return root_; }
  std::string operator/(const std::string& name) const { return root_ + "/" + name; }

 private:
  std::string root_;
};

inline Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// Removes everything inside `folder`, never following a link, and keeps it.
inline void EmptyFolder(const std::string& folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    std::filesystem::remove_all(entry.path(), ec);
}

inline void MakeFolder(const std::string& folder) { ::mkdir(folder.c_str(), 0700); }

inline void WriteFile(const std::string& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Every path below `folder`, links not followed.
inline std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> paths;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    paths.push_back(it->path().string());
  }
  return paths;
}

// Answers No or Cancel where it can, so nothing an input asks for is agreed
// to; keeps no record, so a long run does not grow.
class RefusingBoxes : public kex::MessageBoxes {
 public:
  kex::BoxAnswer Show(const std::string&, const std::string&, kex::BoxIcon,
                      kex::BoxButtons buttons) override {
    ++shown;
    switch (buttons) {
      case kex::BoxButtons::YesNo:
      case kex::BoxButtons::YesNoCancel: return kex::BoxAnswer::No;
      case kex::BoxButtons::OkCancel:
      case kex::BoxButtons::RetryCancel: return kex::BoxAnswer::Cancel;
      case kex::BoxButtons::Ok: break;
    }
    return kex::BoxAnswer::Ok;
  }
  int64_t shown = 0;
};

// The parts of an input separated by lines "%%", at most `most` (the last
// keeps the rest, separators included).
inline std::vector<std::string_view> SplitParts(const uint8_t* data, size_t size, size_t most) {
  constexpr std::string_view kSeparator = "\n%%\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < most) {
    const size_t at = rest.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kSeparator.size());
  }
  parts.push_back(rest);
  parts.resize(most);
  return parts;
}

// A language table whose every entry names its number: any text a message
// would show is there, and a finding says which message it was.
inline kex::LanguageTable NumberedLanguage() {
  kex::LanguageTable t;
  for (int n = 0; n < kex::kLanguageEntries; ++n) t.entries[static_cast<size_t>(n)] = "<" + std::to_string(n) + ">";
  return t;
}

// The lines of a part, CR LF, CR or LF ending each, at most `most`.
inline std::vector<std::string> Lines(std::string_view text, size_t most) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size() && lines.size() < most) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

}  // namespace kexfuzz
