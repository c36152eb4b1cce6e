#pragma once
// The addresses of the reports opened, newest first, in DataFolder/Kex.hst.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kex {

constexpr int kHistoryOlderLines = 20;  // kept behind the newest address

// Puts `address` at the top of the history: the newest line followed by at
// most 20 older ones, none blank and none equal to it. The user name and
// password an address may carry are never written. Nothing is written while
// `historyOff`; failures leave the old file as it was.
void AddToAddressHistory(const std::string& dataFolder, const std::string& address,
                         bool historyOff);

// The non-empty lines of the history, trimmed, in file order; nullopt when
// there is no history file (the address list then keeps its items).
std::optional<std::vector<std::string>> LoadAddressHistory(const std::string& dataFolder);

// An address as a line of the history holds it. Addresses are kept as the
// file system's bytes (UTF-8); a line written by an older viewer may hold
// Windows-1252 instead, which is read as such.
std::string AddressOfHistoryLine(std::string_view line);

}  // namespace kex
