#pragma once
// Files: the per-user application-support folder, atomic writes and the plain operations.
// What the program writes is the user's alone: the folders it makes are 0700, the files 0600.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <optional>

namespace fs {

// The per-user application-support folder (XDG data home on Linux, created when missing);
// empty when it cannot be found. KORVANE_DATA_DIR overrides it (tests, portable runs). The
// folder is kept 0700, also when an earlier version made it readable by others.
QString appSupportDir();

// Writes bytes under a temporary name unique to this writer, flushes, and renames it over
// path, replacing the old file. On failure the old file stays and the temporary is removed.
// Missing parent folders are created.
bool writeAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// Writes the pieces, one after the other, to a new file at path (0600, replacing any file
// there) and syncs it to the disk. On any failure (no room, a read-only disk) the file is
// removed, so a failed write leaves nothing behind that fills the disk.
bool writeFile(const QString& path, std::initializer_list<QByteArrayView> pieces, QString* error = nullptr);

// Renames from over to, replacing an existing file in one step: a reader sees the old file or
// the new one, never neither.
bool replace(const QString& from, const QString& to, QString* error = nullptr);

// Syncs a folder's entries (its renames and new names) to the disk, so that they survive a
// power loss and not only the program's end.
bool syncDir(const QString& dir);

// Makes a file readable and writable by its owner alone (0600); with create, a missing file
// is first created empty. False when there is no such file (a folder is none) or it cannot be
// changed.
bool makePrivate(const QString& path, bool create = false);

// The whole file, or none when it cannot be read.
std::optional<QByteArray> readAll(const QString& path);

// File names (not paths) in a folder, sorted; empty when the folder is missing.
QStringList list(const QString& dir);

// Removes a file or a whole folder; true when nothing is left at path.
bool remove(const QString& path);

bool exists(const QString& path);
// Creates a folder with its missing parents, each 0700; true when the folder exists.
bool makeDirs(const QString& dir);

}  // namespace fs
