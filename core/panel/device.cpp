#include "core/panel/device.h"

#include "platform/crypto/crypto.h"
#include "platform/store/store.h"
#include "platform/system/system.h"

#include <QRegularExpression>

namespace {
const QString macKey = QStringLiteral("device_mac");
const QString uuidKey = QStringLiteral("device_uuid");
}  // namespace

bool DeviceIdentity::isStoredForm(const QString& mac) {
    static const QRegularExpression re(QStringLiteral("^[0-9a-f]{2}(:[0-9a-f]{2}){5}$"));
    return re.match(mac).hasMatch();
}

QString DeviceIdentity::macFromKey(const QString& key) {
    QByteArray d = crypto::md5(key.toUtf8()).left(6);
    if (d.size() < 6) d.resize(6, '\0');
    d[0] = static_cast<char>((static_cast<unsigned char>(d[0]) & 0xFC) | 0x02);
    QStringList pairs;
    for (int i = 0; i < 6; ++i) pairs << QString::fromLatin1(d.mid(i, 1).toHex());
    return pairs.join(QLatin1Char(':'));
}

QString DeviceIdentity::display(const QString& mac) { return mac.toUpper(); }

QCoro::Task<QString> DeviceIdentity::loadMac(Store& store) {
    if (auto stored = store.getText(macKey); stored && isStoredForm(*stored)) co_return *stored;

    QString key;
    std::optional<QString> aid;
    try {
        auto asking = PlatformInfo::androidId();
        aid = co_await std::move(asking);
    } catch (...) {
        aid.reset();
    }
    if (aid && !aid->trimmed().isEmpty() && aid->trimmed() != QLatin1String("9774d56d682e549c"))
        key = QStringLiteral("aid-") + aid->trimmed().toLower();

    if (key.isEmpty()) {
        if (auto uuid = store.getText(uuidKey); uuid && !uuid->isEmpty()) {
            key = *uuid;
        } else {
            key = crypto::uuidV4();
            store.setText(uuidKey, key);
        }
    }
    const QString mac = macFromKey(key);
    store.setText(macKey, mac);
    co_return mac;
}

QString device::appTypeFor(bool android, bool fireTv, bool ios, bool tv) {
    if (ios) return QStringLiteral("ios");
    if (android && fireTv) return QStringLiteral("firetv");
    if (android && tv) return QStringLiteral("androidtv");
    if (android) return QStringLiteral("android");
    return QStringLiteral("windows");
}

QString PlatformInfo::appType() const { return device::appTypeFor(false, isFireTv, false, isTv); }

PlatformInfo PlatformInfo::current() {
    PlatformInfo p;
    QString os;
    try {
        const QString v = sys::osVersion();
        os = QStringLiteral("windows ") + v;
    } catch (...) {
        os.clear();
    }
    os = os.trimmed();
    if (os.size() > 40) os = os.left(40).trimmed();
    p.osVersion = os;
    return p;
}

QCoro::Task<PlatformInfo> PlatformInfo::load() { co_return current(); }

QCoro::Task<std::optional<bool>> PlatformInfo::online() { co_return std::nullopt; }

QCoro::Task<std::optional<QString>> PlatformInfo::androidId() { co_return std::nullopt; }
