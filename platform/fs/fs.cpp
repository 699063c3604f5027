#include "platform/fs/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <filesystem>
#include <system_error>

namespace fs {

QString appSupportDir() {
    QString dir = qEnvironmentVariable("KORVANE_DATA_DIR");
    if (dir.isEmpty()) {
        // Not AppDataLocation: it depends on the application name, which tests do not set.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty()) return QString();
        dir = base + QStringLiteral("/korvane");
    }
    if (!QDir().mkpath(dir)) return QString();
    return QDir(dir).absolutePath();
}

bool writeAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QFileInfo info(path);
    if (!QDir().mkpath(info.absolutePath())) return fail(QStringLiteral("cannot create folder"));
    const QString tmp = info.absoluteFilePath() + QStringLiteral(".tmp-") +
                        QUuid::createUuid().toString(QUuid::Id128);
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return fail(f.errorString());
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            const QString why = f.errorString();
            f.close();
            QFile::remove(tmp);
            return fail(why);
        }
        f.close();
    }
    // QFile::rename refuses to replace an existing file; std::filesystem::rename replaces it
    // in one step, so a reader sees the old or the new file, never neither.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmp.toStdString()),
                            std::filesystem::path(info.absoluteFilePath().toStdString()), ec);
    if (ec) {
        QFile::remove(tmp);
        return fail(QString::fromStdString(ec.message()));
    }
    return true;
}

std::optional<QByteArray> readAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    return bytes;
}

QStringList list(const QString& dir) {
    return QDir(dir).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

bool remove(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return true;
    if (info.isDir() && !info.isSymLink()) return QDir(path).removeRecursively();
    return QFile::remove(path);
}

bool exists(const QString& path) { return QFileInfo::exists(path); }

bool makeDirs(const QString& dir) { return QDir().mkpath(dir); }

}  // namespace fs
