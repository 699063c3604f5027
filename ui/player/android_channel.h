#pragma once
// Method channels to a native host (an Android host application), and its platform views.
// A call carries a method name and arguments made of the standard method codec's values
// (null, bool, integers, reals, text, bytes, lists and maps of these); the host's handler
// answers with such a value or fails. With no host handler registered for a channel (the
// desktop) every call fails with MissingHandlerError. Tests register a fake host handler.
// Everything runs on the UI thread.
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace android_channel {

// A failure answered by the host, or of the call itself.
class ChannelError : public std::runtime_error {
public:
    ChannelError(QString code, QString message)
        : std::runtime_error((code + QStringLiteral(": ") + message).toStdString()), code(std::move(code)),
          message(std::move(message)) {}
    QString code;
    QString message;
};

// No handler on the other side of the channel.
class MissingHandlerError : public ChannelError {
public:
    MissingHandlerError(const QString& channel, const QString& method)
        : ChannelError(QStringLiteral("no_handler"),
                       QStringLiteral("no handler for method %1 on channel %2").arg(method, channel)) {}
};

// A handler of calls: the method and its arguments -> the answer (or it throws).
using Handler = std::function<QCoro::Task<QVariant>(QString method, QVariant arguments)>;

// Whether a value is one the standard method codec carries.
bool isStandardValue(const QVariant& value);

class MethodChannel {
public:
    explicit MethodChannel(QString name) : _name(std::move(name)) {}
    const QString& name() const { return _name; }

    // Calls a method on the host. Fails with MissingHandlerError when the host has no handler,
    // with ChannelError("bad_argument") for a value the codec does not carry, and with
    // whatever the host's handler failed with.
    QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {}) const;

    // The application's handler of calls from the host (nullptr removes it).
    void setMethodCallHandler(Handler handler) const;

    // The host side: installs (nullptr removes) the host's handler of a channel.
    static void setHostHandler(const QString& channel, Handler handler);
    // The host side: calls the application's handler of a channel.
    static QCoro::Task<QVariant> callApplication(QString channel, QString method, QVariant arguments = {});

private:
    QString _name;
};

// Platform views: a native view of a registered type, made by the host with creation
// parameters; its id identifies it in later calls. With no factory for the type, creating
// one fails with MissingHandlerError.
namespace platform_views {
using Factory = std::function<int(const QVariantMap& params)>;
void setFactory(const QString& viewType, Factory factory);
int create(const QString& viewType, const QVariantMap& params);
}  // namespace platform_views

}  // namespace android_channel
