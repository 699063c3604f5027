#pragma once
// Views: immutable descriptions of a piece of the page. A view is a plain struct of fields
// (aggregate initialised, designated fields welcome); ViewPtr wraps it into a shared,
// immutable View. What the struct declares decides what kind of view it is:
//   ViewPtr build(BuildContext&) const                 -> stateless view
//   std::unique_ptr<ui::StateBase> createState() const -> stateful view (see state.h)
//   bool updateShouldNotify(const T& old) const, ViewPtr child -> inherited scope (scope.h)
//   using Box = SomeRenderBox; void update(SomeRenderBox&) const -> render view; its children
//       are a member `ViewPtr child` or `std::vector<ViewPtr> children` (or none). A render
//       view that reads a scope (the text direction) declares
//       void update(SomeRenderBox&, BuildContext&) const instead; it is updated again when
//       the scope changes.
// A member `ui::Key key` (conventionally the first field) keys the view.
#include "platform/ui/key.h"
#include "platform/ui/render_box.h"

#include <concepts>
#include <memory>
#include <span>
#include <typeindex>
#include <vector>

namespace ui {

class Element;
class StateBase;
class Listenable;
class View;
using BuildContext = Element;

class ViewPtr;

namespace detail {
template <typename T, typename Base>
class Wrapped;
template <typename T>
concept StatelessProps = requires(const T& t, BuildContext& c) {
    { t.build(c) } -> std::convertible_to<ViewPtr>;
};
template <typename T>
concept StatefulProps = requires(const T& t) {
    { t.createState() } -> std::convertible_to<std::unique_ptr<StateBase>>;
};
template <typename T>
concept InheritedProps = requires(const T& t) {
    { t.updateShouldNotify(t) } -> std::convertible_to<bool>;
    t.child;
};
template <typename T>
concept RenderProps = requires(const T& t, typename T::Box& box, BuildContext& c) {
    typename T::Box;
    requires(requires { t.update(box); } || requires { t.update(box, c); });
};
template <typename T>
concept ViewProps = StatelessProps<T> || StatefulProps<T> || InheritedProps<T> || RenderProps<T>;
template <typename T>
std::shared_ptr<const View> wrap(T props);
}  // namespace detail

// A shared immutable view; converts implicitly from any view struct. May be null (no view).
class ViewPtr {
public:
    ViewPtr() = default;
    ViewPtr(std::nullptr_t) {}
    ViewPtr(std::shared_ptr<const View> v) : _v(std::move(v)) {}
    template <typename T>
        requires detail::ViewProps<std::decay_t<T>>
    ViewPtr(T&& props) : _v(detail::wrap<std::decay_t<T>>(std::forward<T>(props))) {}

    const View* get() const { return _v.get(); }
    const View* operator->() const { return _v.get(); }
    const View& operator*() const { return *_v; }
    explicit operator bool() const { return bool(_v); }
    bool operator==(const ViewPtr& o) const { return _v == o._v; }
    const std::shared_ptr<const View>& shared() const { return _v; }

private:
    std::shared_ptr<const View> _v;
};

using Views = std::vector<ViewPtr>;

class View {
public:
    virtual ~View() = default;
    const Key& key() const { return _key; }
    // The identity that reconciliation compares: the view struct's type.
    std::type_index type() const { return *_type; }
    const std::type_info& typeInfo() const { return *_type; }
    virtual std::unique_ptr<Element> createElement() const = 0;
    // A copy of this view carrying another key.
    virtual ViewPtr withKey(Key key) const = 0;
    // True when an element showing old can be updated to show next.
    static bool canUpdate(const View& old, const View& next) {
        return *old._type == *next._type && old.key() == next.key();
    }

protected:
    template <typename, typename>
    friend class detail::Wrapped;
    explicit View(const std::type_info& type) : _type(&type) {}
    const std::type_info* _type;
    Key _key;
};

class StatelessView : public View {
public:
    using View::View;
    virtual ViewPtr build(BuildContext& context) const = 0;
    std::unique_ptr<Element> createElement() const override;
};

class StatefulView : public View {
public:
    using View::View;
    virtual std::unique_ptr<StateBase> createState() const = 0;
    std::unique_ptr<Element> createElement() const override;
};

class InheritedView : public View {
public:
    using View::View;
    virtual const ViewPtr& child() const = 0;
    virtual bool updateShouldNotify(const InheritedView& old) const = 0;
    // A scope that carries a notifier rebuilds its dependants whenever it notifies.
    virtual Listenable* listenable() const { return nullptr; }
    std::unique_ptr<Element> createElement() const override;
};

class RenderView : public View {
public:
    using View::View;
    virtual std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const = 0;
    virtual void updateRenderBox(RenderBox& box, BuildContext& context) const = 0;
    virtual std::span<const ViewPtr> childViews() const = 0;
    // The view has one child place (a member `child`), not a list.
    virtual bool hasChildSlot() const = 0;
    // A render view may bring its own element kind (static Element* makeElement() in the
    // struct, a new element the caller owns); a layout builder does.
    virtual Element* createCustomElement() const { return nullptr; }
    std::unique_ptr<Element> createElement() const override;
};

namespace detail {

template <typename T, typename Base>
class Wrapped : public Base {
public:
    explicit Wrapped(T p) : Base(typeid(T)), props(std::move(p)) {
        // Most views carry no key: leave the view's own null key as it is.
        if constexpr (requires { Key(props.key); })
            if (!props.key.isNull()) this->_key = props.key;
    }
    ViewPtr withKey(Key key) const override {
        T copy = props;
        if constexpr (requires { copy.key = key; }) copy.key = key;
        auto view = std::const_pointer_cast<View>(wrap<T>(std::move(copy)));
        view->_key = std::move(key);
        return ViewPtr(std::shared_ptr<const View>(std::move(view)));
    }
    T props;
};

template <typename T>
class StatelessOf final : public Wrapped<T, StatelessView> {
public:
    using Wrapped<T, StatelessView>::Wrapped;
    ViewPtr build(BuildContext& context) const override { return this->props.build(context); }
};

template <typename T>
class StatefulOf final : public Wrapped<T, StatefulView> {
public:
    using Wrapped<T, StatefulView>::Wrapped;
    std::unique_ptr<StateBase> createState() const override { return this->props.createState(); }
};

template <typename T>
class InheritedOf final : public Wrapped<T, InheritedView> {
public:
    using Wrapped<T, InheritedView>::Wrapped;
    const ViewPtr& child() const override { return this->props.child; }
    bool updateShouldNotify(const InheritedView& old) const override {
        return this->props.updateShouldNotify(static_cast<const InheritedOf&>(old).props);
    }
    Listenable* listenable() const override {
        if constexpr (requires { this->props.listenable(); })
            return this->props.listenable();
        else
            return nullptr;
    }
};

template <typename T>
class RenderOf final : public Wrapped<T, RenderView> {
public:
    using Wrapped<T, RenderView>::Wrapped;
    Element* createCustomElement() const override {
        if constexpr (requires { T::makeElement(); })
            return T::makeElement();
        else
            return nullptr;
    }
    std::unique_ptr<RenderBox> createRenderBox(BuildContext& context) const override {
        auto box = std::make_unique<typename T::Box>();
        apply(*box, context);
        return box;
    }
    void updateRenderBox(RenderBox& box, BuildContext& context) const override {
        apply(static_cast<typename T::Box&>(box), context);
    }
    void apply(typename T::Box& box, BuildContext& context) const {
        if constexpr (requires { this->props.update(box, context); })
            this->props.update(box, context);
        else
            this->props.update(box);
    }
    std::span<const ViewPtr> childViews() const override {
        if constexpr (requires { this->props.children; })
            return std::span<const ViewPtr>(this->props.children);
        else if constexpr (requires { this->props.child; })
            return this->props.child ? std::span<const ViewPtr>(&this->props.child, 1) : std::span<const ViewPtr>();
        else
            return {};
    }
    bool hasChildSlot() const override {
        return requires { this->props.child; } && !requires { this->props.children; } && !requires { T::makeElement(); };
    }
};

template <typename T>
std::shared_ptr<const View> wrap(T props) {
    // Views are made by the thousand per frame: they come from the node pool.
    if constexpr (RenderProps<T>)
        return std::allocate_shared<RenderOf<T>>(node_pool::Allocator<RenderOf<T>>(), std::move(props));
    else if constexpr (InheritedProps<T>)
        return std::allocate_shared<InheritedOf<T>>(node_pool::Allocator<InheritedOf<T>>(), std::move(props));
    else if constexpr (StatefulProps<T>)
        return std::allocate_shared<StatefulOf<T>>(node_pool::Allocator<StatefulOf<T>>(), std::move(props));
    else
        return std::allocate_shared<StatelessOf<T>>(node_pool::Allocator<StatelessOf<T>>(), std::move(props));
}

}  // namespace detail

// The same view with another key: ui::keyed("row-3", Card{...}).
inline ViewPtr keyed(Key key, const ViewPtr& view) { return view ? view->withKey(std::move(key)) : view; }

// The struct a view was made from, or nullptr when the view is of another type.
template <typename T>
const T* propsOf(const View* view) {
    if (!view || view->type() != typeid(T)) return nullptr;
    if constexpr (detail::RenderProps<T>)
        return &static_cast<const detail::Wrapped<T, RenderView>*>(view)->props;
    else if constexpr (detail::InheritedProps<T>)
        return &static_cast<const detail::Wrapped<T, InheritedView>*>(view)->props;
    else if constexpr (detail::StatefulProps<T>)
        return &static_cast<const detail::Wrapped<T, StatefulView>*>(view)->props;
    else
        return &static_cast<const detail::Wrapped<T, StatelessView>*>(view)->props;
}

}  // namespace ui
