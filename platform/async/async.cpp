#include "platform/async/async.h"

#include <cstdio>
#include <typeinfo>

namespace async {
namespace {
ErrorHandler& handler() {
    static ErrorHandler h;
    return h;
}
}  // namespace

void setErrorHandler(ErrorHandler h) { handler() = std::move(h); }

void reportError(const QString& text, const QString& where) {
    if (handler()) {
        handler()(text, where);
        return;
    }
    std::fprintf(stderr, "uncaught error in %s: %s\n", qPrintable(where), qPrintable(text));
}

QString describeCurrentException() {
    try {
        throw;
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (const QString& s) {
        return s;
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}

}  // namespace async
