#pragma once
// A session against the sample panel and the sample provider on 127.0.0.1, on the manual
// clock: drive() pumps real events (the servers, the worker) while moving virtual time in
// small steps, so caps and refresh timers run in microseconds of real time.
#include "app/app_session.h"
#include "platform/store/store.h"
#include "support/test_support.h"
#include "tools/sample-panel/sample_panel.h"
#include "tools/sample-provider/sample_provider.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace session_testing {

using namespace std::chrono_literals;

inline QString qs(const std::string& s) { return QString::fromStdString(s); }

// One manual clock for the whole test program, installed for every test and never
// destroyed: a timer armed on it by work that outlives a test (a request still in flight)
// cancels on a living clock.
inline ManualClock& sharedClock() {
    static ManualClock* clock = new ManualClock();
    Clock::install(clock);
    return *clock;
}

// Lets work that outlives a test wind down while its servers are gone.
inline void settle(int ms = 100) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

class SessionFixture : public ::testing::Test {
public:
    ManualClock& clock = sharedClock();
    QTemporaryDir dir;
    std::unique_ptr<sample_provider::Server> provider;
    std::unique_ptr<sample_panel::SamplePanel> panel;
    AppLog log;
    std::shared_ptr<AppPrefs> prefs;
    std::shared_ptr<AppSession> session;

    sample_provider::Options providerOptions() {
        sample_provider::Options o;
        o.shape.live = 60;
        o.shape.vod = 40;
        o.shape.series = 12;
        o.shape.categories = 3;
        return o;
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        provider = std::make_unique<sample_provider::Server>(providerOptions());
        ASSERT_TRUE(provider->start());
        startPanel();
        prefs = AppPrefs::create(std::make_unique<Store>(dir.filePath("prefs.sqlite")));
        makeSession();
    }

    void TearDown() override {
        dropSession();
        panel.reset();
        provider.reset();
        settle();
        qunsetenv("KORVANE_PANEL_BASES");
    }

    virtual void startPanel() {
        sample_panel::Options o;
        o.provider = qs(provider->baseUrl());
        o.user = QStringLiteral("user");
        o.pass = QStringLiteral("pass");
        panel = std::make_unique<sample_panel::SamplePanel>(o);
        ASSERT_TRUE(panel->start());
        qputenv("KORVANE_PANEL_BASES", panel->base().toUtf8());
    }

    void makeSession() {
        session = AppSession::create(dir.filePath("lists"), log, PlatformInfo::current(), prefs);
        session->randomMinutes = [] { return 0; };
    }
    // Listens to the session for the test; the listeners go when the session is let go.
    void listen(std::function<void()> fn) { _listening.emplace_back(session, session->addListener(std::move(fn))); }
    // Lets the session go, and with it the test's listeners.
    void dropSession() {
        for (const auto& [listened, id] : _listening)
            if (auto s = listened.lock()) s->removeListener(id);
        _listening.clear();
        session.reset();
    }

    // Pumps real events and moves virtual time in steps until pred holds.
    bool drive(const std::function<bool()>& pred, std::chrono::milliseconds virtualLimit = 200s,
               std::chrono::milliseconds step = 20ms) {
        return testing_support::driveUntil(pred, [this](std::chrono::milliseconds d) { clock.advance(d); }, step, virtualLimit, 30s);
    }
    // Pumps real events for a while without moving time.
    void pump(int ms = 50) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    void startSession() { async::start(session->start(), QStringLiteral("test")); }
    bool reachHome() {
        startSession();
        const bool ok = drive([&] { return session->phase == Phase::home; });
        if (!ok) dump();
        return ok;
    }
    void dump() const {
        std::fprintf(stderr, "phase %s reason %s\n", qPrintable(phaseName(session->phase)),
                     qPrintable(session->issueReason));
        for (const AppLogEvent& e : log.events())
            std::fprintf(stderr, "  log %s: %s @ %s\n", qPrintable(e.kind), qPrintable(e.msg), qPrintable(e.where));
        for (const auto& h : panel->hits())
            std::fprintf(stderr, "  hit %s %s %s %d\n", qPrintable(h.prefix), qPrintable(h.path), qPrintable(h.form), h.status);
        std::fprintf(stderr, "  bases %s\n", qPrintable(session->panel->bases().join(",")));
    }
    bool logged(const QString& text, const QString& where) const {
        for (const AppLogEvent& e : log.events())
            if (e.msg == text && e.where == where) return true;
        return false;
    }
    // The device answer with one list pointing at a URL.
    Json answerWithList(const QString& url, const QString& id = QStringLiteral("1")) {
        Json d = panel->deviceAnswer();
        Json list = Json::object({{"id", id.toStdString()}, {"url", url.toStdString()}, {"playlist_name", "L"}});
        d["urls"] = Json::array({list});
        return d;
    }
    QString listUrl() const { return qs(provider->listUrl()); }

private:
    std::vector<std::pair<std::weak_ptr<AppSession>, ui::ListenerId>> _listening;
};

}  // namespace session_testing
