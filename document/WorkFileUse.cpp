/*
 * Counts the readers of each work file and puts off deletions while they matter, all under one
 * mutex in a single shared state. A discard that meets a reader is only noted there, and the
 * release that ends the wait carries it out. A file waits for its own count to reach zero, a
 * folder for the whole reader map to be empty.
 */
#include "document/WorkFileUse.h"

#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "common/Instances.h"
#include "platform/ProcessFiles.h"

namespace kex {
namespace {

struct Uses {
  std::mutex lock;
  std::map<std::string, int> readers;
  std::set<std::string> discarded;
  std::set<std::string> folders;  // discarded, waiting for every reader
};

// Never destroyed: a program may end after the viewer's own exit began.
Uses& State() {
  static Uses* uses = new Uses;
  return *uses;
}

}  // namespace

void HoldWorkFile(const std::string& path) {
  Uses& u = State();
  std::lock_guard guard(u.lock);
  ++u.readers[path];
}

void ReleaseWorkFile(const std::string& path) {
  Uses& u = State();
  std::lock_guard guard(u.lock);
  auto it = u.readers.find(path);
  // A path nobody holds is ignored. After two holds, the first release leaves 1 and returns here;
  // the second reaches 0 and goes on to the deletions.
  if (it == u.readers.end() || --it->second > 0) return;
  u.readers.erase(it);
  if (u.discarded.erase(path) > 0) RemoveProcessFile(path);
  if (!u.readers.empty()) return;
  for (const std::string& folder : u.folders) RemoveTree(folder);
  u.folders.clear();
}

void DiscardWorkFile(const std::string& path) {
  if (path.empty()) return;
  Uses& u = State();
  std::lock_guard guard(u.lock);
  if (u.readers.contains(path)) u.discarded.insert(path);
  else RemoveProcessFile(path);
}

void DiscardWorkFolder(const std::string& folder) {
  if (folder.empty()) return;
  Uses& u = State();
  std::lock_guard guard(u.lock);
  if (u.readers.empty()) RemoveTree(folder);
  else u.folders.insert(folder);
}

void DiscardReportCopies(const std::string& expanded) {
  if (expanded.empty()) return;
  for (const char* suffix : {"", kSettingsCopySuffix, kStrippedCopySuffix, kAnnotatedCopySuffix})
    DiscardWorkFile(expanded + suffix);
}

}  // namespace kex
