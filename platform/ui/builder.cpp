/*
 * Ties a view to a listenable through one subscription, whose callback calls setState. The
 * subscription starts on creation, moves when an updated view names another listenable and ends on
 * dispose.
 */
#include "platform/ui/builder.h"

namespace ui {

namespace {
class ListenableBuilderState final : public State<ListenableBuilder> {
public:
    void onCreate() override { subscribe(); }
    void onUpdate(const ListenableBuilder& old) override {
        if (old.listenable == view().listenable) return;
        // The id belongs to the old listenable, so it must be removed there before subscribe
        // overwrites it.
        unsubscribe(old.listenable);
        subscribe();
    }
    void dispose() override { unsubscribe(view().listenable); }
    ViewPtr build(BuildContext& context) override {
        return view().builder ? view().builder(context, view().child) : view().child;
    }

private:
    void subscribe() {
        if (view().listenable) _id = view().listenable->addListener([this] { setState(); });
    }
    void unsubscribe(Listenable* l) {
        if (l && _id) l->removeListener(_id);
        // Zero marks that there is no subscription, which makes a second call harmless.
        _id = 0;
    }
    ListenerId _id = 0;
};
}  // namespace

std::unique_ptr<StateBase> ListenableBuilder::createState() const { return std::make_unique<ListenableBuilderState>(); }

}  // namespace ui
