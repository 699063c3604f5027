#pragma once
// Focus handles. A FocusNode is owned by whoever created it (a state, usually) and attached to
// the tree by a Focus view (focus_view.h); it takes part in focus while attached. The node tree
// follows the view tree: a node's parent is the node of the nearest enclosing Focus.
//
// hasPrimaryFocus: this node is the one focused. hasFocus: this node or a descendant is.
// A scope (FocusScopeNode) remembers which of its descendants was focused last, so that
// focusing the scope again (a route uncovered) gives the focus back to it.
#include "platform/ui/key_event.h"
#include "platform/ui/listenable.h"

#include <QRectF>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace ui {

class Element;
class FocusManager;
class FocusScopeNode;

enum class KeyResult { ignored, handled, skipRemainingHandlers };

// How a node that gains focus by keys or code is scrolled into view (see scroll_reveal.h).
// The defaults are neutral; an application's kit gives its own margin and timing. A node with
// a policy whose scrollOnFocus is false is never scrolled, not even by a directional move; a
// node without a policy is brought into view by the move that reaches it.
struct RevealPolicy {
    bool scrollOnFocus = false;
    bool ifHidden = true;      // true: reveal-if-hidden at alignment; false: the margin rule
    double alignment = 0.5;    // 0 leading edge, 0.5 centred, 1 trailing edge
    double margin = 0;         // for the margin rule
    std::chrono::milliseconds duration{200};
};

// Why the focus changed last.
enum class FocusCause { code, key, pointer };

// What a directional move does at a traversal group's edge when nothing in the group lies in
// its direction: leave the group for what lies beyond, or stop there. Given per axis (a row
// of cards stops at its ends and is left upwards and downwards).
enum class GroupEdge { leave, stop };
struct GroupEdges {
    GroupEdge horizontal = GroupEdge::leave;
    GroupEdge vertical = GroupEdge::leave;
    bool operator==(const GroupEdges&) const = default;
    static GroupEdges stopAll() { return {GroupEdge::stop, GroupEdge::stop}; }
};

class FocusNode : public ChangeNotifier {
public:
    explicit FocusNode(QString debugLabel = {});
    ~FocusNode() override;
    FocusNode(const FocusNode&) = delete;
    FocusNode& operator=(const FocusNode&) = delete;

    const QString& debugLabel() const { return _label; }
    void setDebugLabel(QString l) { _label = std::move(l); }

    // May this node take focus itself (wrappers and groups cannot)?
    bool canRequestFocus() const { return _canRequestFocus && !_disposed; }
    void setCanRequestFocus(bool v);
    // Left out of traversal (Tab, arrows) but focusable by code or a tap.
    bool skipTraversal() const { return _skipTraversal; }
    void setSkipTraversal(bool v) { _skipTraversal = v; }
    // False makes every descendant unfocusable (exclude-focus subtrees).
    bool descendantsAreFocusable() const { return _descendantsAreFocusable; }
    void setDescendantsAreFocusable(bool v);
    // A traversal group: directional moves prefer candidates in the same group.
    bool isTraversalGroup() const { return _group; }
    void setTraversalGroup(bool v) { _group = v; }
    const GroupEdges& groupEdges() const { return _groupEdges; }
    void setGroupEdges(GroupEdges e) { _groupEdges = e; }
    // Set by editable text: the arrows belong to the caret while such a node has focus.
    bool isTextInput() const { return _textInput; }
    void setTextInput(bool v) { _textInput = v; }
    virtual bool isScope() const { return false; }

    // Focus within reach: focusable itself and no ancestor excludes its descendants.
    bool isFocusable() const;
    bool attached() const { return _element != nullptr; }
    Element* context() const { return _element; }
    FocusManager* manager() const { return _manager; }
    FocusNode* parent() const { return _parent; }
    const std::vector<FocusNode*>& children() const { return _children; }
    // The nearest enclosing scope (not this node).
    FocusScopeNode* enclosingScope() const;
    // The nearest enclosing traversal group node, or nullptr.
    FocusNode* enclosingGroup() const;
    bool isAncestorOf(const FocusNode* other) const;
    // Where the node's box is in the page (empty when not laid out).
    QRectF rect() const;

    bool hasPrimaryFocus() const;
    bool hasFocus() const;
    // Makes this node the primary focus (a scope hands it on to its remembered child).
    // Ignored when the node is not attached or not focusable.
    void requestFocus();
    // Gives the focus up to the enclosing scope.
    void unfocus();
    // "Focus the next focusable of the scope": Tab order; true when the focus moved.
    bool nextFocus();
    bool previousFocus();

    // Handler for key events while this node or a descendant has focus. The Focus view that
    // holds the node sets it from its own onKey and clears it when it lets the node go.
    std::function<KeyResult(FocusNode&, const KeyEvent&)> onKey;
    // Called when hasFocus changes (also notified to listeners).
    std::function<void(bool hasFocus)> onFocusChange;
    std::optional<RevealPolicy> reveal;

    // Releases the node: it leaves the tree and never takes focus again.
    void dispose();
    bool disposed() const { return _disposed; }

    // ---- for Focus views and the manager
    void attach(Element* element, FocusManager* manager, FocusNode* parent);
    void reparent(FocusNode* parent);
    void detach();
    void notifyFocusChange();
    bool lastHasFocus() const { return _lastHasFocus; }
    void setLastHasFocus(bool v) { _lastHasFocus = v; }

private:
    QString _label;
    bool _canRequestFocus = true;
    bool _skipTraversal = false;
    bool _descendantsAreFocusable = true;
    bool _group = false;
    GroupEdges _groupEdges;
    bool _textInput = false;
    bool _disposed = false;
    bool _lastHasFocus = false;
    Element* _element = nullptr;
    FocusManager* _manager = nullptr;
    FocusNode* _parent = nullptr;
    std::vector<FocusNode*> _children;
};

// A focus scope: a route has one; the remote's arrows move within the current scope.
class FocusScopeNode : public FocusNode {
public:
    using FocusNode::FocusNode;
    ~FocusScopeNode() override;
    bool isScope() const override { return true; }
    // The descendant that had the focus last (a node or a nested scope), or nullptr.
    FocusNode* focusedChild() const { return _history.empty() ? nullptr : _history.back(); }
    // ---- for the manager
    void recordFocus(FocusNode* child);
    void forget(FocusNode* node);
    void clearHistory() { _history.clear(); }

private:
    std::vector<FocusNode*> _history;
};

}  // namespace ui
