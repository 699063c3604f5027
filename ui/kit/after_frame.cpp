/*
 * Defers a callback until after a frame, using the scheduler of the most recently mounted scope
 * still present, or a zero-delay clock timer when there is none. Scopes add their scheduler to a
 * shared list on creation and take it out on disposal.
 */
#include "ui/kit/after_frame.h"

#include "platform/clock/clock.h"
#include "platform/ui/frame_scheduler.h"

#include <algorithm>
#include <vector>

namespace {

// The schedulers of the mounted scopes, the newest last.
std::vector<ui::FrameScheduler*>& schedulers() {
    static std::vector<ui::FrameScheduler*> s;
    return s;
}

class AfterFrameScopeState final : public ui::State<AfterFrameScope> {
public:
    void onCreate() override {
        _scheduler = &scheduler();
        schedulers().push_back(_scheduler);
    }
    void dispose() override {
        auto& s = schedulers();
        // Scopes may share a scheduler, so only its newest entry goes: removing A from [A, B, A]
        // leaves [A, B]. A reverse iterator's base lies one past its element, hence the std::next.
        if (auto it = std::find(s.rbegin(), s.rend(), _scheduler); it != s.rend()) s.erase(std::next(it).base());
    }
    ui::ViewPtr build(ui::BuildContext&) override { return view().child; }

private:
    ui::FrameScheduler* _scheduler = nullptr;
};

}  // namespace

std::unique_ptr<ui::StateBase> AfterFrameScope::createState() const { return std::make_unique<AfterFrameScopeState>(); }

namespace kit {

void afterFrame(std::function<void()> callback) {
    // An empty function is dropped here, because calling it later would throw.
    if (!callback) return;
    if (!schedulers().empty()) {
        schedulers().back()->afterFrame(std::move(callback));
        return;
    }
    Clock::current().schedule(std::chrono::milliseconds(0), std::move(callback));
}

}  // namespace kit
