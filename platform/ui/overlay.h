#pragma once
// An overlay: a stack of entries above a child (the navigator's routes), for toasts and other
// floating views. Entries are inserted and removed by code; each builds its view.
#include "platform/ui/state.h"
#include "platform/ui/view.h"

#include <memory>

namespace ui {

class OverlayEntry {
public:
    explicit OverlayEntry(std::function<ViewPtr(BuildContext&)> builder) : _builder(std::move(builder)) {}
    // Rebuilds the entry's view.
    void markNeedsBuild();
    void remove();
    bool mounted() const { return _overlay != nullptr; }
    const std::function<ViewPtr(BuildContext&)>& builder() const { return _builder; }

private:
    friend class OverlayState;
    std::function<ViewPtr(BuildContext&)> _builder;
    class OverlayState* _overlay = nullptr;
    // The entry's view, kept between the overlay's builds so that only markNeedsBuild (or the
    // entry's own dependencies) rebuilds it.
    ViewPtr _view;
};
using OverlayEntryPtr = std::shared_ptr<OverlayEntry>;

struct Overlay {
    Key key;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
    // The nearest overlay above the context (nullptr when none).
    static class OverlayState* of(BuildContext& context);
};

class OverlayState final : public State<Overlay> {
public:
    void insert(OverlayEntryPtr entry);
    void remove(OverlayEntry& entry);
    const std::vector<OverlayEntryPtr>& entries() const { return _entries; }
    ViewPtr build(BuildContext& context) override;
    void dispose() override;

private:
    friend class OverlayEntry;
    std::vector<OverlayEntryPtr> _entries;
};

}  // namespace ui
