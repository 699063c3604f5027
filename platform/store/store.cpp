#include "platform/store/store.h"

#include "platform/fs/fs.h"

#include <QFileInfo>
#include <QUrl>
#include <sqlite3.h>

// One table of typed values: type 't' text, 'i' integer, 'b' boolean. Every statement is
// prepared once with bound parameters; each write runs in SQLite's own implicit
// transaction, so it is committed (and in the WAL) before set() returns.

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS prefs ("
    " key TEXT PRIMARY KEY NOT NULL,"
    " type TEXT NOT NULL,"
    " value NOT NULL"
    ") WITHOUT ROWID";

enum Stmt { stGet, stSet, stRemove, stClearAll, stClearPrefix, stKeys, stCount };

constexpr const char* kSql[stCount] = {
    "SELECT type, value FROM prefs WHERE key = ?1",
    "INSERT INTO prefs (key, type, value) VALUES (?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
    "DELETE FROM prefs WHERE key = ?1",
    "DELETE FROM prefs",
    // substr keeps the prefix literal: LIKE/GLOB would read % _ * ? in it as patterns
    "DELETE FROM prefs WHERE substr(key, 1, length(?1)) = ?1",
    "SELECT key FROM prefs ORDER BY key",
};

// Resets a statement and clears its bindings when the scope ends.
struct Reset {
    sqlite3_stmt* s;
    ~Reset() {
        if (s) {
            sqlite3_reset(s);
            sqlite3_clear_bindings(s);
        }
    }
};

bool bindText(sqlite3_stmt* s, int index, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return sqlite3_bind_text(s, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) == SQLITE_OK;
}

QString columnText(sqlite3_stmt* s, int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, col));
    return QString::fromUtf8(p, sqlite3_column_bytes(s, col));
}

}  // namespace

struct Store::Impl {
    QString path;
    sqlite3* db = nullptr;
    sqlite3_stmt* stmts[stCount] = {};
    mutable QString lastError;
    mutable int lastCode = SQLITE_OK;  // the primary result code of the last failure

    ~Impl() { close(); }

    void close() {
        for (auto*& s : stmts) {
            sqlite3_finalize(s);
            s = nullptr;
        }
        if (db) sqlite3_close(db);
        db = nullptr;
    }

    void fail(const QString& what) const {
        lastError = db ? what + QStringLiteral(": ") + QString::fromUtf8(sqlite3_errmsg(db)) : what;
        lastCode = db ? sqlite3_errcode(db) & 0xff : SQLITE_CANTOPEN;
    }

    bool exec(const char* sql) {
        char* err = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
            lastError = QString::fromUtf8(err ? err : "SQLite error");
            lastCode = sqlite3_errcode(db) & 0xff;
            sqlite3_free(err);
            return false;
        }
        return true;
    }

    // How the file is opened. Each later way gives up something for a disk the one before
    // cannot work with, so that the stored values are still read.
    enum class Way {
        shared,   // WAL with its shared-memory index beside the file: other processes read along
        alone,    // the index in this connection's memory, the file held alone: needs no room
                  // for the index file (a full disk)
        frozen,   // read-only, the file alone, no locks (a read-only disk that holds no index)
    };

    bool open() {
        if (path.isEmpty()) {
            lastError = QStringLiteral("no store path");
            return false;
        }
        const QString dir = QFileInfo(path).absolutePath();
        if (!fs::makeDirs(dir)) {
            lastError = QStringLiteral("cannot create the folder ") + dir;
            return false;
        }
        // The store holds the device key and the PIN hash: the user's alone. SQLite gives the
        // journal files it creates the file's own mode; those of an earlier version are 0644.
        fs::makePrivate(path, true);
        fs::makePrivate(path + QStringLiteral("-wal"));
        fs::makePrivate(path + QStringLiteral("-shm"));
        if (openAs(Way::shared)) return true;
        // Only a disk that refuses room or writes calls for the other ways: a file held by
        // another process is not read past its locks.
        const int code = lastCode;
        if (code != SQLITE_FULL && code != SQLITE_IOERR && code != SQLITE_CANTOPEN && code != SQLITE_READONLY) return false;
        const QString first = lastError;
        if (openAs(Way::alone) || openAs(Way::frozen)) return true;
        lastError = first;
        return false;
    }

    bool openAs(Way way) {
        close();
        QByteArray name = path.toUtf8();
        int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
        if (way == Way::frozen) {
            name = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
            flags = SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
        }
        if (sqlite3_open_v2(name.constData(), &db, flags, nullptr) != SQLITE_OK) {
            fail(QStringLiteral("cannot open ") + path);
            close();
            return false;
        }
        sqlite3_extended_result_codes(db, 1);
        // Another connection on the same file (a second process) briefly holding the write
        // lock makes a write wait a little before it fails.
        sqlite3_busy_timeout(db, 500);
        // journal_mode answers with a row; exec ignores it. A file that is not a database
        // fails here.
        const bool ready = way == Way::frozen ||
                           ((way == Way::shared || exec("PRAGMA locking_mode=EXCLUSIVE")) && exec("PRAGMA journal_mode=WAL") &&
                            exec("PRAGMA synchronous=FULL") && exec(kSchema));
        if (!ready) {
            close();
            return false;
        }
        // Preparing reads the schema: a file that cannot be read fails here.
        for (int i = 0; i < stCount; ++i) {
            if (sqlite3_prepare_v3(db, kSql[i], -1, SQLITE_PREPARE_PERSISTENT, &stmts[i], nullptr) != SQLITE_OK) {
                fail(QStringLiteral("cannot prepare"));
                close();
                return false;
            }
        }
        return true;
    }

    // Runs a write statement whose parameters are bound.
    bool step(sqlite3_stmt* s, const QString& what) {
        const int rc = sqlite3_step(s);
        if (rc != SQLITE_DONE) {
            fail(what);
            return false;
        }
        return true;
    }

    bool notOpen() const {
        lastError = QStringLiteral("the store is not open");
        return false;
    }
};

Store::Store(const QString& path) : _impl(std::make_unique<Impl>()) {
    _impl->path = path;
    _impl->open();
}

Store::~Store() = default;

QString Store::defaultPath() {
    const QString dir = fs::appSupportDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/prefs.sqlite");
}

bool Store::isOpen() const { return _impl->db != nullptr; }
QString Store::path() const { return _impl->path; }
QString Store::lastError() const { return _impl->lastError; }

std::optional<Store::Value> Store::get(const QString& key) const {
    if (!isOpen()) {
        _impl->notOpen();
        return std::nullopt;
    }
    sqlite3_stmt* s = _impl->stmts[stGet];
    Reset reset{s};
    if (!bindText(s, 1, key)) {
        _impl->fail(QStringLiteral("cannot bind"));
        return std::nullopt;
    }
    const int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW) {
        if (rc != SQLITE_DONE) _impl->fail(QStringLiteral("cannot read ") + key);
        return std::nullopt;
    }
    const QString type = columnText(s, 0);
    if (type == QLatin1String("t")) return Value(columnText(s, 1));
    if (type == QLatin1String("i")) return Value(qint64(sqlite3_column_int64(s, 1)));
    if (type == QLatin1String("b")) return Value(sqlite3_column_int64(s, 1) != 0);
    return std::nullopt;  // a row of an unknown type reads as missing
}

std::optional<QString> Store::getText(const QString& key) const {
    const auto v = get(key);
    if (v && std::holds_alternative<QString>(*v)) return std::get<QString>(*v);
    return std::nullopt;
}

std::optional<qint64> Store::getInt(const QString& key) const {
    const auto v = get(key);
    if (v && std::holds_alternative<qint64>(*v)) return std::get<qint64>(*v);
    return std::nullopt;
}

std::optional<bool> Store::getBool(const QString& key) const {
    const auto v = get(key);
    if (v && std::holds_alternative<bool>(*v)) return std::get<bool>(*v);
    return std::nullopt;
}

bool Store::contains(const QString& key) const { return get(key).has_value(); }

QStringList Store::keys() const {
    QStringList out;
    if (!isOpen()) {
        _impl->notOpen();
        return out;
    }
    sqlite3_stmt* s = _impl->stmts[stKeys];
    Reset reset{s};
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) out.append(columnText(s, 0));
    if (rc != SQLITE_DONE) _impl->fail(QStringLiteral("cannot list keys"));
    return out;
}

bool Store::set(const QString& key, const Value& value) {
    if (!isOpen()) return _impl->notOpen();
    sqlite3_stmt* s = _impl->stmts[stSet];
    Reset reset{s};
    bool bound = bindText(s, 1, key);
    if (const auto* text = std::get_if<QString>(&value)) {
        bound = bound && sqlite3_bind_text(s, 2, "t", 1, SQLITE_STATIC) == SQLITE_OK && bindText(s, 3, *text);
    } else if (const auto* number = std::get_if<qint64>(&value)) {
        bound = bound && sqlite3_bind_text(s, 2, "i", 1, SQLITE_STATIC) == SQLITE_OK &&
                sqlite3_bind_int64(s, 3, *number) == SQLITE_OK;
    } else {
        bound = bound && sqlite3_bind_text(s, 2, "b", 1, SQLITE_STATIC) == SQLITE_OK &&
                sqlite3_bind_int64(s, 3, std::get<bool>(value) ? 1 : 0) == SQLITE_OK;
    }
    if (!bound) {
        _impl->fail(QStringLiteral("cannot bind"));
        return false;
    }
    return _impl->step(s, QStringLiteral("cannot write ") + key);
}

bool Store::remove(const QString& key) {
    if (!isOpen()) return _impl->notOpen();
    sqlite3_stmt* s = _impl->stmts[stRemove];
    Reset reset{s};
    if (!bindText(s, 1, key)) {
        _impl->fail(QStringLiteral("cannot bind"));
        return false;
    }
    return _impl->step(s, QStringLiteral("cannot remove ") + key);
}

bool Store::checkpoint() {
    if (!isOpen()) return _impl->notOpen();
    return _impl->exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

bool Store::clear(const QString& prefix) {
    if (!isOpen()) return _impl->notOpen();
    if (prefix.isEmpty()) {
        sqlite3_stmt* s = _impl->stmts[stClearAll];
        Reset reset{s};
        return _impl->step(s, QStringLiteral("cannot clear"));
    }
    sqlite3_stmt* s = _impl->stmts[stClearPrefix];
    Reset reset{s};
    if (!bindText(s, 1, prefix)) {
        _impl->fail(QStringLiteral("cannot bind"));
        return false;
    }
    return _impl->step(s, QStringLiteral("cannot clear ") + prefix);
}
