#pragma once
// Writing files whose names come from outside (archives, packs, addresses)
// without ever leaving the folder meant for them.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/FileReplacement.h"
#include "platform/FileWrites.h"

namespace kex {

// Room is left below the file system's 255 bytes for a suffix such as ".kex".
constexpr size_t kMaxSafeNameBytes = 240;

// `name` reduced to one file-name component: "/", "\" and control characters
// become "_", the result is cut to kMaxSafeNameBytes. The empty text when
// nothing usable is left (empty, "." or "..").
std::string SafeFileNameComponent(std::string_view name);

// Makes a new, empty folder (mode 0700) inside `parent`, named `prefix` and a
// random suffix. False with `error` set when it cannot be made.
bool MakeFreshFolder(const std::string& parent, const std::string& prefix, std::string& folder,
                     std::string* error = nullptr);

// The text of the last system error, for messages.
std::string SystemErrorText(int error);

}  // namespace kex
