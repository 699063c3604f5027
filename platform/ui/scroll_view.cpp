#include "platform/ui/scroll_view.h"

#include "platform/ui/padding.h"
#include "platform/ui/scroll_attach.h"
#include "platform/ui/state.h"

namespace ui {

namespace {
class ScrollViewState final : public State<ScrollView> {
public:
    void onCreate() override { _attach.update(view().controller, view().initialOffset, scheduler()); }
    void onUpdate(const ScrollView&) override { _attach.update(view().controller, view().initialOffset, scheduler()); }
    void dispose() override { _attach.release(); }
    ViewPtr build(BuildContext&) override {
        const ScrollView& v = view();
        ViewPtr content = v.child;
        if (v.padding != Insets{}) content = Padding{.padding = v.padding, .child = content};
        return ScrollViewportView{.axis = v.axis, .controller = _attach.controller(), .clip = v.clip, .shrinkWrap = v.shrinkWrap, .child = content};
    }

private:
    ScrollAttachment _attach;
};
}  // namespace

std::unique_ptr<StateBase> ScrollView::createState() const { return std::make_unique<ScrollViewState>(); }

}  // namespace ui
