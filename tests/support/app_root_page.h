#pragma once
// The application root over a real session and preference store, in the headless tester on
// its manual clock: the phase screens as the program shows them, and pages pushed on the
// root navigator with everything the root puts around them (session scope, page environment,
// design canvas, key bindings). The session is not started; a test moves its phase or starts
// it against local peers.
#include "app/prefs.h"
#include "platform/store/store.h"
#include "platform/ui/focus_manager.h"
#include "platform/ui/navigator.h"
#include "platform/ui/route.h"
#include "platform/ui/tester.h"
#include "support/test_support.h"
#include "ui/input/tv_keys.h"
#include "ui/kit/strings.h"
#include "ui/shell/krv_app.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <functional>
#include <memory>

namespace testing_support {

class AppRootPage {
public:
    QTemporaryDir dir;
    AppLog log;
    std::unique_ptr<ui::Tester> t;
    std::shared_ptr<AppPrefs> prefs;
    std::shared_ptr<AppSession> session;

    // The program's data go to dataDir when one is given, else to dir.
    explicit AppRootPage(QSizeF window = {1920, 1080}, const QString& dataDir = QString()) {
        const QString data = dataDir.isEmpty() ? dir.path() : dataDir;
        qputenv("KORVANE_DATA_DIR", data.toUtf8());
        TvKeys::install(false);
        TvKeys::resetForTests();
        Strings::lang().setValue(QStringLiteral("pt"));
        t = std::make_unique<ui::Tester>(window);
        prefs = AppPrefs::create(std::make_unique<Store>(data + QStringLiteral("/prefs.sqlite")));
        session = AppSession::create(data + QStringLiteral("/lists"), log, PlatformInfo::current(), prefs);
        session->randomMinutes = [] { return 0; };
    }
    ~AppRootPage() {
        t.reset();
        session.reset();
        Strings::lang().setValue(QStringLiteral("pt"));
        TvKeys::resetForTests();
        qunsetenv("KORVANE_DATA_DIR");
    }

    // Shows the root (the screen of the session's phase) and lets it settle.
    void show(bool tv = false) {
        TvKeys::install(tv);
        t->setRoot(KrvApp{.session = session, .tv = tv});
        t->pumpAndSettle();
    }
    // Pushes a page on the root navigator and lets it settle.
    void push(std::function<ui::ViewPtr(ui::BuildContext&)> page) {
        navigator().push(std::make_shared<ui::PageRoute>(std::move(page)));
        t->pumpAndSettle();
    }
    ui::NavigatorState& navigator() { return *TvKeys::rootNavigator().currentState<ui::NavigatorState>(); }

    static ui::Finder key(const QString& k) { return ui::Finder::byKey(ui::Key(k)); }
    ui::Element* find(const QString& k) const { return t->element(key(k)); }
    int count(const QString& k) const { return t->count(key(k)); }
    QRectF rect(const QString& k) const { return t->rect(key(k)); }
    QString text(const QString& k) const { return t->texts(key(k)).join(QString()); }
    // The key of the nearest keyed view around the primary focus ("" when nothing has it).
    QString focused() const {
        ui::FocusNode* p = t->host().focusManager().primaryFocus();
        if (!p || !p->context()) return {};
        const ui::Element* e = p->context()->findAncestor([](const ui::Element& e) {
            return e.view() && !e.view()->key().isNull() && !e.view()->key().isGlobal();
        });
        if (!e) return {};
        const QString d = e->view()->key().describe();  // ['name']
        return d.startsWith(QLatin1String("['")) ? d.mid(2, d.size() - 4) : d;
    }
    bool press(ui::LogicalKey k, const QString& text = {}) {
        const bool handled = t->press(k, {}, text);
        t->pump();
        return handled;
    }
    // Moves virtual time in steps, pumping real events (servers, workers) between them, until
    // pred holds; false after the virtual limit or 20 s of real time.
    bool drive(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
        const bool held = driveUntil(pred, [this](std::chrono::milliseconds d) { t->pump(d); }, std::chrono::milliseconds(20), limit,
                                     std::chrono::seconds(20));
        if (held) t->pump();
        return held;
    }
};

}  // namespace testing_support
