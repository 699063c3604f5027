/*
 * Queues dirty elements and rebuilds them in batches, while holding removed subtrees until the
 * build ends. scheduleBuildFor asks for a frame, and buildScope empties the queue and then
 * unmounts whatever deactivate set aside and retake did not reclaim.
 */
#include "platform/ui/build_owner.h"

#include "platform/ui/element.h"
#include "platform/ui/frame_scheduler.h"

#include <algorithm>

namespace ui {

BuildOwner::~BuildOwner() { finalizeTree(); }

void BuildOwner::scheduleBuildFor(Element* element) {
    if (element->_inDirtyList) return;
    element->_inDirtyList = true;
    _dirty.push_back(element);
    _scheduler.requestFrame();
}

void BuildOwner::checkWrite(const Element* element) const {
    if (!_checkWrites || !_rebuilding) return;
    const bool below = element->findAncestor([this](const Element& e) { return &e == _rebuilding; }) != nullptr;
    // Writes are allowed anywhere below the element being rebuilt, and to that element itself
    // outside its build function. Writes to ancestors, siblings or other elements are reported.
    if (element == _rebuilding ? !_inBuild : below) return;
    const char* written = element->view() ? element->view()->typeInfo().name() : "?";
    const char* building = _rebuilding->view() ? _rebuilding->view()->typeInfo().name() : "?";
    if (_allowances > 0) qWarning("ui: %s was written while %s was building", written, building);
    else qFatal("ui: %s was written while %s was building", written, building);
}

void BuildOwner::forgetDirty(Element* element) {
    if (!element->_inDirtyList) return;
    element->_inDirtyList = false;
    _dirty.erase(std::remove(_dirty.begin(), _dirty.end(), element), _dirty.end());
}

void BuildOwner::buildScope() {
    _building = true;
    // Rebuilding can queue further elements, so batches are taken until none are left.
    while (!_dirty.empty()) {
        auto batch = std::move(_dirty);
        _dirty.clear();
        // Parents go first, since a parent's rebuild may already rebuild a queued child, which is
        // then skipped.
        std::sort(batch.begin(), batch.end(), [](Element* a, Element* b) { return a->depth() < b->depth(); });
        // Cleared before any rebuild, so that an element marked again during this batch can enter
        // the next one.
        for (Element* e : batch) e->_inDirtyList = false;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            Element* e = batch[i];
            // An element rebuilt by its parent in this batch is clean by now; one removed
            // from the tree stays in the removed list until the end.
            if (e->dirty() && e->mounted()) e->rebuild();
        }
    }
    _building = false;
    finalizeTree();
}

void BuildOwner::finalizeTree() {
    // The list is moved out before unmounting, and the loop picks up anything added to it
    // meanwhile.
    while (!_inactive.empty()) {
        auto list = std::move(_inactive);
        _inactive.clear();
        for (auto& e : list) e->unmountTree();
    }
}

void BuildOwner::deactivate(std::unique_ptr<Element> element) {
    element->deactivateTree();
    _inactive.push_back(std::move(element));
}

// Ownership passes to the caller. This works only until finalizeTree has taken the element.
std::unique_ptr<Element> BuildOwner::retake(Element* element) {
    for (auto it = _inactive.begin(); it != _inactive.end(); ++it) {
        if (it->get() == element) {
            auto e = std::move(*it);
            _inactive.erase(it);
            return e;
        }
    }
    return nullptr;
}

}  // namespace ui
