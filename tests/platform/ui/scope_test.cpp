// Scopes: `of` subscribes, `read` does not, the scope decides whether its dependants
// rebuild; notifier scopes and listenable builders rebuild on notifications.
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

namespace {

// Small views count their builds and record the value they saw in two global maps keyed by name,
// and the tests compare those maps after each change. A holder passes the same child pointer down
// at each build, so a rebuild below a scope can come only from that scope's own notice. The usual
// course is to mount a tree, change a state or notifier, pump, then look at the counts. The last
// test needs no tree and drives a bare change notifier.
struct Theme {
    ui::Key key;
    int value = 0;
    int revision = 0;  // changes that dependants need not see
    ui::ViewPtr child;
    // Leaves revision out: going from value 1, revision 0 to value 1, revision 5 gives false,
    // while going on to value 2 gives true.
    bool updateShouldNotify(const Theme& old) const { return value != old.value; }
};

std::map<QString, int> g_builds;
std::map<QString, int> g_seen;

// Reads the scope when built, by subscribing (of) or not (read).
struct Reader {
    ui::Key key;
    QString name;
    bool subscribe = true;
    ui::ViewPtr build(ui::BuildContext& c) const {
        ++g_builds[name];
        const Theme* t = subscribe ? c.dependOnScope<Theme>() : c.findScope<Theme>();
        // -1 records that no scope was found; the tests give their scopes positive values, so the
        // two cannot be confused.
        g_seen[name] = t ? t->value : -1;
        return ui::SizedBox{};
    }
};

class HolderState;
// Holds the scope's value; its child is built once and kept, so that only the scope's
// notices rebuild what is below.
struct Holder {
    ui::ViewPtr child;
    std::unique_ptr<ui::StateBase> createState() const;
};
class HolderState final : public ui::State<Holder> {
public:
    int value = 1, revision = 0;
    ui::ViewPtr build(ui::BuildContext&) override {
        // Hands on the pointer from the view instead of making a child here. A child made anew
        // would rebuild the readers along with the scope and hide whether a subscription did it.
        return Theme{.key = {}, .value = value, .revision = revision, .child = view().child};
    }
};
// Defined only here because make_unique needs the complete HolderState.
std::unique_ptr<ui::StateBase> Holder::createState() const { return std::make_unique<HolderState>(); }

class ScopeTest : public ::testing::Test {
protected:
    // Each test gets a new fixture and tester, but the maps are globals; counts left by an earlier
    // test would break the exact comparisons.
    void SetUp() override {
        g_builds.clear();
        g_seen.clear();
    }
    ui::Tester t{{200, 200}};
};

TEST_F(ScopeTest, OnlySubscribersRebuildAndOnlyWhenTheScopeSaysSo) {
    const ui::ViewPtr body = ui::Column{.key = {}, .mainAxisAlignment = {}, .mainAxisSize = {}, .crossAxisAlignment = {}, .gap = 0,
                                        .children = {Reader{.key = {}, .name = "of", .subscribe = true},
                                                     Reader{.key = {}, .name = "read", .subscribe = false},
                                                     ui::Padding{.key = {}, .padding = {},
                                                                 .child = Reader{.key = {}, .name = "deep", .subscribe = true}}}};
    t.setRoot(Holder{.child = body});
    EXPECT_EQ(g_builds, (std::map<QString, int>{{"of", 1}, {"read", 1}, {"deep", 1}}));
    EXPECT_EQ(g_seen["of"], 1);
    auto* holder = t.state<HolderState>(ui::Finder::byType<Holder>());

    // A change the scope does not report: nobody below rebuilds.
    holder->setState([&] { holder->revision = 5; });
    t.pump();
    EXPECT_EQ(g_builds, (std::map<QString, int>{{"of", 1}, {"read", 1}, {"deep", 1}}));

    // A reported change: the subscribers rebuild, the reader does not.
    holder->setState([&] { holder->value = 2; });
    t.pump();
    EXPECT_EQ(g_builds, (std::map<QString, int>{{"of", 2}, {"read", 1}, {"deep", 2}}));
    EXPECT_EQ(g_seen["of"], 2);
    EXPECT_EQ(g_seen["deep"], 2);
    // The reader keeps the value from its one build: reading without subscribing leaves it stale
    // until something else rebuilds it.
    EXPECT_EQ(g_seen["read"], 1);
}

TEST_F(ScopeTest, NoScopeGivesNullAndTheNearestScopeWins) {
    t.setRoot(Reader{.key = {}, .name = "alone", .subscribe = true});
    EXPECT_EQ(g_seen["alone"], -1);
    t.setRoot(Theme{.key = {}, .value = 1, .revision = 0,
                    .child = Theme{.key = {}, .value = 9, .revision = 0, .child = Reader{.key = {}, .name = "in", .subscribe = true}}});
    // Both scopes are above the reader; the inner 9 is found before the outer 1.
    EXPECT_EQ(g_seen["in"], 9);
}

// A scope that carries a notifier.
struct Session : ui::ChangeNotifier {
    int phase = 0;
};
struct SessionScope {
    Session* session = nullptr;
    ui::ViewPtr child;
    // Compares which session it is, not its phase. A new phase in the same session reaches the
    // dependants through listenable() instead.
    bool updateShouldNotify(const SessionScope& old) const { return session != old.session; }
    ui::Listenable* listenable() const { return session; }
};
struct PhaseReader {
    ui::ViewPtr build(ui::BuildContext& c) const {
        ++g_builds["phase"];
        // Needs a SessionScope above with a session set, as neither pointer is checked.
        g_seen["phase"] = c.dependOnScope<SessionScope>()->session->phase;
        return ui::SizedBox{};
    }
};

TEST_F(ScopeTest, ANotifierScopeRebuildsItsDependantsOnEveryNotice) {
    Session session;
    t.setRoot(SessionScope{.session = &session, .child = ui::Padding{.key = {}, .padding = {}, .child = PhaseReader{}}});
    EXPECT_EQ(g_builds["phase"], 1);
    session.phase = 3;
    session.notifyListeners();
    session.notifyListeners();  // coalesced
    t.pump();
    // One build from mounting and one for both notices together, since no pump ran between them.
    EXPECT_EQ(g_builds["phase"], 2);
    EXPECT_EQ(g_seen["phase"], 3);
    // The session is a local and dies before the fixture's tester, so the tree must let go of it
    // first.
    t.setRoot(ui::SizedBox{});
    EXPECT_FALSE(session.hasListeners());
}

TEST_F(ScopeTest, ListenableBuilderRebuildsOnlyItsBuilder) {
    ui::ValueNotifier<int> count(0);
    int outer = 0;
    int seen = -1;
    t.setRoot(ui::Builder{.key = {}, .builder = [&](ui::BuildContext&) -> ui::ViewPtr {
        ++outer;
        return ui::ListenableBuilder{.key = {}, .listenable = &count, .builder = [&](ui::BuildContext&, const ui::ViewPtr& child) {
                                         seen = count.value();
                                         return child;
                                     },
                                     .child = ui::SizedBox{}};
    }});
    count.setValue(4);
    count.setValue(4);  // equal: no notice
    t.pump();
    EXPECT_EQ(seen, 4);
    // The notice reaches the inner builder alone; the Builder that made it is not run again.
    EXPECT_EQ(outer, 1);
    t.setRoot(ui::SizedBox{});
    EXPECT_FALSE(count.hasListeners());
}

TEST(ChangeNotifierTest, ListenersMayRemoveThemselvesAndOthersWhileNotified) {
    ui::ChangeNotifier n;
    std::vector<int> calls;
    // Declared ahead of the first listener, which captures it by reference and reads the id only
    // when called, after the second listener has been added.
    ui::ListenerId b = 0;
    ui::ListenerId a = n.addListener([&] {
        calls.push_back(1);
        n.removeListener(a);
        n.removeListener(b);
    });
    b = n.addListener([&] { calls.push_back(2); });
    n.addListener([&] { calls.push_back(3); });
    n.notifyListeners();
    n.notifyListeners();
    // In the first pass listener 1 removes itself and 2 before 2 has its turn, so 1 and 3 run; the
    // second pass runs 3 alone.
    EXPECT_EQ(calls, (std::vector<int>{1, 3, 3}));
    auto* owned = new ui::ChangeNotifier;
    owned->addListener([&] { delete owned; });
    owned->addListener([&] { calls.push_back(9); });
    owned->notifyListeners();  // destroyed by its first listener: the rest is not called
    EXPECT_EQ(calls.back(), 3);
}

}  // namespace
