#include "platform/ui/focus_node.h"

#include "platform/ui/element.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/render_box.h"

#include <algorithm>

namespace ui {

FocusNode::FocusNode(QString debugLabel) : _label(std::move(debugLabel)) {}

FocusNode::~FocusNode() {
    if (!_disposed && _manager) _manager->nodeDisposed(*this);
    detach();
    for (FocusNode* c : _children)
        if (c->_parent == this) c->_parent = nullptr;
}

void FocusNode::setCanRequestFocus(bool v) {
    if (_canRequestFocus == v) return;
    _canRequestFocus = v;
    if (!v && _manager && (hasPrimaryFocus())) unfocus();
}

void FocusNode::setDescendantsAreFocusable(bool v) {
    if (_descendantsAreFocusable == v) return;
    _descendantsAreFocusable = v;
    if (!v && _manager) {
        FocusNode* p = _manager->primaryFocus();
        if (p && p != this && isAncestorOf(p)) p->unfocus();
    }
}

bool FocusNode::isFocusable() const {
    if (!canRequestFocus() || !attached()) return false;
    for (FocusNode* a = _parent; a; a = a->_parent)
        if (!a->_descendantsAreFocusable) return false;
    return true;
}

FocusScopeNode* FocusNode::enclosingScope() const {
    for (FocusNode* a = _parent; a; a = a->_parent)
        if (a->isScope()) return static_cast<FocusScopeNode*>(a);
    return nullptr;
}

FocusNode* FocusNode::enclosingGroup() const {
    for (FocusNode* a = _parent; a; a = a->_parent) {
        if (a->isScope()) return nullptr;
        if (a->_group) return a;
    }
    return nullptr;
}

bool FocusNode::isAncestorOf(const FocusNode* other) const {
    for (const FocusNode* a = other ? other->_parent : nullptr; a; a = a->_parent)
        if (a == this) return true;
    return false;
}

QRectF FocusNode::rect() const {
    if (!_element) return {};
    RenderBox* b = _element->renderBox();
    return b ? b->rectInPage() : QRectF();
}

bool FocusNode::hasPrimaryFocus() const { return _manager && _manager->primaryFocus() == this; }

bool FocusNode::hasFocus() const {
    if (!_manager) return false;
    FocusNode* p = _manager->primaryFocus();
    return p == this || isAncestorOf(p);
}

void FocusNode::requestFocus() {
    if (_manager && !_disposed) _manager->requestFocus(*this);
}

void FocusNode::unfocus() {
    if (!_manager || !hasFocus()) return;
    FocusScopeNode* scope = isScope() ? enclosingScope() : enclosingScope();
    if (!scope) scope = &_manager->rootScope();
    scope->clearHistory();
    _manager->requestFocus(*scope);
}

bool FocusNode::nextFocus() { return _manager && _manager->nextFocus(false); }
bool FocusNode::previousFocus() { return _manager && _manager->nextFocus(true); }

void FocusNode::dispose() {
    if (_disposed) return;
    if (_manager) _manager->nodeDisposed(*this);
    detach();
    _disposed = true;
    onKey = nullptr;
    onFocusChange = nullptr;
}

void FocusNode::attach(Element* element, FocusManager* manager, FocusNode* parent) {
    _element = element;
    _manager = manager;
    reparent(parent);
}

void FocusNode::reparent(FocusNode* parent) {
    if (parent == _parent) return;
    if (_parent) std::erase(_parent->_children, this);
    _parent = parent;
    if (_parent) _parent->_children.push_back(this);
}

void FocusNode::detach() {
    if (!_element) return;
    if (_manager) _manager->nodeDetached(*this);
    reparent(nullptr);
    _element = nullptr;
    _manager = nullptr;
}

void FocusNode::notifyFocusChange() {
    const bool f = _lastHasFocus;
    if (onFocusChange) onFocusChange(f);
    notifyListeners();
}

FocusScopeNode::~FocusScopeNode() { _history.clear(); }

void FocusScopeNode::recordFocus(FocusNode* child) {
    std::erase(_history, child);
    _history.push_back(child);
}

void FocusScopeNode::forget(FocusNode* node) { std::erase(_history, node); }

}  // namespace ui
