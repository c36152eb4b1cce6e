/*
 * Rebuilds the whole history in memory each time an address is added, then compares it with the
 * file's bytes to decide whether to write. Adding and loading both pass stored lines through
 * AddressOfHistoryLine, so they see the same UTF-8 text whichever encoding a line was saved in.
 */
#include "document/AddressHistory.h"

#include "common/Paths.h"
#include "common/TextFile.h"
#include "platform/CodePage.h"
#include "platform/FileLookup.h"
#include "platform/net/Downloader.h"

namespace kex {
namespace {
std::string HistoryFile(const std::string& dataFolder) {
  return FindFileAnyCase(dataFolder + "/Kex.hst");
}
}  // namespace

void AddToAddressHistory(const std::string& dataFolder, const std::string& rawAddress,
                         bool historyOff) {
  if (historyOff) return;
  // Redacted before the comparison below, so one address opened under two logins makes one entry.
  const std::string address = RedactAddress(rawAddress);
  const std::string path = HistoryFile(dataFolder);
  std::string out = address + "\r\n";
  LineReader old(path);
  std::string line;
  // Counts lines read, not kept: if one of the 20 repeats the new address, 19 older ones remain.
  for (int read = 0; read < kHistoryOlderLines && old.Next(line); ++read) {
    // Decoded first, so a Windows-1252 line can equal the UTF-8 address.
    line = AddressOfHistoryLine(line);
    if (TrimBlanks(line).empty() || line == address) continue;
    out += line + "\r\n";
  }
  // Reopening the report at the top leaves the list as it is: the file is
  // not written again for nothing.
  std::string now;
  if (old.IsOpen() && !old.Failed() && ReadWholeFile(path, now, static_cast<int64_t>(out.size())) && now == out)
    return;
  WriteFileAtomically(path, out);
}

std::optional<std::vector<std::string>> LoadAddressHistory(const std::string& dataFolder) {
  const std::string path = HistoryFile(dataFolder);
  if (FileExists(path) != 1) return std::nullopt;
  std::vector<std::string> items;
  LineReader reader(path);
  std::string line;
  while (reader.Next(line))
    if (!line.empty()) items.push_back(TrimBlanks(AddressOfHistoryLine(line)));
  return items;
}

std::string AddressOfHistoryLine(std::string_view line) { return EncodeUtf8(DecodeTextNamingFiles(line)); }

}  // namespace kex
