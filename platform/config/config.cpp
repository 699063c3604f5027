#include "platform/config/config.h"

#include <QRegularExpression>

namespace config {

QString value(const char* envName, const QString& builtIn) {
    const QString v = qEnvironmentVariable(envName);
    return v.isEmpty() ? builtIn : v;
}

QStringList panelBases() {
    // Four panel hosts, each first over https and then over http, all under "/api".
    static const QString builtIn = QStringLiteral(
        "https://panel.korvane.app/api,http://panel.korvane.app/api,"
        "https://panel2.korvane.app/api,http://panel2.korvane.app/api,"
        "https://panel3.korvane.app/api,http://panel3.korvane.app/api,"
        "https://panel4.korvane.app/api,http://panel4.korvane.app/api");
    return value("KORVANE_PANEL_BASES", builtIn)
        .split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
}

bool panelBasesGiven() { return !qEnvironmentVariable("KORVANE_PANEL_BASES").isEmpty(); }

QString panelSite() { return value("KORVANE_PANEL_SITE", QStringLiteral("korvane.app")); }

QString cipherPhrase() {
    return value("KORVANE_CIPHER_PHRASE",
                 QStringLiteral("kv_cipher_7Qm2R9xT4bL8nW3zH6pY1sD5fG0jK2cV9aE4uI7oP3rB6tN8mX1qZ5wS0"));
}

QString signPhrase() {
    return value("KORVANE_SIGN_PHRASE",
                 QStringLiteral("kv_sign_3Hd8Ls1Qp6Zx9Vm4Nc7Bt2Rw5Ky0Gf3Ju8Ei1Ao6Ps9Dl4Fk7Gh2Jz5Xc0V"));
}

QString defaultParentalPin() { return value("KORVANE_DEFAULT_PIN", QStringLiteral("7315")); }

QString libmpvLibraryPath() { return qEnvironmentVariable("LIBMPV_LIBRARY_PATH"); }

QString programVersion() { return QStringLiteral("2.0.9"); }

}  // namespace config
