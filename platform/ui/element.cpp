/*
 * Keeps the living tree behind the views. A build yields a view, updateChild compares it with the
 * child in the slot and updates, replaces or removes that child, and the same step repeats down
 * the tree. Scope changes and setState take a side path: markNeedsBuild hands the element to the
 * BuildOwner, which also receives deactivated elements, from where a global key can retake them.
 * Render elements gather the boxes found below them and hand them to their own box, so a box
 * change further down has to be reported upward.
 */
#include "platform/ui/element.h"

#include "platform/ui/build_owner.h"
#include "platform/ui/listenable.h"
#include "platform/ui/state.h"

#include <QtDebug>
#include <algorithm>

namespace ui {

// ---- Element

Element::Element() = default;

Element::~Element() = default;

FrameScheduler& Element::scheduler() const { return _owner->scheduler(); }

std::vector<Element*> Element::children() const {
    std::vector<Element*> out;
    visitChildren([&out](Element& e) { out.push_back(&e); });
    return out;
}

void Element::visitDescendants(const std::function<bool(Element&)>& fn) {
    // A false from fn skips this element's subtree and leaves its siblings in the walk.
    if (!fn(*this)) return;
    visitChildren([&fn](Element& e) { e.visitDescendants(fn); });
}

QSizeF Element::size() const {
    RenderBox* b = renderBox();
    return b ? b->size() : QSizeF();
}

QRectF Element::rectInPage() const {
    RenderBox* b = renderBox();
    return b ? b->rectInPage() : QRectF();
}

Element* Element::findAncestor(const std::function<bool(const Element&)>& pred) const {
    for (Element* e = _parent; e; e = e->_parent)
        if (pred(*e)) return e;
    return nullptr;
}

FocusNode* Element::nearestFocusNode() const {
    for (const Element* e = this; e; e = e->_parent)
        if (e->_focusNode) return e->_focusNode;
    return nullptr;
}

void Element::markNeedsBuild() {
    // An inactive element is not queued; activateTree marks components again when they return. The
    // write check comes before the dirty test so that a repeated mark is checked as well.
    if (!_active) return;
    _owner->checkWrite(this);
    if (_dirty) return;
    _dirty = true;
    _owner->scheduleBuildFor(this);
}

void Element::mount(Element* parent, ViewPtr view) {
    _parent = parent;
    // onMount builds the children, and they copy _owner, _depth and _scopes from here, so these
    // are set first. A root has no parent and keeps the owner it already has.
    if (parent) _owner = parent->_owner;
    _view = std::move(view);
    _depth = parent ? parent->_depth + 1 : 0;
    _active = true;
    inheritScopes();
    if (_view->key().isGlobal()) {
        const auto& g = _view->key().global();
        if (g->element && g->element != this && g->element->_active)
            qWarning("ui: a global key is used by two views at once; the later one takes it");
        g->element = this;
    }
    onMount();
}

void Element::update(ViewPtr view) {
    ViewPtr old = std::exchange(_view, std::move(view));
    onUpdate(old);
}

void Element::rebuild() {
    if (!_active) return;
    performRebuild();
    _dirty = false;
}

void Element::dependenciesChanged() {
    // StatefulElement reads this flag at its next rebuild and tells the state before building.
    _dependenciesChanged = true;
    markNeedsBuild();
}

void Element::renderChildChanged() {
    if (RenderElement* r = ancestorRenderElement()) r->renderChildChanged();
}

RenderElement* Element::ancestorRenderElement() const {
    for (Element* e = _parent; e; e = e->_parent)
        if (RenderElement* r = e->asRenderElement()) return r;
    return nullptr;
}

void Element::inheritScopes() {
    // Scopes form a linked list with the innermost first. An ordinary element shares its parent's
    // pointer; a scope puts its own link in front, stored inside the element, so descendants may
    // use it as long as that element lives.
    _scopes = _parent ? _parent->_scopes : nullptr;
    if (InheritedElement* self = asScope()) {
        self->_link = {&_view->typeInfo(), _view->typeInfo().hash_code(), self, _scopes};
        _scopes = &self->_link;
    }
}

InheritedElement* Element::scopeElement(const std::type_info& type, std::size_t hash) const {
    // The nearest scope of the type wins. The hash is a quick filter, and the type comparison
    // settles equal hashes of different types.
    for (const ScopeLink* l = _scopes; l; l = l->next)
        if (l->hash == hash && *l->type == type) return l->element;
    return nullptr;
}

void Element::addUnmountHook(std::function<void()> fn) {
    if (!_unmountHooks) _unmountHooks = std::make_unique<std::vector<std::function<void()>>>();
    _unmountHooks->push_back(std::move(fn));
}

const View* Element::scopeView(InheritedElement* e) { return e->_view.get(); }

void Element::addDependency(InheritedElement* e) {
    if (std::find(_dependencies.begin(), _dependencies.end(), e) != _dependencies.end()) return;
    _dependencies.push_back(e);
    e->_dependants.insert(this);
}

void Element::updateChild(std::unique_ptr<Element>& slot, const ViewPtr& view) {
    if (!view) {
        if (slot) deactivateChild(std::move(slot));
        return;
    }
    if (slot) {
        // The same view object means nothing to do, and the subtree is not entered. That is how a
        // scope can change while its unchanged child stays as it is and just the dependants
        // rebuild.
        if (slot->_view == view) return;
        if (View::canUpdate(*slot->_view, *view)) {
            slot->update(view);
            return;
        }
        deactivateChild(std::move(slot));
    }
    slot = inflate(view);
}

std::unique_ptr<Element> Element::inflate(const ViewPtr& view) {
    if (view->key().isGlobal()) {
        const auto& g = view->key().global();
        Element* existing = g->element;
        // A global key moves its element, state included, instead of building anew. An ancestor
        // cannot be taken, as it would end up inside itself.
        if (existing && existing != this && View::canUpdate(*existing->_view, *view)) {
            bool ancestor = false;
            for (Element* e = this; e; e = e->_parent) ancestor = ancestor || e == existing;
            std::unique_ptr<Element> taken;
            if (!ancestor) {
                // deactivateChild clears _parent, so an element without one is looked for with the
                // owner; otherwise its present parent must let go of it. If neither gives it up, a
                // fresh element is made below.
                if (!existing->_parent)
                    taken = _owner->retake(existing);
                else
                    taken = existing->_parent->takeChild(existing);
            }
            if (taken) {
                // Activation comes first so that the update already builds with the owner, depth
                // and scopes of the new place.
                taken->activateTree(this);
                if (taken->_view != view) taken->update(view);
                return taken;
            }
        }
    }
    auto e = view->createElement();
    e->mount(this, view);
    return e;
}

void Element::deactivateChild(std::unique_ptr<Element> child) {
    child->_parent = nullptr;
    _owner->deactivate(std::move(child));
}

void Element::deactivateTree() {
    _active = false;
    // Scopes must not notify an element outside the tree. Its state is kept, since the element may
    // come back.
    for (InheritedElement* d : _dependencies) d->_dependants.erase(this);
    _dependencies.clear();
    onDeactivate();
    visitChildren([](Element& c) { c.deactivateTree(); });
}

void Element::activateTree(Element* parent) {
    _parent = parent;
    _owner = parent->_owner;
    _depth = parent->_depth + 1;
    _active = true;
    // An element taken straight from a living parent may still hold subscriptions from its old
    // place; they are dropped here.
    for (InheritedElement* d : _dependencies) d->_dependants.erase(this);
    _dependencies.clear();
    inheritScopes();
    // The scopes above may differ at the new place: states hear of it and rebuild.
    if (dynamic_cast<ComponentElement*>(this)) {
        // A leftover dirty flag would make markNeedsBuild return before it schedules anything.
        _dirty = false;
        dependenciesChanged();
    }
    onActivate();
    visitChildren([this](Element& c) { c.activateTree(this); });
}

void Element::unmountTree() {
    // Children go first, while the states above them are still in place. Hooks run before
    // onUnmount and so find this element's state undisposed; moving the list out makes them run
    // once.
    visitChildren([](Element& c) { c.unmountTree(); });
    if (auto hooks = std::move(_unmountHooks))
        for (auto& h : *hooks) h();
    onUnmount();
    // A later element may have taken the key over, and then its entry must stay.
    if (const auto& g = _view->key().global())
        if (g->element == this) g->element = nullptr;
    for (InheritedElement* d : _dependencies) d->_dependants.erase(this);
    _dependencies.clear();
    if (_owner) _owner->forgetDirty(this);
    _active = false;
}

// ---- ComponentElement

void ComponentElement::visitChildren(const std::function<void(Element&)>& fn) const {
    if (_child) fn(*_child);
}

void ComponentElement::onMount() { performRebuild(); }

void ComponentElement::onUpdate(const ViewPtr&) { performRebuild(); }

void ComponentElement::performRebuild() {
    _dirty = false;
    BuildOwner::Rebuilding rebuilding(*owner(), this);
    ViewPtr next;
    {
        BuildOwner::InBuild inBuild(*owner());
        next = build();
    }
    countBuild();
    const bool had = bool(_child);
    RenderBox* before = renderBox();
    updateChild(_child, next);
    // On a first build whoever mounts this element collects or reports the box, so there is
    // nothing to announce here.
    if (had && renderBox() != before) renderChildChanged();
}

std::unique_ptr<Element> ComponentElement::takeChild(Element* child) {
    if (_child.get() != child) return nullptr;
    auto e = std::move(_child);
    e->_parent = nullptr;
    renderChildChanged();
    return e;
}

ViewPtr StatelessElement::build() { return static_cast<const StatelessView&>(*view()).build(*this); }

// ---- StatefulElement

void StatefulElement::onMount() {
    // Shared ownership lets afterFrameWhileMounted hold a weak reference. The element is attached
    // before onCreate so that the state can already reach its context there.
    _state = std::shared_ptr<StateBase>(static_cast<const StatefulView&>(*view()).createState());
    _state->_element = this;
    _state->onCreate();
    // The direct call below replaces the flagged one; a flag left set would make the first build
    // repeat it.
    _dependenciesChanged = false;
    _state->onDependenciesChanged();
    ComponentElement::onMount();
}

void StatefulElement::onUpdate(const ViewPtr& old) {
    _state->onUpdateView(*old);
    performRebuild();
}

void StatefulElement::performRebuild() {
    // Several scope changes before one rebuild end in a single call, made ahead of build().
    if (_dependenciesChanged) {
        _dependenciesChanged = false;
        _state->onDependenciesChanged();
    }
    ComponentElement::performRebuild();
}

ViewPtr StatefulElement::build() { return _state->build(*this); }

void StatefulElement::onUnmount() {
    _state->dispose();
    _state->_element = nullptr;
}

// ---- InheritedElement

void InheritedElement::visitChildren(const std::function<void(Element&)>& fn) const {
    if (_child) fn(*_child);
}

void InheritedElement::onMount() {
    listen();
    updateChild(_child, static_cast<const InheritedView&>(*view()).child());
}

void InheritedElement::onUpdate(const ViewPtr& old) {
    const auto& next = static_cast<const InheritedView&>(*view());
    // Dependants are marked before the child is updated. They may sit deep below a child view that
    // is unchanged, where updateChild would not reach them.
    if (next.updateShouldNotify(static_cast<const InheritedView&>(*old))) notifyDependants();
    listen();
    RenderBox* before = renderBox();
    updateChild(_child, next.child());
    if (renderBox() != before) renderChildChanged();
}

void InheritedElement::listen() {
    Listenable* l = static_cast<const InheritedView&>(*view()).listenable();
    if (l == _listening) return;
    // The former listenable must still exist at this point, as the listener is removed from it.
    if (_listening) _listening->removeListener(_listener);
    _listening = l;
    _listener = l ? l->addListener([this] { notifyDependants(); }) : 0;
}

void InheritedElement::notifyDependants() {
    const std::vector<Element*> list(_dependants.begin(), _dependants.end());
    for (Element* d : list) d->dependenciesChanged();
}

void InheritedElement::onUnmount() {
    if (_listening) _listening->removeListener(_listener);
    _listening = nullptr;
    // Elements still subscribed hold a pointer to this scope in _dependencies and would follow it
    // later when unsubscribing.
    for (Element* d : _dependants) std::erase(d->_dependencies, this);
    _dependants.clear();
}

std::unique_ptr<Element> InheritedElement::takeChild(Element* child) {
    if (_child.get() != child) return nullptr;
    auto e = std::move(_child);
    e->_parent = nullptr;
    renderChildChanged();
    return e;
}

// ---- RenderElement

RenderElement::~RenderElement() = default;

void RenderElement::visitChildren(const std::function<void(Element&)>& fn) const {
    if (_child) fn(*_child);
    for (const auto& c : _children)
        if (c) fn(*c);
}

void RenderElement::updateChildViews(const RenderView& rv) {
    // While the list is being rebuilt it is incomplete, so reports from children are ignored and
    // the boxes are collected once at the end.
    _updatingChildren = true;
    const std::span<const ViewPtr> views = rv.childViews();
    if (rv.hasChildSlot())
        updateChild(_child, views.empty() ? ViewPtr() : views.front());
    else
        updateChildren(_children, views);
    _updatingChildren = false;
    collectChildBoxes();
}

void RenderElement::onMount() {
    const auto& rv = static_cast<const RenderView&>(*view());
    _box = rv.createRenderBox(*this);
    _box->setElement(this);
    updateChildViews(rv);
}

// The view is the same object, so its child views need no update; just the box takes in the new
// scope values.
void RenderElement::performRebuild() {
    // A scope the view reads changed.
    static_cast<const RenderView&>(*view()).updateRenderBox(*_box, *this);
}

void RenderElement::onUpdate(const ViewPtr&) {
    const auto& rv = static_cast<const RenderView&>(*view());
    rv.updateRenderBox(*_box, *this);
    updateChildViews(rv);
}

void RenderElement::onUnmount() {}

void RenderElement::collectChildBoxes() {
    if (!_children.empty() || !_child) {
        // Most updates keep the same boxes: compare before building a new list.
        const auto current = _box->children();
        // Children without a box are skipped. Boxes [A, C] against current [A, B] stop at 1; [A]
        // against [A, B] passes the loop with at = 1, and the size test below catches the missing
        // one.
        std::size_t at = 0;
        bool same = true;
        for (const auto& c : _children) {
            RenderBox* b = c->renderBox();
            if (!b) continue;
            if (at >= current.size() || current[at] != b) {
                same = false;
                break;
            }
            ++at;
        }
        if (same && at == current.size()) return;
    }
    if (_child) {
        RenderBox* b = _child->renderBox();
        _box->setChildren(b ? std::span<RenderBox* const>(&b, 1) : std::span<RenderBox* const>());
        return;
    }
    // The box copies the list at once: one scratch list serves every element.
    thread_local std::vector<RenderBox*> boxes;
    boxes.clear();
    for (const auto& c : _children)
        if (RenderBox* b = c->renderBox()) boxes.push_back(b);
    _box->setChildren(boxes);
}

void RenderElement::renderChildChanged() {
    if (!_updatingChildren) collectChildBoxes();
}

std::unique_ptr<Element> RenderElement::takeChild(Element* child) {
    if (_child && _child.get() == child) {
        auto e = std::move(_child);
        e->_parent = nullptr;
        if (!_updatingChildren) collectChildBoxes();
        return e;
    }
    auto it = std::find_if(_children.begin(), _children.end(), [child](const auto& c) { return c.get() == child; });
    if (it == _children.end()) return nullptr;
    auto e = std::move(*it);
    // Erased rather than left null, because collectChildBoxes dereferences the entries.
    _children.erase(it);
    e->_parent = nullptr;
    if (!_updatingChildren) collectChildBoxes();
    return e;
}

void Element::updateChildren(std::vector<std::unique_ptr<Element>>& items, std::span<const ViewPtr> views) {
    if (items.empty()) {
        // A first build (or one after the children were all gone): nothing to match.
        items.reserve(views.size());
        for (const ViewPtr& v : views)
            if (v) items.push_back(inflate(v));
        return;
    }
    // Take views of one type whose keys go from a, b, c, d to a, c, x, d: a matches from the front
    // and d from the back; b and c go into the map, c is found there, x is inflated and b is
    // deactivated.
    auto old = std::move(items);
    items.clear();
    std::vector<std::unique_ptr<Element>> result(views.size());
    std::size_t oldStart = 0, newStart = 0, oldEnd = old.size(), newEnd = views.size();
    auto matches = [&](std::size_t o, std::size_t n) {
        return old[o] && views[n] && View::canUpdate(*old[o]->_view, *views[n]);
    };
    // Matching heads and tails update in place.
    while (oldStart < oldEnd && newStart < newEnd && matches(oldStart, newStart)) {
        updateChild(old[oldStart], views[newStart]);
        result[newStart++] = std::move(old[oldStart++]);
    }
    while (oldStart < oldEnd && newStart < newEnd && matches(oldEnd - 1, newEnd - 1)) {
        --oldEnd, --newEnd;
        updateChild(old[oldEnd], views[newEnd]);
        result[newEnd] = std::move(old[oldEnd]);
    }
    // In the middle, keyed elements are found by key wherever they were; the rest is new.
    std::unordered_map<Key, std::unique_ptr<Element>, KeyHash> keyed;
    if (oldStart < oldEnd) keyed.reserve(oldEnd - oldStart);
    for (std::size_t o = oldStart; o < oldEnd; ++o) {
        if (!old[o]) continue;
        const Key& k = old[o]->_view->key();
        // The first element with a key is kept for reuse; duplicates and unkeyed leftovers are
        // retired now, so an unkeyed child in the middle is not reused.
        if (!k.isNull() && !keyed.count(k))
            keyed.emplace(k, std::move(old[o]));
        else
            deactivateChild(std::move(old[o]));
    }
    for (std::size_t n = newStart; n < newEnd; ++n) {
        const ViewPtr& v = views[n];
        if (!v) continue;
        std::unique_ptr<Element> slot;
        if (!v->key().isNull()) {
            auto it = keyed.find(v->key());
            // An element whose key matches but which cannot be updated stays in the map and is
            // retired at the end, while updateChild inflates a new one into the empty slot.
            if (it != keyed.end() && View::canUpdate(*it->second->_view, *v)) {
                slot = std::move(it->second);
                keyed.erase(it);
            }
        }
        updateChild(slot, v);
        result[n] = std::move(slot);
    }
    for (auto& [k, e] : keyed)
        if (e) deactivateChild(std::move(e));
    // Null views leave holes, which are closed here because later walks dereference the entries.
    result.erase(std::remove(result.begin(), result.end(), nullptr), result.end());
    items = std::move(result);
}

// ---- view kinds

std::unique_ptr<Element> StatelessView::createElement() const { return std::make_unique<StatelessElement>(); }
std::unique_ptr<Element> StatefulView::createElement() const { return std::make_unique<StatefulElement>(); }
std::unique_ptr<Element> InheritedView::createElement() const { return std::make_unique<InheritedElement>(); }
std::unique_ptr<Element> RenderView::createElement() const {
    if (Element* custom = createCustomElement()) return std::unique_ptr<Element>(custom);
    return std::make_unique<RenderElement>();
}

// ---- StateBase

StateBase::~StateBase() = default;

void StateBase::setState(const std::function<void()>& fn) {
    // fn runs even when the state is no longer mounted; just the rebuild is skipped.
    if (fn) fn();
    if (mounted()) _element->markNeedsBuild();
}

void StateBase::afterFrameWhileMounted(std::function<void()> fn) {
    if (!fn || !_element) return;
    // The callback may come after the state is gone. The weak reference does not prolong its life,
    // and the mounted() test covers a state that still exists but has been detached.
    scheduler().afterFrame([weak = weak_from_this(), fn = std::move(fn)] {
        if (auto s = weak.lock(); s && s->mounted()) fn();
    });
}

std::unique_ptr<Ticker> StateBase::createTicker(std::function<void(Ticker::Duration)> onTick) const {
    // Needs an attached element, so onCreate is the earliest place to call it and dispose the
    // last.
    return std::make_unique<Ticker>(*_element, std::move(onTick));
}

}  // namespace ui
