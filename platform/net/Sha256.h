#pragma once
// SHA-256 of a byte string, for names that must not collide by accident or
// on purpose (cache copies of web addresses).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kex {

std::array<uint8_t, 32> Sha256(std::string_view bytes);
// The digest as 64 lower-case hexadecimal digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace kex
