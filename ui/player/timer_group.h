#pragma once
// Timers that stop together. A page's timers are declared as members of the group of the
// concern they serve, so covering, backgrounding or disposing the page stops each group with
// one call and a timer added later cannot be left out of a hand-kept list.
//
//   TimerGroup openTimers;
//   TimerGroup::Member watchdog{openTimers}, grace{openTimers};
//   openTimers.stop();
#include "platform/clock/clock.h"

#include <vector>

class TimerGroup {
public:
    // A timer that belongs to one group for its whole life. It stays where it was made: the
    // group holds its address.
    class Member : public Timer {
    public:
        explicit Member(TimerGroup& group) { group._members.push_back(this); }
        Member(const Member&) = delete;
        Member& operator=(const Member&) = delete;
    };

    TimerGroup() = default;
    TimerGroup(const TimerGroup&) = delete;
    TimerGroup& operator=(const TimerGroup&) = delete;

    // Cancels every member; a member may be started again afterwards.
    void stop() {
        for (Timer* t : _members) t->cancel();
    }
    bool anyActive() const {
        for (const Timer* t : _members)
            if (t->active()) return true;
        return false;
    }

private:
    std::vector<Timer*> _members;
};
