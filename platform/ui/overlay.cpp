#include "platform/ui/overlay.h"

#include "platform/ui/builder.h"
#include "platform/ui/sized_box.h"
#include "platform/ui/stack.h"

namespace ui {

void OverlayEntry::markNeedsBuild() {
    if (!_overlay) return;
    _view = nullptr;
    _overlay->setState();
}

void OverlayEntry::remove() {
    if (_overlay) _overlay->remove(*this);
}

std::unique_ptr<StateBase> Overlay::createState() const { return std::make_unique<OverlayState>(); }

OverlayState* Overlay::of(BuildContext& context) {
    if (auto* s = dynamic_cast<OverlayState*>(context.state())) return s;
    return context.findAncestorState<OverlayState>();
}

void OverlayState::insert(OverlayEntryPtr entry) {
    if (!entry || entry->_overlay) return;
    entry->_overlay = this;
    _entries.push_back(std::move(entry));
    setState();
}

void OverlayState::remove(OverlayEntry& entry) {
    entry._overlay = nullptr;
    entry._view = nullptr;
    std::erase_if(_entries, [&](const OverlayEntryPtr& e) { return e.get() == &entry; });
    if (mounted()) setState();
}

ViewPtr OverlayState::build(BuildContext&) {
    Views children;
    children.push_back(view().child);
    for (const auto& e : _entries) {
        if (!e->_view)
            e->_view = Builder{.builder = [entry = std::weak_ptr<OverlayEntry>(e)](BuildContext& c) -> ViewPtr {
                const OverlayEntryPtr keep = entry.lock();
                return keep ? keep->builder()(c) : ViewPtr(SizedBox{});
            }};
        children.push_back(keyed(Key(qint64(reinterpret_cast<quintptr>(e.get()))), Positioned::fill(e->_view)));
    }
    return Stack{.fit = StackFit::expand, .children = children};
}

void OverlayState::dispose() {
    for (auto& e : _entries) {
        e->_overlay = nullptr;
        e->_view = nullptr;
    }
    _entries.clear();
}

}  // namespace ui
