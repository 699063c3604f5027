#pragma once
// Views that put focus handles into the tree.
//   Focus: attaches a node (the caller's, or one of its own) at this place. Optional fields left
//     empty keep the node's own settings. onKey is the node's key handler while the view holds
//     the node (none when the view gives none) and is cleared when the view lets the node go.
//     onFocusChange hears hasFocus changes of the node (a wrapper that cannot take focus itself
//     hears focus inside it).
//   FocusScope: a scope (remembers its focused descendant; arrows stay inside it).
//   ExcludeFocus: nothing below can take focus while excluding.
//   FocusTraversalGroup: directional moves prefer candidates in the same group; at the group's
//     edge they leave it or stop, as its edges say.
// Nodes join the tree in build order; autofocus takes focus after the first frame when the
// node's scope has nothing focused (or only records it there when the scope is not focused).
#include "platform/ui/focus_node.h"
#include "platform/ui/view.h"

#include <optional>

namespace ui {

class FocusManager;

struct Focus {
    Key key;
    FocusNode* node = nullptr;  // owned by the caller; null: the view's own node
    QString debugLabel;
    bool autofocus = false;
    std::optional<bool> canRequestFocus;
    std::optional<bool> skipTraversal;
    std::optional<bool> descendantsAreFocusable;
    bool traversalGroup = false;
    GroupEdges groupEdges;  // for a traversal group
    std::function<KeyResult(FocusNode&, const KeyEvent&)> onKey;
    std::function<void(bool hasFocus)> onFocusChange;
    std::optional<RevealPolicy> reveal;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
};

struct FocusScope {
    Key key;
    FocusScopeNode* node = nullptr;
    QString debugLabel;
    bool autofocus = false;
    std::function<KeyResult(FocusNode&, const KeyEvent&)> onKey;
    std::function<void(bool hasFocus)> onFocusChange;
    ViewPtr child;
    std::unique_ptr<StateBase> createState() const;
};

struct ExcludeFocus {
    Key key;
    bool excluding = true;
    ViewPtr child;
    ViewPtr build(BuildContext&) const;
};

struct FocusTraversalGroup {
    Key key;
    QString debugLabel;
    GroupEdges edges;
    ViewPtr child;
    ViewPtr build(BuildContext&) const;
};

namespace focus {
// The focus manager of the page the context is on.
FocusManager& managerOf(BuildContext& context);
// The nearest focus node above (or at) the context.
FocusNode* nodeOf(BuildContext& context);
// The nearest scope above the context (the page's root scope when none).
FocusScopeNode& scopeOf(BuildContext& context);
}  // namespace focus

}  // namespace ui
