#include "platform/ui/key.h"

#include <QHash>
#include <functional>

namespace ui {

std::size_t Key::hash() const {
    struct Visitor {
        std::size_t operator()(std::monostate) const { return 0; }
        std::size_t operator()(qint64 n) const { return std::hash<qint64>()(n) * 31 + 1; }
        std::size_t operator()(const QString& s) const { return qHash(s) * 31 + 2; }
        std::size_t operator()(const std::shared_ptr<detail::GlobalKeyData>& g) const {
            return std::hash<const void*>()(g.get());
        }
    };
    return std::visit(Visitor{}, _value);
}

QString Key::describe() const {
    if (auto* n = std::get_if<qint64>(&_value)) return QStringLiteral("[%1]").arg(*n);
    if (auto* s = std::get_if<QString>(&_value)) return QStringLiteral("['%1']").arg(*s);
    if (isGlobal()) return QStringLiteral("[global]");
    return {};
}

const std::shared_ptr<detail::GlobalKeyData>& Key::global() const {
    static const std::shared_ptr<detail::GlobalKeyData> none;
    if (auto* g = std::get_if<std::shared_ptr<detail::GlobalKeyData>>(&_value)) return *g;
    return none;
}

}  // namespace ui
