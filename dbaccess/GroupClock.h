// Where a session's write groups read the time. A group commits by itself once it is a second old
// (WriteGroup.h); a session reads the steady clock for that, and a test gives its own clock so that
// a group ages exactly when the test says, not when a busy machine happens to get round to it.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

namespace dbaccess {

using GroupClock = std::function<std::chrono::steady_clock::time_point()>;

inline std::chrono::steady_clock::time_point steadyClockNow() { return std::chrono::steady_clock::now(); }

}  // namespace dbaccess
