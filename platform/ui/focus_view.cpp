/*
 * Ties focus nodes to places in the view tree. A state shared by the plain and the scope view
 * takes the caller's node or one it owns, publishes it on its context, attaches it under the
 * nearest focus node above and listens to it. Each build then reparents the node and copies the
 * view's settings onto it. Releasing undoes the tie on unmount, on a change of node and on
 * disposal. The exclude and group views keep no state and just build a configured Focus.
 */
#include "platform/ui/focus_view.h"

#include "platform/ui/focus_manager.h"
#include "platform/ui/state.h"
#include "platform/ui/view_host.h"

namespace ui {

FocusManager& focus::managerOf(BuildContext& context) { return ViewHost::of(context).focusManager(); }

FocusNode* focus::nodeOf(BuildContext& context) { return context.nearestFocusNode(); }

FocusScopeNode& focus::scopeOf(BuildContext& context) {
    // The walk starts at the nearest node itself, so a context that sits on a scope gets that
    // scope. The cast relies on isScope() holding for scope nodes alone.
    for (FocusNode* n = context.nearestFocusNode(); n; n = n->parent())
        if (n->isScope()) return static_cast<FocusScopeNode&>(*n);
    return managerOf(context).rootScope();
}

namespace {

template <typename V, typename N>
class FocusStateBase : public State<V> {
public:
    N& node() const { return *_node; }
    void onCreate() override {
        _manager = &focus::managerOf(this->context());
        adopt();
        if (this->view().autofocus) _manager->queueAutofocus(*_node);
        this->context().addUnmountHook([this] {
            release();
        });
    }
    void onUpdate(const V& old) override {
        // Two null nodes compare equal, so a view that keeps using its own node is not released
        // and adopted again.
        if (old.node != this->view().node) {
            release();
            adopt();
        }
    }
    ViewPtr build(BuildContext& ctx) override {
        // The nearest node above may differ from the one at adoption, so the parent is looked up
        // again on each build.
        _node->reparent(parentNode());
        apply();
        (void)ctx;
        return this->view().child;
    }
    void dispose() override {
        // Release comes first because _node may point into _own, and its listener has to be
        // removed while the node still exists.
        release();
        _own.reset();
    }

protected:
    virtual void apply() {
        // The view's handler replaces the node's, an empty one too: a caller's node that moves
        // from a view with a handler (a text field) to one without must not keep a handler that
        // reaches into the state it came from.
        _node->onKey = this->view().onKey;
        if (!this->view().debugLabel.isEmpty() && _node->debugLabel().isEmpty()) _node->setDebugLabel(this->view().debugLabel);
    }

private:
    // The lookup starts at the parent element because this context already publishes _node;
    // starting here would find the node itself as its own parent.
    FocusNode* parentNode() const {
        Element* p = this->context().parent();
        FocusNode* n = p ? p->nearestFocusNode() : nullptr;
        return n ? n : &_manager->rootScope();
    }
    void adopt() {
        if (this->view().node) {
            _node = this->view().node;
        } else {
            // The own node outlives a switch to a caller's node, so switching back reuses it.
            if (!_own) _own = std::make_unique<N>(this->view().debugLabel);
            _node = _own.get();
        }
        this->context().setFocusNode(_node);
        _node->attach(&this->context(), _manager, parentNode());
        // Starting from the present state means a node that is already focused when adopted
        // reports nothing until its focus changes.
        _last = _node->hasFocus();
        _listener = _node->addListener([this] {
            const bool f = _node->hasFocus();
            if (f == _last) return;
            _last = f;
            if (this->view().onFocusChange) this->view().onFocusChange(f);
        });
    }
    void release() {
        // Both the unmount hook and dispose() come here; the second call finds _node null and
        // stops.
        if (!_node) return;
        _node->removeListener(_listener);
        // A node that no other place has taken keeps nothing of this view.
        if (_node->context() == &this->context() || !_node->attached()) _node->onKey = nullptr;
        // A caller's node may by now be attached at another place, and detaching it then would
        // pull it out of there.
        if (_node->context() == &this->context()) _node->detach();
        this->context().setFocusNode(nullptr);
        _node = nullptr;
    }
    FocusManager* _manager = nullptr;
    std::unique_ptr<N> _own;
    N* _node = nullptr;
    ListenerId _listener = 0;
    bool _last = false;
};

class FocusViewState final : public FocusStateBase<Focus, FocusNode> {
protected:
    void apply() override {
        FocusStateBase::apply();
        const Focus& v = view();
        if (v.canRequestFocus) node().setCanRequestFocus(*v.canRequestFocus);
        if (v.skipTraversal) node().setSkipTraversal(*v.skipTraversal);
        if (v.descendantsAreFocusable) node().setDescendantsAreFocusable(*v.descendantsAreFocusable);
        if (v.traversalGroup) {
            node().setTraversalGroup(true);
            node().setGroupEdges(v.groupEdges);
        }
        if (v.reveal) node().reveal = *v.reveal;
    }
};

class FocusScopeState final : public FocusStateBase<FocusScope, FocusScopeNode> {};

}  // namespace

std::unique_ptr<StateBase> Focus::createState() const { return std::make_unique<FocusViewState>(); }
std::unique_ptr<StateBase> FocusScope::createState() const { return std::make_unique<FocusScopeState>(); }

ViewPtr ExcludeFocus::build(BuildContext&) const {
    // The Focus stays around the child whether excluding or not, so toggling changes one flag and
    // not the shape of the tree.
    return Focus{.canRequestFocus = false, .skipTraversal = true, .descendantsAreFocusable = !excluding, .child = child};
}

ViewPtr FocusTraversalGroup::build(BuildContext&) const {
    return Focus{.debugLabel = debugLabel, .canRequestFocus = false, .skipTraversal = true, .traversalGroup = true,
                 .groupEdges = edges, .child = child};
}

}  // namespace ui
