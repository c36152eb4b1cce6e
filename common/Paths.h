#pragma once
// Path, address, file and process routines every subsystem calls.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kex {

class EventPump;
class BusyPointer;

constexpr int kLocalAddress = 1;
constexpr int kWebAddress = 2;
constexpr int kRelativePath = 1;
constexpr int kAbsolutePath = 2;

// Everything up to and including the last separator ("/" when the text holds
// one, else "\"), or the empty text when it holds neither.
std::string FolderPart(std::string_view text);

// Whose name an address given by a person or a host is (the command line,
// the address bar, a name handed to the library): 1 for a local path, 2
// for a web address. Trims `address`. On Linux a text beginning "/", "./",
// "../", "~" or "file://", or holding "\", is local; one beginning
// http://, https:// or ftp:// is a web address. Of the others a text
// naming something that exists is local, and a web address besides is one
// whose first word (before its first "/") no file's could be: a host that
// begins "www.", localhost, an IPv4 or [IPv6] address, or any host with a
// port, naming nothing here; it gets "http://" in front. A bare file name
// never is one, however many dots it holds. The viewer's rule (the first
// blank-separated word) and the control's (the whole address) come to the
// same answer: a host before the first "/" holds no blank.
int ClassifyAddress(std::string& address);

// Whose name a name written inside a report or a data file is (an include,
// a character table, a picture, a template): as ClassifyAddress, but only
// a scheme makes it the web's. Folders and files with dots are ordinary,
// and nothing written in a report is fetched on a guess. Trims `name`.
int ClassifyNameInReport(std::string& name);

// What is said of a missing file `name` names, written without a scheme:
// `said` (its cause), and when the name reads as a host's ("conf.d/x.kex",
// "sales.q1.kex"), how to have it fetched instead. Any other cause, or a
// name that could not be a web address, gives `said` as it is.
std::string SaidMissing(std::string said, std::string_view name);

// A host of an address: "localhost", an IPv4 address, an [IPv6] address or
// a name of two labels or more (letters, digits, "-"), the last not a
// number; an optional ":port".
bool LooksLikeHost(std::string_view text);

// The path a local address names, the one conversion every entry of an
// address goes through: "\" becomes "/", "file:///p", "file:/p" (or
// "file://localhost/p", or this computer's name as the host) its
// percent-decoded path "/p", "~/p" and "~user/p" the path in that home
// folder. Anything else stays as it is.
std::string LocalPathOfAddress(std::string_view address);

// The host of a file:// address that names a file of another computer;
// empty for every other address.
std::string ForeignFileHost(std::string_view address);

// A local address as it comes in (command line, link, address bar, a
// host's file name) made the absolute path it names, once: a relative path
// then means the same wherever the program is later. For a file:// address
// of another computer the address stays and `refused` says why it cannot
// open; otherwise `refused` is emptied.
std::string AbsolutePathOfAddress(std::string_view address, std::string* refused = nullptr);

// %XX sequences decoded; malformed ones and %00 stay as they are.
std::string PercentDecode(std::string_view text);

// 2 for an absolute path or a web address, 1 for a relative path.
int ClassifyPath(std::string_view path);

// 1 when the file can be opened for reading (any letter case), else 0;
// a folder gives 0.
int FileExists(const std::string& path);

// The name FindFileAnyCase gives `path` when FileExists holds for it, else
// the empty text: one look-up where both are wanted.
std::string ExistingFileAnyCase(const std::string& path);

// Where a file a report pulls in by `name` (an include, a conversion table)
// is, for the window and the printer alike: a relative name from the
// current folder, else from the report's own folder `reportFolder`, so a
// program started from anywhere finds what lies beside the report; any
// other local name as written, found in any letter case. nullopt for a web
// address (one with a scheme: ClassifyNameInReport), which the caller
// fetches.
std::optional<std::string> ReportLocalFile(std::string_view name, const std::string& reportFolder);

// A name of a file alone, with no folder, drive or scheme: a character
// table so named is the data folder's when the report's folder lacks it.
bool IsBareFileName(std::string_view name);

// The conversion table a bare `name` names in the data folder: the name
// followed by ".cnv", found in any letter case. A name ending in ".cnv"
// already names its own file when that is there and the other is not.
std::string DataFolderTable(const std::string& dataFolder, std::string_view name);

// Creates the file, or empties an existing one: 0 on success, 1 on failure.
int TryCreateFile(const std::string& path);

// 1: busy pointer; 0: normal pointer; anything else changes nothing.
void SetBusyPointer(int mode, BusyPointer& pointer);

// Returns when process `pid` has ended, letting window events run every
// 100 ms meanwhile; at once when the process cannot be found.
void WaitForProcess(int32_t pid, EventPump& pump);

// True when `address` starts with one of the web schemes, any case.
bool HasWebScheme(std::string_view address);
// True when `text` begins with `prefix`, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace kex
