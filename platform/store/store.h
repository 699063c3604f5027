#pragma once
// The key-value preference store on SQLite: texts, integers and booleans in one table,
// prepared statements only, WAL journal, every write committed before it returns.
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

class Store {
public:
    using Value = std::variant<QString, qint64, bool>;

    // Opens (creating when missing, 0600) the store file. On a disk that is full or read-only
    // the stored values are still read while the writes fail. A store that cannot be opened
    // reports isOpen() false; reads then give none and writes fail.
    explicit Store(const QString& path);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // The default file: the application-support folder plus "/prefs.sqlite".
    static QString defaultPath();

    bool isOpen() const;
    QString path() const;
    // The last failure's text.
    QString lastError() const;

    std::optional<Value> get(const QString& key) const;
    // Typed reads; none when the key is missing or holds another type.
    std::optional<QString> getText(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<bool> getBool(const QString& key) const;
    bool contains(const QString& key) const;
    QStringList keys() const;

    // Each write is committed before it returns; false (and lastError) when it failed.
    bool set(const QString& key, const Value& value);
    bool setText(const QString& key, const QString& value) { return set(key, Value(value)); }
    bool setInt(const QString& key, qint64 value) { return set(key, Value(value)); }
    bool setBool(const QString& key, bool value) { return set(key, Value(value)); }
    bool remove(const QString& key);
    // Removes every key (optionally only those with a prefix).
    bool clear(const QString& prefix = QString());
    // Moves the committed writes from the journal into the store file (at exit, so that the
    // file alone holds everything). False when the store is not open or busy.
    bool checkpoint();

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};
