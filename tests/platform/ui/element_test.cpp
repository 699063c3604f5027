// Reconciliation: states survive rebuilds of the same type and key, a changed key replaces
// them, keyed children keep their states when they move, global keys reach and carry state.
#include "platform/ui/ui.h"
#include "platform/ui/tester.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Every probe in a test writes here, so the order of entries across different states can be
// checked too. SetUp empties it, which also wipes anything a previous test logged while it was
// torn down.
std::vector<QString> g_log;

class CounterState;
// A stateful probe: its state counts builds and logs its lifecycle with its label.
struct Counter {
    ui::Key key;
    QString label;
    std::unique_ptr<ui::StateBase> createState() const;
};

class CounterState final : public ui::State<Counter> {
public:
    // Counts calls of build() on this one object; a replacement state would start again from 0.
    int builds = 0;
    // Nothing in this class touches it. Tests write a number here and read it back after a rebuild
    // to show that the same object survived.
    int value = 0;
    void onCreate() override { g_log.push_back("create " + view().label); }
    void onDependenciesChanged() override { g_log.push_back("deps " + view().label); }
    // By this time view() already returns the new configuration, so the old label has to come from
    // the argument: going from "one" to "two" logs "update one->two".
    void onUpdate(const Counter& old) override { g_log.push_back("update " + old.label + "->" + view().label); }
    void dispose() override { g_log.push_back("dispose " + view().label); }
    // The fixed width of 10 matters to the keyed-move test, which works out its expected x
    // positions from it.
    ui::ViewPtr build(ui::BuildContext&) override {
        ++builds;
        return ui::SizedBox{.key = {}, .width = 10, .height = 10, .child = nullptr};
    }
};

// Defined down here because make_unique needs the complete CounterState, which is only declared
// above Counter.
std::unique_ptr<ui::StateBase> Counter::createState() const { return std::make_unique<CounterState>(); }

ui::ViewPtr counter(ui::Key key, QString label) { return Counter{.key = std::move(key), .label = std::move(label)}; }

// Gives null when no such state is in the tree. The pointer does not own the state, so a test that
// needs it after removal has to hold it through keepAlive().
CounterState* stateOf(ui::Tester& t, const ui::Key& key) { return t.state<CounterState>(ui::Finder::byKey(key)); }

class ElementTest : public ::testing::Test {
protected:
    void SetUp() override { g_log.clear(); }
    // The test framework builds a new fixture for each test, so no tree or frame count carries
    // over from one to the next.
    ui::Tester t{{400, 300}};
};

TEST_F(ElementTest, SameTypeAndKeyKeepsTheStateAndCallsOnUpdate) {
    t.setRoot(counter("a", "one"));
    CounterState* s = stateOf(t, "a");
    ASSERT_NE(s, nullptr);
    s->value = 7;
    t.setRoot(counter("a", "two"));
    EXPECT_EQ(stateOf(t, "a"), s);
    EXPECT_EQ(s->value, 7);
    // One build for the mount and one for the new view; a third would mean the update scheduled a
    // needless rebuild.
    EXPECT_EQ(s->builds, 2);
    EXPECT_EQ(g_log, (std::vector<QString>{"create one", "deps one", "update one->two"}));
}

TEST_F(ElementTest, AChangedKeyOrTypeReplacesTheState) {
    t.setRoot(counter("a", "one"));
    CounterState* first = stateOf(t, "a");
    t.setRoot(counter("b", "two"));
    EXPECT_EQ(stateOf(t, "a"), nullptr);
    ASSERT_NE(stateOf(t, "b"), nullptr);
    // The new state is created and receives its dependencies before the old one is disposed, so
    // for a moment both exist. A state must not count on its predecessor having released anything
    // when onCreate runs.
    EXPECT_EQ(g_log, (std::vector<QString>{"create one", "deps one", "create two", "deps two", "dispose one"}));
    (void)first;
    g_log.clear();
    // The key stays "b" and only the type differs, which shows that an equal key alone does not
    // keep a state.
    t.setRoot(ui::SizedBox{.key = "b", .width = 1, .height = 1, .child = nullptr});
    EXPECT_EQ(g_log, (std::vector<QString>{"dispose two"}));
}

TEST_F(ElementTest, KeyedChildrenKeepTheirStatesWhenTheyMove) {
    // Each label doubles as the key, so a child can be followed by its letter wherever it lands.
    auto row = [](std::vector<QString> labels) {
        ui::Views kids;
        for (const auto& l : labels) kids.push_back(counter(l, l));
        return ui::Row{.key = {}, .mainAxisAlignment = {}, .mainAxisSize = {}, .crossAxisAlignment = {}, .gap = 0, .children = kids};
    };
    t.setRoot(row({"a", "b", "c", "d"}));
    // These pointers are only compared after the reorder, never followed, because the state of "c"
    // is gone by then.
    std::map<QString, CounterState*> before;
    for (QString k : {"a", "b", "c", "d"}) before[k] = stateOf(t, k);
    // One list covers four cases: "a" and "d" swap ends, "b" stays at index 1, "c" is dropped and
    // "x" is new in its place.
    t.setRoot(row({"d", "b", "x", "a"}));
    EXPECT_EQ(stateOf(t, "a"), before["a"]);
    EXPECT_EQ(stateOf(t, "b"), before["b"]);
    EXPECT_EQ(stateOf(t, "d"), before["d"]);
    EXPECT_EQ(stateOf(t, "c"), nullptr);
    // The render boxes follow the new order.
    EXPECT_EQ(t.rect(ui::Finder::byKey("d")).x(), 0);
    // With 10-wide children and no gap, the child at index i starts at 10 * i, so "b" at index 1
    // starts at 10.
    EXPECT_EQ(t.rect(ui::Finder::byKey("b")).x(), 10);
    EXPECT_EQ(t.rect(ui::Finder::byKey("x")).x(), 20);
    EXPECT_EQ(t.rect(ui::Finder::byKey("a")).x(), 30);
}

TEST_F(ElementTest, UnkeyedChildrenMatchByPlaceAndType) {
    // The leading box pushes the counter from index 0 to index 1, so comparing by index from the
    // front alone would pair the counter with a box.
    auto column = [](bool withLead) {
        ui::Views kids;
        if (withLead) kids.push_back(ui::SizedBox{.key = {}, .width = 5, .height = 5, .child = nullptr});
        kids.push_back(counter({}, "first"));
        return ui::Column{.key = {}, .mainAxisAlignment = {}, .mainAxisSize = {}, .crossAxisAlignment = {}, .gap = 0, .children = kids};
    };
    t.setRoot(column(false));
    auto* s = t.state<CounterState>(ui::Finder::byType<Counter>());
    t.setRoot(column(true));
    // The tails still match (same type at the end): the counter keeps its state.
    EXPECT_EQ(t.state<CounterState>(ui::Finder::byType<Counter>()), s);
    // In the middle, an unkeyed child that meets another type is replaced.
    t.setRoot(ui::Column{.key = {}, .mainAxisAlignment = {}, .mainAxisSize = {}, .crossAxisAlignment = {}, .gap = 0,
                         .children = {ui::SizedBox{}, ui::SizedBox{}, ui::SizedBox{}}});
    EXPECT_EQ(t.count(ui::Finder::byType<Counter>()), 0);
    // Exactly one disposal also shows that the earlier insertion did not dispose the counter.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), QString("dispose first")), 1);
}

TEST_F(ElementTest, SetStateIsCoalescedIntoTheNextFrame) {
    t.setRoot(counter("a", "one"));
    CounterState* s = stateOf(t, "a");
    // Read after the mount, so only frames caused by the writes below count.
    const int frames = t.frames();
    s->setState([&] { s->value = 1; });
    s->setState([&] { s->value = 2; });
    EXPECT_EQ(s->builds, 1);  // nothing rebuilt yet
    t.pump();
    EXPECT_EQ(s->builds, 2);
    EXPECT_EQ(t.frames(), frames + 1);
    t.pump(100ms);
    EXPECT_EQ(s->builds, 2);
    EXPECT_EQ(t.frames(), frames + 1);  // no frame without work
}

TEST_F(ElementTest, ADisposedStateIsNotMountedAndIgnoresSetState) {
    t.setRoot(counter("a", "one"));
    // Shared ownership keeps the object alive once the tree lets go of it; the plain pointer from
    // stateOf could not be used after the next setRoot.
    std::shared_ptr<ui::StateBase> kept = stateOf(t, "a")->keepAlive();
    t.setRoot(ui::SizedBox{});
    EXPECT_FALSE(kept->mounted());
    kept->setState();  // must not crash or schedule anything
    t.pump();
}

// A wrapper that puts its child in a padding or not; used to move a global key's subtree.
struct Wrapper {
    bool wrap = false;
    ui::ViewPtr child;
    // Switching wrap changes what sits directly below the wrapper from a Counter to a Padding.
    // Matching by type and key in place would therefore drop the counter's state, and only the
    // global key can carry it one level deeper.
    ui::ViewPtr build(ui::BuildContext&) const {
        if (!wrap) return child;
        return ui::Padding{.key = {}, .padding = ui::Insets::all(3), .child = child};
    }
};

TEST_F(ElementTest, GlobalKeysReachTheStateAndCarryItToANewPlace) {
    ui::GlobalKey key;
    t.setRoot(Wrapper{.wrap = false, .child = counter(key, "g")});
    CounterState* s = key.currentState<CounterState>();
    ASSERT_NE(s, nullptr);
    s->value = 42;
    t.setRoot(Wrapper{.wrap = true, .child = counter(key, "g")});
    EXPECT_EQ(key.currentState<CounterState>(), s);
    EXPECT_EQ(s->value, 42);
    EXPECT_EQ(t.rect(ui::Finder::byKey(key)).topLeft(), QPointF(3, 3));
    // Only creations are counted, which leaves open what else the move logs, such as an update.
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), QString("create g")), 1);
    t.setRoot(ui::SizedBox{});
    EXPECT_EQ(key.currentElement(), nullptr);
}

TEST_F(ElementTest, ParentAndChildWalking) {
    t.setRoot(ui::Padding{.key = "p", .padding = ui::Insets::all(1), .child = counter("c", "c")});
    ui::Element* c = t.element(ui::Finder::byKey("c"));
    ASSERT_NE(c, nullptr);
    ui::Element* p = t.element(ui::Finder::byKey("p"));
    EXPECT_EQ(c->parent(), p);
    EXPECT_EQ(p->children(), std::vector<ui::Element*>{c});
    EXPECT_EQ(c->findAncestor([](const ui::Element& e) { return e.view()->key() == ui::Key("p"); }), p);
    // A difference of exactly 1 means no hidden element sits between the padding and its child.
    EXPECT_EQ(c->depth(), p->depth() + 1);
}

// A state whose build does what the view says, above an optional child.
struct Writer {
    ui::Key key;
    // Runs inside build() with the state being built; an empty function is skipped.
    std::function<void(ui::StateBase& self)> inBuild;
    ui::ViewPtr child;
    std::unique_ptr<ui::StateBase> createState() const;
};

class WriterState final : public ui::State<Writer> {
public:
    void onUpdate(const Writer&) override { setState(); }  // a new view arriving rebuilds anyway
    // The callback runs before the child is handed back, so during the first build nothing below
    // exists yet. A callback that looks for a state below finds null then, and finds it only on a
    // later build.
    ui::ViewPtr build(ui::BuildContext&) override {
        if (view().inBuild) view().inBuild(*this);
        return view().child ? view().child : ui::ViewPtr(ui::SizedBox{});
    }
};

std::unique_ptr<ui::StateBase> Writer::createState() const { return std::make_unique<WriterState>(); }

std::vector<QString> g_warnings;
// Qt takes a plain function pointer as its message handler, so this cannot capture anything and
// has to collect into a global. It keeps messages of every severity.
void keepWarning(QtMsgType, const QMessageLogContext&, const QString& text) { g_warnings.push_back(text); }

TEST_F(ElementTest, AStateWrittenWhileABuildRunsIsAFaultUnlessThatPartIsBeingBuilt) {
    const ui::GlobalKey inner;
    struct Case {
        const char* what;
        // These run in the builds of the outer and inner Writer respectively; {} leaves that build
        // without a write.
        std::function<void(ui::StateBase&)> outer, inner;
        bool fault;
    };
    // The build goes from the outer Writer to the inner one. Writing to the state now building, or
    // to one above it, is reported, while a state below is still to be reached and may be written.
    const Case cases[] = {
        {"a build sets its own state", [](ui::StateBase& s) { s.setState(); }, {}, true},
        {"a build sets a state above it", {}, [](ui::StateBase& s) { s.context().findAncestorState<WriterState>()->setState(); }, true},
        {"a build sets a state below it", [&inner](ui::StateBase&) { if (auto* s = inner.currentState<WriterState>()) s->setState(); }, {}, false},
        {"nothing is written", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_warnings.clear();
        // Must be alive while the page builds: it lets a faulty write be reported as a message the
        // loop can inspect. The death test below has no such object and expects the same write to
        // end the process.
        ui::BuildOwner::WritesAllowed reported;
        // Installed before the first setRoot so that messages from the initial build are caught as
        // well as those from the rebuild.
        const QtMessageHandler before = qInstallMessageHandler(keepWarning);
        ui::Tester page{{400, 300}};
        page.setRoot(Writer{.key = "outer", .inBuild = c.outer, .child = Writer{.key = inner, .inBuild = c.inner}});
        // Built again from outside (no fault), which builds the parts again.
        page.state<WriterState>(ui::Finder::byKey("outer"))->setState();
        page.pump();
        qInstallMessageHandler(before);
        // Both builds can report the same write, so the check asks whether there was a warning,
        // not how many.
        const bool warned = std::any_of(g_warnings.begin(), g_warnings.end(), [](const QString& w) { return w.contains("was written while"); });
        EXPECT_EQ(warned, c.fault);
    }
}

TEST_F(ElementTest, AStateWrittenWhileABuildRunsEndsATestedPage) {
    // The statement runs in a child process, so the test run itself goes on; the text is matched
    // against what that process writes to its error output.
    EXPECT_DEATH(t.setRoot(Writer{.inBuild = [](ui::StateBase& s) { s.setState(); }}), "was written while");
}

}  // namespace
