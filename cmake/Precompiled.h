// Headers nearly every translation unit of a target parses: compiled once per
// target. Qt's headers stay out: they define words (slots, emit) that plain
// C++ files of ours use as names.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<gtest/gtest.h>) && defined(KEX_TEST_DATA)
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#endif
