// The program's version and titles.
#pragma once

namespace frame {

inline constexpr const char* kVersion = "1.6.1";
// Caption of the crash handler's boxes and start of the crash mail's subject.
inline constexpr const char* kAppTitle = "Tarvex Orbo 1.6.1";

} // namespace frame
