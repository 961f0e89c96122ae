// A clock that moves only when a test moves it, for the write groups of the sessions under test:
// a group is a second old when the test says so, and stays young however long a busy machine takes
// between two writes.
#pragma once

#include "dbaccess/GroupClock.h"

#include <chrono>
#include <memory>

namespace testclock {

class ManualClock {
public:
    // The clock to hand to Session::setGroupClock; it stays valid after this object is gone.
    dbaccess::GroupClock clock() const {
        return [now = now_] { return *now; };
    }
    void advance(std::chrono::steady_clock::duration by) { *now_ += by; }

private:
    std::shared_ptr<std::chrono::steady_clock::time_point> now_ =
        std::make_shared<std::chrono::steady_clock::time_point>();
};

}  // namespace testclock
