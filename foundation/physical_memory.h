// The machine's memory, for limits that grow with it.
#pragma once

#include <cstdint>

namespace foundation {

// The machine's physical memory in bytes; the largest value when the system does not tell it.
std::uint64_t PhysicalMemory();

} // namespace foundation
