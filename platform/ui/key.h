#pragma once
// Keys decide which element a view updates when a parent rebuilds: an unkeyed view matches
// the element of the same type at its place; a value key matches the element whose view had
// an equal key (so a card keeps its state when it moves in a list, and a changed key
// replaces the subtree); a global key is unique in the whole tree and reaches its element
// and state from anywhere.
#include <QString>
#include <memory>
#include <new>

namespace ui {

class Element;
class StateBase;

namespace detail {
struct GlobalKeyData {
    Element* element = nullptr;  // the mounted element that carries the key
};
}  // namespace detail

class Key {
public:
    Key() : _number(0) {}
    Key(const char* text) : Key(QString::fromUtf8(text)) {}
    Key(const QString& text) : _kind(Kind::text) { new (&_text) QString(text); }
    Key(qint64 number) : _kind(Kind::number), _number(number) {}
    Key(int number) : Key(qint64(number)) {}
    // Most views carry no key: a null key copies, moves and drops without any work.
    Key(const Key& o) : _kind(o._kind) {
        if (_kind != Kind::none) copyFrom(o);
    }
    Key(Key&& o) noexcept : _kind(o._kind) {
        if (_kind != Kind::none) moveFrom(std::move(o));
    }
    Key& operator=(const Key& o) {
        if (this != &o) {
            reset();
            _kind = o._kind;
            if (_kind != Kind::none) copyFrom(o);
        }
        return *this;
    }
    Key& operator=(Key&& o) noexcept {
        if (this != &o) {
            reset();
            _kind = o._kind;
            if (_kind != Kind::none) moveFrom(std::move(o));
        }
        return *this;
    }
    ~Key() {
        if (_kind != Kind::none) reset();
    }

    bool isNull() const { return _kind == Kind::none; }
    bool isGlobal() const { return _kind == Kind::global; }
    bool operator==(const Key& other) const;
    std::size_t hash() const;
    QString describe() const;

    const std::shared_ptr<detail::GlobalKeyData>& global() const;

private:
    friend class GlobalKey;
    explicit Key(std::shared_ptr<detail::GlobalKeyData> g) : _kind(Kind::global) {
        new (&_global) std::shared_ptr<detail::GlobalKeyData>(std::move(g));
    }
    void copyFrom(const Key& o);
    void moveFrom(Key&& o) noexcept;
    void reset() noexcept;
    enum class Kind : quint8 { none, number, text, global };
    Kind _kind = Kind::none;
    union {
        qint64 _number;
        QString _text;
        std::shared_ptr<detail::GlobalKeyData> _global;
    };
};

struct KeyHash {
    std::size_t operator()(const Key& k) const { return k.hash(); }
};

// A key unique in the tree; copies are the same key.
class GlobalKey {
public:
    GlobalKey() : _data(std::make_shared<detail::GlobalKeyData>()) {}
    operator Key() const { return Key(_data); }
    Key key() const { return Key(_data); }

    Element* currentElement() const { return _data->element; }
    // The state of the stateful element that carries the key, as S; nullptr otherwise.
    template <typename S>
    S* currentState() const;

private:
    std::shared_ptr<detail::GlobalKeyData> _data;
};

}  // namespace ui
