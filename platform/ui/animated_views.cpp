#include "platform/ui/animated_views.h"

#include "platform/ui/builder.h"
#include "platform/ui/focus_view.h"
#include "platform/ui/stack.h"

#include <algorithm>

namespace ui {

namespace {
class SwitcherState final : public State<AnimatedSwitcher> {
public:
    struct Item {
        ViewPtr view;
        std::unique_ptr<AnimationController> controller;
        int id;
    };
    void onCreate() override { add(view().child, false); }
    void onUpdate(const AnimatedSwitcher& old) override {
        const ViewPtr& next = view().child;
        const bool same = next && old.child && View::canUpdate(*old.child, *next);
        if (same || (!next && !old.child)) {
            if (!_items.empty()) _items.back().view = next;
            return;
        }
        for (auto& it : _items) it.controller->reverse();
        add(next, true);
    }
    ViewPtr build(BuildContext&) override {
        Views layers;
        const auto& transition = view().transitionBuilder;
        for (auto& it : _items) {
            AnimationController* c = it.controller.get();
            // A child on its way out takes no focus: the focus it held goes, and the new child's
            // first focus is not kept out by a control that is fading away.
            const bool leaving = &it != &_items.back();
            layers.push_back(keyed(Key(qint64(it.id)),
                                   ListenableBuilder{.listenable = c,
                                                     .builder = [c, transition](BuildContext&, const ViewPtr& child) -> ViewPtr {
                                                         if (transition) return transition(child, c->value());
                                                         return Opacity{.opacity = c->value(), .child = child};
                                                     },
                                                     .child = ExcludeFocus{.excluding = leaving, .child = it.view}}));
        }
        if (view().layoutBuilder) return view().layoutBuilder(std::move(layers));
        return Stack{.alignment = Alignment::center(), .fit = StackFit::expand, .children = std::move(layers)};
    }
    void dispose() override {
        _items.clear();
        _retired.clear();
    }
    std::size_t layers() const { return _items.size(); }

private:
    void add(const ViewPtr& v, bool animate) {
        if (!v) return;
        Item item{v, std::make_unique<AnimationController>(context(), view().duration), _next++};
        AnimationController* c = item.controller.get();
        const int id = item.id;
        c->addStatusListener([this, id](AnimationStatus s) {
            if (s != AnimationStatus::dismissed) return;
            // Faded out: drop it after the frame (its controller is calling us).
            scheduler().afterFrame([this, id, alive = std::weak_ptr<StateBase>(keepAlive())] {
                if (alive.expired()) return;
                // Its controller outlives the frame that rebuilds without it: the view that
                // listens to it lets go of it when that frame removes it from the page.
                auto it = std::find_if(_items.begin(), _items.end(), [id](const Item& i) { return i.id == id; });
                if (it == _items.end()) return;
                _retired.push_back(std::move(it->controller));
                _items.erase(it);
                if (!mounted()) return;
                setState();
                scheduler().afterFrame([this, alive] {
                    if (!alive.expired()) _retired.clear();
                });
            });
        });
        if (animate)
            c->forward(0.0);
        else
            c->setValue(1);
        _items.push_back(std::move(item));
    }
    std::vector<Item> _items;
    std::vector<std::unique_ptr<AnimationController>> _retired;
    int _next = 1;
};
}  // namespace

std::unique_ptr<StateBase> AnimatedSwitcher::createState() const { return std::make_unique<SwitcherState>(); }

}  // namespace ui
