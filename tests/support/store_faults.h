#pragma once
// Makes writes of one preference key fail inside SQLite, the way a full disk would: triggers
// on the store's table abort every insert, update and delete of that key. The store stays open
// and every other key is written as usual.
#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace testing_support {

inline void failStoreWritesOf(const QString& storePath, const QString& key) {
    static int triggers = 0;
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(storePath.toUtf8().constData(), &db), SQLITE_OK);
    const QString sql = QStringLiteral(
                            "CREATE TRIGGER fail_ins_%2 BEFORE INSERT ON prefs WHEN NEW.key = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                            "CREATE TRIGGER fail_upd_%2 BEFORE UPDATE ON prefs WHEN NEW.key = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                            "CREATE TRIGGER fail_del_%2 BEFORE DELETE ON prefs WHEN OLD.key = '%1' "
                            "BEGIN SELECT RAISE(ABORT, 'disk full'); END;")
                            .arg(key)
                            .arg(++triggers);
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    const std::string message = err ? err : "";
    sqlite3_free(err);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << message;
}

}  // namespace testing_support
