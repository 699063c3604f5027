#include "platform/ui/listenable.h"

#include <algorithm>

namespace ui {

ChangeNotifier::~ChangeNotifier() {
    if (_alive) *_alive = false;
}

ListenerId ChangeNotifier::addListener(std::function<void()> fn) {
    const ListenerId id = _next++;
    _listeners.push_back({id, std::move(fn)});
    return id;
}

void ChangeNotifier::removeListener(ListenerId id) {
    auto it = std::find_if(_listeners.begin(), _listeners.end(), [id](const Entry& e) { return e.id == id; });
    if (it != _listeners.end()) _listeners.erase(it);
}

bool ChangeNotifier::hasListeners() const { return !_listeners.empty(); }

void ChangeNotifier::notifyListeners() {
    if (_listeners.empty()) return;
    // Ids, not entries: listeners may change the list while we walk it.
    std::vector<ListenerId> ids;
    ids.reserve(_listeners.size());
    for (const auto& e : _listeners) ids.push_back(e.id);
    bool alive = true;
    bool* outer = std::exchange(_alive, &alive);
    for (ListenerId id : ids) {
        auto it = std::find_if(_listeners.begin(), _listeners.end(), [id](const Entry& e) { return e.id == id; });
        if (it == _listeners.end()) continue;
        auto fn = it->fn;
        fn();
        if (!alive) {
            if (outer) *outer = false;
            return;
        }
    }
    _alive = outer;
}

}  // namespace ui
