#include "platform/fs/fs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace fs {

namespace {

constexpr mode_t kFolderMode = 0700;
constexpr mode_t kFileMode = 0600;

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// Creates a folder and its missing parents, each kFolderMode; folders that exist keep theirs.
bool makeDirsAt(const QByteArray& path) {
    struct stat st {};
    if (::stat(path.constData(), &st) == 0) return S_ISDIR(st.st_mode);
    if (errno != ENOENT) return false;
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0 && !makeDirsAt(path.left(slash))) return false;
    if (::mkdir(path.constData(), kFolderMode) == 0) return true;
    return errno == EEXIST && ::stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

QString appSupportDir() {
    QString dir = qEnvironmentVariable("KORVANE_DATA_DIR");
    if (dir.isEmpty()) {
        // Not AppDataLocation: it depends on the application name, which tests do not set.
        const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        if (base.isEmpty()) return QString();
        dir = base + QStringLiteral("/korvane");
    }
    if (!makeDirs(dir)) return QString();
    dir = QDir(dir).absolutePath();
    // Earlier versions made it 0755, which let every user of the machine read the device key
    // and the history. A read-only disk keeps the old mode: nothing is written there anyway.
    const QByteArray name = QFile::encodeName(dir);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && (st.st_mode & 07777) != kFolderMode) ::chmod(name.constData(), kFolderMode);
    return dir;
}

bool writeFile(const QString& path, std::initializer_list<QByteArrayView> pieces, QString* error) {
    const QByteArray name = QFile::encodeName(path);
    auto fail = [&](int e) {
        if (error) *error = errnoText(e);
        ::unlink(name.constData());
        return false;
    };
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) return fail(errno);
    // A file that was there keeps its mode through O_TRUNC.
    if (::fchmod(fd, kFileMode) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    for (const QByteArrayView piece : pieces) {
        const char* p = piece.data();
        qsizetype left = piece.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
            if (n < 0) {
                if (errno == EINTR) continue;
                const int e = errno;
                ::close(fd);
                return fail(e);
            }
            p += n;
            left -= n;
        }
    }
    // Some file systems report a full disk only here.
    if (::fsync(fd) != 0) {
        const int e = errno;
        ::close(fd);
        return fail(e);
    }
    if (::close(fd) != 0) return fail(errno);
    return true;
}

bool replace(const QString& from, const QString& to, QString* error) {
    // QFile::rename refuses to replace an existing file; std::filesystem::rename replaces it
    // in one step.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(QFile::encodeName(from).toStdString()),
                            std::filesystem::path(QFile::encodeName(to).toStdString()), ec);
    if (!ec) return true;
    if (error) *error = QString::fromStdString(ec.message());
    return false;
}

bool syncDir(const QString& dir) {
    const int fd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool makePrivate(const QString& path, bool create) {
    const QByteArray name = QFile::encodeName(path);
    if (create) {
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode);
        if (fd >= 0) ::close(fd);
    }
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return (st.st_mode & 07777) == kFileMode || ::chmod(name.constData(), kFileMode) == 0;
}

bool writeAtomic(const QString& path, const QByteArray& bytes, QString* error) {
    const QFileInfo info(path);
    if (!makeDirs(info.absolutePath())) {
        if (error) *error = QStringLiteral("cannot create folder");
        return false;
    }
    const QString tmp = info.absoluteFilePath() + QStringLiteral(".tmp-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!writeFile(tmp, {bytes}, error)) return false;
    if (!replace(tmp, info.absoluteFilePath(), error)) {
        QFile::remove(tmp);
        return false;
    }
    syncDir(info.absolutePath());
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

bool makeDirs(const QString& dir) {
    if (dir.isEmpty()) return false;
    return makeDirsAt(QFile::encodeName(QDir::cleanPath(QDir(dir).absolutePath())));
}

}  // namespace fs
