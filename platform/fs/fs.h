#pragma once
// Files: the per-user application-support folder, atomic writes and the plain operations.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace fs {

// The per-user application-support folder (XDG data home on Linux, created when missing);
// empty when it cannot be found. KORVANE_DATA_DIR overrides it (tests, portable runs).
QString appSupportDir();

// Writes bytes under a temporary name unique to this writer, flushes, and renames it over
// path, replacing the old file. On failure the old file stays and the temporary is removed.
// Missing parent folders are created.
bool writeAtomic(const QString& path, const QByteArray& bytes, QString* error = nullptr);

// The whole file, or none when it cannot be read.
std::optional<QByteArray> readAll(const QString& path);

// File names (not paths) in a folder, sorted; empty when the folder is missing.
QStringList list(const QString& dir);

// Removes a file or a whole folder; true when nothing is left at path.
bool remove(const QString& path);

bool exists(const QString& path);
bool makeDirs(const QString& dir);

}  // namespace fs
