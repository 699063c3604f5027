#pragma once
// Keys decide which element a view updates when a parent rebuilds: an unkeyed view matches
// the element of the same type at its place; a value key matches the element whose view had
// an equal key (so a card keeps its state when it moves in a list, and a changed key
// replaces the subtree); a global key is unique in the whole tree and reaches its element
// and state from anywhere.
#include <QString>
#include <memory>
#include <variant>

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
    Key() = default;
    Key(const char* text) : _value(QString::fromUtf8(text)) {}
    Key(const QString& text) : _value(text) {}
    Key(qint64 number) : _value(number) {}
    Key(int number) : _value(qint64(number)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(_value); }
    bool isGlobal() const { return std::holds_alternative<std::shared_ptr<detail::GlobalKeyData>>(_value); }
    bool operator==(const Key& other) const { return _value == other._value; }
    std::size_t hash() const;
    QString describe() const;

    const std::shared_ptr<detail::GlobalKeyData>& global() const;

private:
    friend class GlobalKey;
    explicit Key(std::shared_ptr<detail::GlobalKeyData> g) : _value(std::move(g)) {}
    std::variant<std::monostate, qint64, QString, std::shared_ptr<detail::GlobalKeyData>> _value;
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
