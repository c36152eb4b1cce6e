#pragma once
// Names drawn for the property that nothing that could be a file's reaches
// the network: the folder a test works in holds folders and files whose
// names have dots, dashes, digits, either case and links among them; a name
// is drawn from those, from hosts of every form, from words of no rule's
// liking, with or without a prefix, a scheme and a path after it. Whether
// each is the web's is read from the rule as the README states it, not
// from the code:
//   - written in a report (include, table, picture): only with a scheme;
//   - given on the command line, typed in the address bar or handed to the
//     library: with a scheme, or when nothing here has its name and its
//     first word could be no file's (a www. name, localhost, an IP
//     address, a host with a port).
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "common/TextFile.h"

namespace kextest {

// What stands in the folder, made by MakeNameWorld.
inline constexpr const char* kWorldFolders[] = {"conf.d", "backup.old", "v1.2", "www.example.com", "Q3-2024",
                                               "here", "B\u00FCcher.2024"};
inline constexpr const char* kWorldFiles[] = {"sales.q1.kex", "conf.d/x.kex", "my.table.cnv", "Report-2024.KEX",
                                             "v1.2/r.kex", "here/r.kex", "file.example.com",
                                             "B\u00FCcher.2024/\u00E9t\u00E9.q1.kex"};
// Links: one to a file, one round in a circle, one to nothing.
inline constexpr const char* kWorldLinks[][2] = {
    {"current.q1.kex", "sales.q1.kex"}, {"loop.example.org", "loop.example.org"}, {"gone.example.net", "nowhere"}};

inline void MakeNameWorld(const std::string& dir) {
  for (const char* folder : kWorldFolders) ::mkdir((dir + "/" + folder).c_str(), 0700);
  for (const char* file : kWorldFiles) {
    const std::string path = dir + "/" + file;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
      std::fputs("[HEADER]\r\n[DATA]\r\nHere{\\N}\r\n", f);
      std::fclose(f);
    }
  }
  for (const auto& link : kWorldLinks) (void)!::symlink(link[1], (dir + "/" + link[0]).c_str());
}

// The test's own reading of a host: a name of the domain system, an IPv4
// or [IPv6] address or localhost, with a port or without.
inline bool HostShaped(const std::string& word, bool* ip = nullptr, bool* port = nullptr) {
  static const std::regex shape(R"(^(localhost|\[[0-9a-f.:]*:[0-9a-f.:]*\]|[0-9a-z.-]+)(:([0-9]{1,5}))?$)",
                                std::regex::icase);
  std::smatch m;
  if (!std::regex_match(word, m, shape)) return false;
  if (m[3].matched && std::stol(m[3]) > 65535) return false;
  if (port) *port = m[3].matched;
  if (ip) *ip = false;
  const std::string host = m[1];
  if (host.front() == '[') {
    if (ip) *ip = true;
    return true;
  }
  if (kex::Upper(host) == "LOCALHOST") return true;
  static const std::regex ipv4(R"(^([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})\.([0-9]{1,3})$)");
  std::smatch q;
  if (std::regex_match(host, q, ipv4)) {
    for (int i = 1; i <= 4; ++i)
      if (std::stoi(q[i]) > 255) return false;
    if (ip) *ip = true;
    return true;
  }
  static const std::regex label(R"(^[0-9a-z]([0-9a-z-]{0,61}[0-9a-z])?$)", std::regex::icase);
  std::vector<std::string> labels;
  for (size_t from = 0;;) {
    const size_t dot = host.find('.', from);
    labels.push_back(host.substr(from, dot == std::string::npos ? dot : dot - from));
    if (dot == std::string::npos) break;
    from = dot + 1;
  }
  if (labels.size() < 2 || host.size() > 253) return false;
  for (const std::string& l : labels)
    if (!std::regex_match(l, label)) return false;
  return labels.back().find_first_not_of("0123456789") != std::string::npos;
}

// Whether anything of `path` (relative to the current folder) stands here,
// each part matched in any letter case, a link to nothing too.
inline bool StandsHere(const std::string& path) {
  std::string at = ".";
  size_t from = 0;
  while (from <= path.size()) {
    const size_t slash = std::min(path.find('/', from), path.size());
    const std::string part = path.substr(from, slash - from);
    from = slash + 1;
    if (part.empty()) continue;
    std::string found;
    if (DIR* d = ::opendir(at.c_str())) {
      while (dirent* e = ::readdir(d))
        if (kex::Upper(e->d_name) == kex::Upper(part) && (found.empty() || part == e->d_name)) found = e->d_name;
      ::closedir(d);
    }
    if (found.empty()) return false;
    at += "/" + found;
  }
  struct stat st;
  return ::lstat(at.c_str(), &st) == 0;
}

namespace generated {
inline bool WithScheme(const std::string& t) {
  const std::string upper = kex::Upper(t);
  return upper.starts_with("HTTP://") || upper.starts_with("HTTPS://") || upper.starts_with("FTP://");
}
}  // namespace generated

// Written in a report: the web's only with a scheme ("\" makes any name a file's).
inline bool ReportWeb(const std::string& text) {
  const std::string t = kex::TrimBlanks(text);
  return generated::WithScheme(t) && t.find('\\') == std::string::npos;
}

// Given on the command line, typed or handed to the library.
inline bool TypedWeb(const std::string& text) {
  const std::string t = kex::TrimBlanks(text);
  if (t.find('\\') != std::string::npos) return false;
  if (generated::WithScheme(t)) return true;
  if (t.empty() || t[0] == '/' || t[0] == '~' || t.starts_with("./") || t.starts_with("../") ||
      kex::Upper(t).starts_with("FILE:/"))
    return false;
  const std::string host = t.substr(0, t.find('/'));
  bool ip = false, port = false;
  const bool noFilesWord = HostShaped(host, &ip, &port) &&
                           (ip || port || kex::Upper(host) == "LOCALHOST" || kex::Upper(host).starts_with("WWW."));
  return noFilesWord && !StandsHere(host) && !StandsHere(t);
}

struct GeneratedName {
  std::string text;
  bool typedWeb = false;   // given on the command line or typed
  bool reportWeb = false;  // written in a report
};

inline GeneratedName GenerateName(std::mt19937& rng) {
  auto pick = [&rng](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]; };
  auto chance = [&rng](int percent) { return std::uniform_int_distribution<int>(1, 100)(rng) <= percent; };
  static const char* const prefixes[] = {"./", "../", "~/", "~nosuchuser/", "file://", "file:", "file:///tmp/",
                                         "/",  "C:\\", ".\\", "\\\\server\\share\\", "http://", "HTTPS://", "ftp://",
                                         "viewkexreport:", "gopher://", "mailto:", "hTtP://", "fTp://",
                                         "http://user:pass@", "Https://u%40x:p@", "user:pass@", "http:/", "http:\\\\"};
  static const char* const hosts[] = {"www.example.org", "WWW.Example.NET", "example.com", "localhost",
                                      "LocalHost:8080", "127.0.0.1", "10.0.0.1:21", "[::1]:8080", "a-b.c.example",
                                      "xn--mrz-5qa.de", "reports.example.com:8443", "01.2.3.4", "www.q1",
                                      "my.daily.report.kex", "[2001:db8::1]:8443", "[::ffff:127.0.0.1]",
                                      "LOCALHOST:21", "www.example.com.", "0.0.0.0:0", "www.example.com:65536"};
  static const char* const fileWords[] = {"conf.d",      "sales.q1.kex", "backup.old", "my.table.cnv", "v1.2",
                                          "1.2.3",       "256.1.1.1",    "2024.01.31", "a.b-",         "Q3-2024",
                                          "under_score.com", "-a.com",   "a..b",       "a.com:99999",  "a.com:",
                                          "my folder.com", "M\xC3\xA4rz.de", ".", "..", "a.b.c d", "report.kex",
                                          "%41.com",     "user@example.com", "Report-2024.KEX", "x.y.z.kex",
                                          "\u5831\u544A.example", "www.b\u00FCcher.de"};
  static const char* const leaves[] = {"r.kex", "x.kex", "nothere.kex", "a.b.c.kex", "r", "R.KEX", "r.txt",
                                       "r.kdn", "t.cnv", "\u00E9t\u00E9.q1.kex", "", "a%20b.kex", "%2e%2e%2fx.kex",
                                       "..%2fx.kex", "x.kex?y=1", "x.kex#top", "~x.kex", "."};
  static const std::string alphabet = "abcxyzXYZ0129-._:%@ ";
  std::string first;
  switch (std::uniform_int_distribution<int>(0, 5)(rng)) {
    case 0: first = pick(hosts); break;
    case 1:
    case 2: first = pick(fileWords); break;
    case 3: first = chance(50) ? pick(kWorldFolders) : pick(kWorldFiles); break;
    case 4: first = pick(kWorldLinks)[0]; break;
    default:
      for (int n = std::uniform_int_distribution<int>(1, 14)(rng); n > 0; --n) first += pick(alphabet);
  }
  GeneratedName g;
  const std::string prefix = chance(25) ? pick(prefixes) : "";
  std::string rest;
  if (chance(70)) {
    rest = (chance(85) ? "/" : "\\") + std::string(pick(leaves));
    if (chance(20)) rest = "/" + std::string(pick(fileWords)) + rest;
  }
  g.text = prefix + first + rest;
  g.typedWeb = TypedWeb(g.text);
  g.reportWeb = ReportWeb(g.text);
  return g;
}

}  // namespace kextest
