// The device MAC: derivation, storing and re-deriving; the platform facts.
#include "core/panel/device.h"
#include "platform/store/store.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::await;

namespace {
// The derivation written out independently: MD5, six bytes, locally administered unicast.
QString expectedMac(const QString& key) {
    QByteArray d = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).left(6);
    d[0] = char((uchar(d[0]) & 0xFC) | 0x02);
    QStringList parts;
    for (char c : d) parts << QStringLiteral("%1").arg(uint(uchar(c)), 2, 16, QLatin1Char('0'));
    return parts.join(':');
}
}  // namespace

TEST(DeviceIdentity, MacFromKey) {
    for (const QString& key : {QStringLiteral("aid-abc"), QStringLiteral("3f2b8c1e-0000-4000-8000-000000000000"),
                               QStringLiteral("ação"), QString()}) {
        const QString mac = DeviceIdentity::macFromKey(key);
        EXPECT_EQ(mac, expectedMac(key));
        EXPECT_TRUE(DeviceIdentity::isStoredForm(mac)) << mac.toStdString();
        const uint first = mac.left(2).toUInt(nullptr, 16);
        EXPECT_EQ(first & 0x03u, 0x02u);  // locally administered, unicast
    }
    EXPECT_EQ(DeviceIdentity::display("0a:bc:de:f0:12:34"), "0A:BC:DE:F0:12:34");
}

TEST(DeviceIdentity, LoadsStoresAndRederives) {
    QTemporaryDir dir;
    Store store(dir.filePath("p.sqlite"));
    ASSERT_TRUE(store.isOpen());

    const QString mac = await(DeviceIdentity::loadMac(store));
    const auto uuid = store.getText("device_uuid");
    ASSERT_TRUE(uuid);
    EXPECT_EQ(uuid->size(), 36);
    EXPECT_EQ(mac, expectedMac(*uuid));
    EXPECT_EQ(store.getText("device_mac"), mac);
    EXPECT_EQ(await(DeviceIdentity::loadMac(store)), mac);  // read back as stored

    // A stored MAC in upper case is not accepted: derived again from the same UUID.
    store.setText("device_mac", mac.toUpper());
    EXPECT_EQ(await(DeviceIdentity::loadMac(store)), mac);
    EXPECT_EQ(store.getText("device_mac"), mac);
    store.setText("device_mac", "garbage");
    EXPECT_EQ(await(DeviceIdentity::loadMac(store)), mac);
    EXPECT_EQ(store.getText("device_uuid"), uuid);  // written once

    // A well-formed stored MAC wins over everything.
    store.setText("device_mac", "02:00:00:00:00:01");
    EXPECT_EQ(await(DeviceIdentity::loadMac(store)), "02:00:00:00:00:01");
}

TEST(PlatformInfo, FactsOfThisPlatform) {
    const PlatformInfo p = await(PlatformInfo::load());
    EXPECT_FALSE(p.isTv);
    EXPECT_FALSE(p.isFireTv);
    EXPECT_EQ(p.model, "");
    EXPECT_EQ(p.abi, "");
    EXPECT_EQ(p.appType(), "windows");
    EXPECT_LE(p.osVersion.size(), 40);
    EXPECT_EQ(p.osVersion, p.osVersion.trimmed());
    EXPECT_TRUE(p.osVersion.startsWith("windows"));
    EXPECT_FALSE(await(PlatformInfo::online()));
    EXPECT_FALSE(await(PlatformInfo::androidId()));
}

TEST(PlatformInfo, AppTypeRules) {
    struct Case {
        bool android, fireTv, ios, tv;
        const char* type;
    };
    const std::vector<Case> cases = {
        {false, false, true, true, "ios"},      {true, true, false, true, "firetv"},
        {true, false, false, true, "androidtv"}, {true, false, false, false, "android"},
        {false, true, false, true, "windows"},  {false, false, false, false, "windows"},
    };
    for (const auto& c : cases) EXPECT_EQ(device::appTypeFor(c.android, c.fireTv, c.ios, c.tv), c.type);
}
