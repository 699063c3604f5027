#include "platform/media/screen_awake.h"

#include "platform/media/media_log.h"
#include "platform/ui/lifecycle.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace screen_awake {
namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

// Follows the switch with one inhibition at a time. The service answers Inhibit with a cookie
// that UnInhibit hands back; while an answer is awaited the switch may turn again, and the
// answer then settles what is held.
// The bus is reached at the first video, not at start-up: a session bus that accepts but
// never answers holds whoever connects for the whole D-Bus timeout.
class Inhibitor : public std::enable_shared_from_this<Inhibitor> {
public:
    explicit Inhibitor(std::function<QDBusConnection()> connect) : _connect(std::move(connect)) {}

    void set(bool on) {
        _want = on;
        settle();
    }

private:
    void settle() {
        if (_asking) return;
        if (_want && !_cookie) inhibit();
        else if (!_want && _cookie) release();
    }

    QDBusConnection& bus() {
        if (!_bus) _bus = _connect();
        return *_bus;
    }

    void inhibit() {
        if (!bus().isConnected()) {
            noteOnce(QStringLiteral("no session bus: the screensaver is not held off while video plays"));
            return;
        }
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
        call << QStringLiteral("Korvane") << QStringLiteral("Playing video");
        _asking = true;
        auto* watcher = new QDBusPendingCallWatcher(bus().asyncCall(call));
        std::weak_ptr<Inhibitor> weak = weak_from_this();
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [weak](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            auto self = weak.lock();
            if (!self) return;
            self->_asking = false;
            if (reply.isError()) {
                // Asked again at the next video, not in a loop now.
                self->noteOnce(QStringLiteral("no screensaver service on the session bus (%1): the screensaver is not held off "
                                        "while video plays")
                             .arg(reply.error().name()));
                return;
            }
            self->_cookie = reply.value();
            self->settle();
        });
    }

    void release() {
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("UnInhibit"));
        call << *std::exchange(_cookie, std::nullopt);
        bus().send(call);
    }

    // Told once: every later video would say the same.
    void noteOnce(const QString& text) {
        if (std::exchange(_noted, true)) return;
        media_log::write(QStringLiteral("warn"), QStringLiteral("media"), text);
    }

    std::function<QDBusConnection()> _connect;
    std::optional<QDBusConnection> _bus;
    bool _noted = false;
    bool _want = false;
    bool _asking = false;
    std::optional<uint> _cookie;
};

void installWith(std::function<QDBusConnection()> connect) {
    auto inhibitor = std::make_shared<Inhibitor>(std::move(connect));
    ui::platform_services::setKeepScreenOnHandler([inhibitor](bool on) { inhibitor->set(on); });
    // A video that already plays keeps the display awake from now on.
    if (ui::platform_services::keepScreenOn()) inhibitor->set(true);
}

}  // namespace

void install() {
    installWith([] { return QDBusConnection::sessionBus(); });
}

namespace detail {
void install(const QDBusConnection& bus) {
    installWith([bus] { return bus; });
}
}  // namespace detail

}  // namespace screen_awake
