/*
 * Keeps process-wide tables of call handlers, one for the host's side and one for the
 * application's, and a third of view factories, each keyed by name. invokeMethod() looks in the
 * host table and callApplication() in the application table. Both hand a copy of what they find to
 * dispatch(), which checks the arguments, runs the handler and checks its answer. create() does
 * its own lookup and check, and runs synchronously.
 */
#include "ui/player/android_channel.h"

#include <QByteArray>
#include <QVariantList>
#include <map>

namespace android_channel {
namespace {

std::map<QString, Handler>& hostHandlers() {
    static std::map<QString, Handler> handlers;
    return handlers;
}

std::map<QString, Handler>& appHandlers() {
    static std::map<QString, Handler> handlers;
    return handlers;
}

std::map<QString, platform_views::Factory>& factories() {
    static std::map<QString, platform_views::Factory> f;
    return f;
}

// Everything is taken by value, so the coroutine owns its handler, and removing or replacing the
// registration during the await does not disturb a running call. The throws happen inside the
// coroutine and reach the caller when it awaits the task.
QCoro::Task<QVariant> dispatch(Handler handler, QString channel, QString method, QVariant arguments) {
    if (!isStandardValue(arguments))
        throw ChannelError(QStringLiteral("bad_argument"),
                           QStringLiteral("%1 on %2: a value the codec does not carry").arg(method, channel));
    // Comes after the argument check, so a bad argument is reported as such even on a channel
    // without a handler.
    if (!handler) throw MissingHandlerError(channel, method);
    QVariant answer = co_await handler(method, arguments);
    if (!isStandardValue(answer))
        throw ChannelError(QStringLiteral("bad_answer"),
                           QStringLiteral("%1 on %2: an answer the codec does not carry").arg(method, channel));
    co_return answer;
}

}  // namespace

bool isStandardValue(const QVariant& value) {
    // A variant without a value and one holding a null pointer both count as the codec's null.
    if (!value.isValid() || value.isNull()) return true;
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return true;
    case QMetaType::QStringList:
        return true;
    case QMetaType::QVariantList:
        for (const QVariant& v : value.toList())
            if (!isStandardValue(v)) return false;
        return true;
    case QMetaType::QVariantMap: {
        const QVariantMap m = value.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            if (!isStandardValue(it.value())) return false;
        return true;
    }
    // Unsigned and single-precision numbers end here too, so callers convert them to Int, LongLong
    // or Double first.
    default:
        return false;
    }
}

// Not a coroutine itself: the lookup happens at the call and the name is copied, so the channel
// object may go before the answer comes.
QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) const {
    auto it = hostHandlers().find(_name);
    Handler handler = it == hostHandlers().end() ? Handler() : it->second;
    return dispatch(std::move(handler), _name, std::move(method), std::move(arguments));
}

void MethodChannel::setMethodCallHandler(Handler handler) const {
    if (handler) appHandlers()[_name] = std::move(handler);
    else appHandlers().erase(_name);
}

void MethodChannel::setHostHandler(const QString& channel, Handler handler) {
    if (handler) hostHandlers()[channel] = std::move(handler);
    else hostHandlers().erase(channel);
}

QCoro::Task<QVariant> MethodChannel::callApplication(QString channel, QString method, QVariant arguments) {
    auto it = appHandlers().find(channel);
    Handler handler = it == appHandlers().end() ? Handler() : it->second;
    return dispatch(std::move(handler), std::move(channel), std::move(method), std::move(arguments));
}

namespace platform_views {

void setFactory(const QString& viewType, Factory factory) {
    if (factory) factories()[viewType] = std::move(factory);
    else factories().erase(viewType);
}

// Throws directly to the caller. Unlike in dispatch(), a missing factory is reported before bad
// parameters.
int create(const QString& viewType, const QVariantMap& params) {
    auto it = factories().find(viewType);
    if (it == factories().end()) throw MissingHandlerError(viewType, QStringLiteral("create"));
    if (!isStandardValue(params))
        throw ChannelError(QStringLiteral("bad_argument"), viewType + QStringLiteral(": creation parameters"));
    return it->second(params);
}

}  // namespace platform_views

}  // namespace android_channel
