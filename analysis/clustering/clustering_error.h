// The errors that clustering and partitioning raise towards scripts and callers.
#pragma once

#include <cstdint>
#include <string>

#include "script/core/error.h"

namespace clustering {

// Raises the data error of the script layer with `text` as the message the user sees.
[[noreturn]] void ThrowError(const std::string& text);

// Raises the out-of-memory error; used when a run cannot get the memory it needs before it starts.
[[noreturn]] void ThrowOutOfMemory();

// The texts.
inline constexpr const char* kOutOfMemoryText = KOutOfMemory::kText;

} // namespace clustering
