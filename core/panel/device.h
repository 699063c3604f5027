#pragma once
// The device's identity (its MAC-style identifier) and the facts of the platform it runs on.
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

class Store;

class DeviceIdentity {
public:
    // The stored MAC when it is well formed, else one derived from the platform's device id
    // or from a stored (or new) random UUID; stored under "device_mac".
    static QCoro::Task<QString> loadMac(Store& store);
    // Six lower-case hex pairs joined by ":" from the MD5 of the key, as a locally
    // administered unicast address.
    static QString macFromKey(const QString& key);
    // The MAC as shown on screen (upper case).
    static QString display(const QString& mac);
    // Whether a text is a MAC in the stored form.
    static bool isStoredForm(const QString& mac);
};

struct PlatformInfo {
    bool isTv = false;
    bool isFireTv = false;
    QString model;
    QString osVersion;  // at most 40 characters, trimmed
    QString abi;

    QString appType() const;

    static QCoro::Task<PlatformInfo> load();
    // Connectivity probe: true, false or unknown (always unknown here).
    static QCoro::Task<std::optional<bool>> online();
    // The platform's own device identifier (none here).
    static QCoro::Task<std::optional<QString>> androidId();
    // The facts without awaiting (load gives the same).
    static PlatformInfo current();
};

namespace device {
// The app type by the first rule that holds: "ios", "firetv", "androidtv", "android", else "windows".
QString appTypeFor(bool android, bool fireTv, bool ios, bool tv);
}  // namespace device
