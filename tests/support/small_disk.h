#pragma once
// A folder on a small file system of its own (a tmpfs), so that a test can make the disk
// under the program's data full or read-only for real: the file system refuses the writes,
// also those of root, who passes every permission check. Mounting needs the right to mount
// (root, as the tests run here); without it mounted() is false and why() says so.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testing_support {

class SmallDisk {
public:
    explicit SmallDisk(qint64 bytes = 4 << 20) : _bytes(bytes) {
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        _mounted = _dir.isValid() && ::mount("tmpfs", where().constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
        if (!_mounted) _why = QStringLiteral("no tmpfs could be mounted here: ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    ~SmallDisk() {
        if (_mounted) ::umount2(where().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return _mounted; }
    QString why() const { return _why; }
    QString path() const { return _dir.path(); }
    QString filePath(const QString& name) const { return _dir.filePath(name); }

    // Takes every byte that is left with a file of its own (outside the data's folders).
    void fill() {
        const int fd = ::open(QFile::encodeName(filePath(kFiller)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        static const QByteArray block(64 * 1024, 'x');
        for (qsizetype size = block.size(); size > 0; size /= 2)
            while (::write(fd, block.constData(), static_cast<size_t>(size)) > 0) {
            }
        ::close(fd);
    }
    // Gives the filler's room back.
    void unfill() { QFile::remove(filePath(kFiller)); }
    // Remounts read-only or writable again.
    bool readOnly(bool on) {
        const QByteArray options = "size=" + QByteArray::number(_bytes) + ",mode=0700";
        const unsigned long flags = MS_REMOUNT | MS_NOSUID | MS_NODEV | (on ? MS_RDONLY : 0);
        return ::mount("tmpfs", where().constData(), "tmpfs", flags, options.constData()) == 0;
    }

    // Every file below a folder whose name ends in ".tmp" or holds ".tmp-", as "sub/name".
    static QStringList temporaries(const QString& root) {
        QStringList out;
        const QDir dir(root);
        for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (info.isDir()) {
                for (const QString& below : temporaries(info.filePath())) out << info.fileName() + QLatin1Char('/') + below;
            } else if (info.fileName().endsWith(QLatin1String(".tmp")) || info.fileName().contains(QLatin1String(".tmp-"))) {
                out << info.fileName();
            }
        }
        return out;
    }

    static constexpr const char* kFiller = "filler";

private:
    QByteArray where() const { return QFile::encodeName(_dir.path()); }

    QTemporaryDir _dir;
    qint64 _bytes;
    bool _mounted = false;
    QString _why;
};

}  // namespace testing_support
