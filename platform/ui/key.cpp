#include "platform/ui/key.h"

#include <QHash>
#include <functional>

namespace ui {

void Key::copyFrom(const Key& o) {
    switch (o._kind) {
    case Kind::none: break;
    case Kind::number: _number = o._number; break;
    case Kind::text: new (&_text) QString(o._text); break;
    case Kind::global: new (&_global) std::shared_ptr<detail::GlobalKeyData>(o._global); break;
    }
}

void Key::moveFrom(Key&& o) noexcept {
    switch (o._kind) {
    case Kind::none: break;
    case Kind::number: _number = o._number; break;
    case Kind::text: new (&_text) QString(std::move(o._text)); break;
    case Kind::global: new (&_global) std::shared_ptr<detail::GlobalKeyData>(std::move(o._global)); break;
    }
}

void Key::reset() noexcept {
    switch (_kind) {
    case Kind::none:
    case Kind::number: break;
    case Kind::text: _text.~QString(); break;
    case Kind::global: _global.~shared_ptr(); break;
    }
    _kind = Kind::none;
    _number = 0;
}

bool Key::operator==(const Key& other) const {
    if (_kind != other._kind) return false;
    switch (_kind) {
    case Kind::none: return true;
    case Kind::number: return _number == other._number;
    case Kind::text: return _text == other._text;
    case Kind::global: return _global == other._global;
    }
    return false;
}

std::size_t Key::hash() const {
    switch (_kind) {
    case Kind::none: return 0;
    case Kind::number: return std::hash<qint64>()(_number) * 31 + 1;
    case Kind::text: return qHash(_text) * 31 + 2;
    case Kind::global: return std::hash<const void*>()(_global.get());
    }
    return 0;
}

QString Key::describe() const {
    switch (_kind) {
    case Kind::none: return {};
    case Kind::number: return QStringLiteral("[%1]").arg(_number);
    case Kind::text: return QStringLiteral("['%1']").arg(_text);
    case Kind::global: return QStringLiteral("[global]");
    }
    return {};
}

const std::shared_ptr<detail::GlobalKeyData>& Key::global() const {
    static const std::shared_ptr<detail::GlobalKeyData> none;
    return _kind == Kind::global ? _global : none;
}

}  // namespace ui
