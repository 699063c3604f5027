#pragma once
// Building from a function: Builder (a context where there is none) and ListenableBuilder
// (rebuilds whenever a listenable notifies; the child is passed through unchanged).
#include "platform/ui/listenable.h"
#include "platform/ui/state.h"

#include <functional>

namespace ui {

struct Builder {
    Key key;
    std::function<ViewPtr(BuildContext&)> builder;
    ViewPtr build(BuildContext& context) const { return builder ? builder(context) : ViewPtr(); }
};

struct ListenableBuilder {
    Key key;
    Listenable* listenable = nullptr;
    std::function<ViewPtr(BuildContext&, const ViewPtr& child)> builder;
    ViewPtr child;  // a part that does not depend on the listenable
    std::unique_ptr<StateBase> createState() const;
};

}  // namespace ui
