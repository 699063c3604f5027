#pragma once
// Elements: the retained tree. An element shows one view at one place; when its parent
// rebuilds, a new view of the same type and key updates it in place (its state survives),
// anything else replaces it and its subtree. Element is also the BuildContext that build
// functions and states receive.
#include "platform/ui/node_pool.h"
#include "platform/ui/view.h"

#include <QSizeF>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace ui {

class BuildOwner;
class FrameScheduler;
class FocusNode;
class InheritedElement;
class RenderElement;

class Element {
public:
    KORVANE_UI_POOLED
    Element();
    virtual ~Element();
    Element(const Element&) = delete;
    Element& operator=(const Element&) = delete;

    const ViewPtr& view() const { return _view; }
    Element* parent() const { return _parent; }
    int depth() const { return _depth; }
    // Mounted and not removed from the tree.
    bool mounted() const { return _active; }
    BuildOwner* owner() const { return _owner; }
    FrameScheduler& scheduler() const;

    virtual void visitChildren(const std::function<void(Element&)>& fn) const = 0;
    std::vector<Element*> children() const;
    // Walks this element and its descendants depth first; fn returns false to skip a subtree.
    void visitDescendants(const std::function<bool(Element&)>& fn);

    // The render box of this element, or of the nearest descendant that has one.
    virtual RenderBox* renderBox() const = 0;
    // The size of renderBox() after layout.
    QSizeF size() const;
    QRectF rectInPage() const;
    virtual StateBase* state() const { return nullptr; }

    // The fields of the nearest enclosing scope of type T, subscribing this element: it
    // rebuilds when the scope says its dependants should. nullptr when there is none.
    template <typename T>
    const T* dependOnScope() {
        InheritedElement* e = scopeElement(typeid(T), typeHash<T>());
        if (!e) return nullptr;
        addDependency(e);
        return propsOf<T>(scopeView(e));
    }
    // The same without subscribing (handlers, one-off reads).
    template <typename T>
    const T* findScope() const {
        InheritedElement* e = scopeElement(typeid(T), typeHash<T>());
        return e ? propsOf<T>(scopeView(e)) : nullptr;
    }
    // The state of type S of the nearest stateful ancestor that has one.
    template <typename S>
    S* findAncestorState() const {
        for (Element* e = _parent; e; e = e->_parent)
            if (auto* s = dynamic_cast<S*>(e->state())) return s;
        return nullptr;
    }
    Element* findAncestor(const std::function<bool(const Element&)>& pred) const;

    // Schedules a rebuild in the next frame (coalesced).
    void markNeedsBuild();
    bool dirty() const { return _dirty; }
    int buildCount() const { return _builds; }

    // The focus handle attached here (the focus layer of the toolkit sets it).
    FocusNode* focusNode() const { return _focusNode; }
    void setFocusNode(FocusNode* node) { _focusNode = node; }
    // The focus handle of this element or its nearest ancestor that has one.
    FocusNode* nearestFocusNode() const;

    // A descendant's render box changed identity; render elements collect them again.
    virtual void renderChildChanged();
    // The element kinds, without a dynamic cast.
    virtual InheritedElement* asScope() { return nullptr; }
    virtual RenderElement* asRenderElement() { return nullptr; }

    // Called when the element leaves the tree for good (before its state is disposed).
    void addUnmountHook(std::function<void()> fn);

    // ---- reconciliation (for element kinds)
    void mount(Element* parent, ViewPtr view);
    void update(ViewPtr view);
    void rebuild();

protected:
    virtual void onMount() {}
    virtual void onUpdate(const ViewPtr& old) = 0;
    virtual void performRebuild() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    virtual void onUnmount() {}
    // Gives up a child that another place takes (its global key moved there).
    virtual std::unique_ptr<Element> takeChild(Element* child) = 0;

    void updateChild(std::unique_ptr<Element>& slot, const ViewPtr& view);
    void updateChildren(std::vector<std::unique_ptr<Element>>& items, std::span<const ViewPtr> views);
    RenderElement* ancestorRenderElement() const;
    void dependenciesChanged();
    void countBuild() { ++_builds; }
    bool _dependenciesChanged = false;

private:
    friend class BuildOwner;
    friend class InheritedElement;
    friend class ComponentElement;
    friend class StatefulElement;
    friend class RenderElement;
    friend class ViewHost;
    std::unique_ptr<Element> inflate(const ViewPtr& view);
    void deactivateChild(std::unique_ptr<Element> child);
    void deactivateTree();
    void activateTree(Element* parent);
    void unmountTree();
    void inheritScopes();
    // Scope types are told apart by their hash first: comparing two type_infos that differ
    // compares their names.
    template <typename T>
    static std::size_t typeHash() {
        static const std::size_t h = typeid(T).hash_code();
        return h;
    }
    InheritedElement* scopeElement(const std::type_info& type, std::size_t hash) const;
    static const View* scopeView(InheritedElement* e);
    void addDependency(InheritedElement* e);

    ViewPtr _view;
    Element* _parent = nullptr;
    BuildOwner* _owner = nullptr;
    int _depth = 0;
    bool _active = false;
    bool _dirty = false;
    bool _inDirtyList = false;
    int _builds = 0;
    FocusNode* _focusNode = nullptr;

    // The enclosing scopes, nearest first: a chain through the scope elements above (each
    // holds its own link), so an element costs one pointer and no allocation for them.
    struct ScopeLink {
        const std::type_info* type;
        std::size_t hash;
        InheritedElement* element;
        const ScopeLink* next;
    };
    const ScopeLink* _scopes = nullptr;
    // The scopes this element subscribed to: a few at most.
    std::vector<InheritedElement*> _dependencies;
    std::unique_ptr<std::vector<std::function<void()>>> _unmountHooks;
};

// Elements that build one child: stateless and stateful views.
class ComponentElement : public Element {
public:
    void visitChildren(const std::function<void(Element&)>& fn) const override;
    RenderBox* renderBox() const override { return _child ? _child->renderBox() : nullptr; }

protected:
    void onMount() override;
    void onUpdate(const ViewPtr& old) override;
    void performRebuild() override;
    std::unique_ptr<Element> takeChild(Element* child) override;
    virtual ViewPtr build() = 0;
    std::unique_ptr<Element> _child;
};

class StatelessElement final : public ComponentElement {
protected:
    ViewPtr build() override;
};

class StatefulElement final : public ComponentElement {
public:
    StateBase* state() const override { return _state.get(); }

protected:
    void onMount() override;
    void onUpdate(const ViewPtr& old) override;
    void performRebuild() override;
    void onUnmount() override;
    ViewPtr build() override;

private:
    std::shared_ptr<StateBase> _state;
};

// A scope: its descendants find it by type; those that subscribed rebuild when it says so.
class InheritedElement final : public Element {
public:
    InheritedElement* asScope() override { return this; }
    void visitChildren(const std::function<void(Element&)>& fn) const override;
    RenderBox* renderBox() const override { return _child ? _child->renderBox() : nullptr; }
    const std::unordered_set<Element*>& dependants() const { return _dependants; }

protected:
    void onMount() override;
    void onUpdate(const ViewPtr& old) override;
    void onUnmount() override;
    std::unique_ptr<Element> takeChild(Element* child) override;

private:
    friend class Element;
    void listen();
    void notifyDependants();
    std::unique_ptr<Element> _child;
    ScopeLink _link{};
    std::unordered_set<Element*> _dependants;
    Listenable* _listening = nullptr;
    quint64 _listener = 0;
};

// The element of a render view: owns its render box and gives it its children's boxes.
class RenderElement : public Element {
public:
    ~RenderElement() override;
    RenderElement* asRenderElement() override { return this; }
    void visitChildren(const std::function<void(Element&)>& fn) const override;
    RenderBox* renderBox() const override { return _box.get(); }

protected:
    void onMount() override;
    void onUpdate(const ViewPtr& old) override;
    void performRebuild() override;
    void onUnmount() override;
    std::unique_ptr<Element> takeChild(Element* child) override;
    void collectChildBoxes();
    void updateChildViews(const RenderView& view);

public:
    void renderChildChanged() override;

protected:
    // A view with one child place keeps its child in _child (no list to allocate); a view
    // with a list of children (and the element kinds built on this one) in _children.
    std::vector<std::unique_ptr<Element>> _children;
    std::unique_ptr<Element> _child;
    std::unique_ptr<RenderBox> _box;
    bool _updatingChildren = false;
};

template <typename S>
S* GlobalKey::currentState() const {
    return _data->element ? dynamic_cast<S*>(_data->element->state()) : nullptr;
}

}  // namespace ui
