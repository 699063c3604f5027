#include "core/panel/app_log.h"

#include "platform/async/async.h"
#include "platform/clock/clock.h"
#include "platform/config/config.h"

#include <QCoreApplication>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <typeinfo>

namespace {

// ---- percent-encoding forms of a credential

std::optional<QString> strictPercentDecode(const QString& text, bool plusIsBlank) {
    QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in.at(i);
        if (c == '%') {
            if (i + 2 >= in.size()) return std::nullopt;
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return -1;
            };
            const int a = hex(in.at(i + 1));
            const int b = hex(in.at(i + 2));
            if (a < 0 || b < 0) return std::nullopt;
            out.append(static_cast<char>(a * 16 + b));
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    QString decoded = QString::fromUtf8(out);
    if (decoded.contains(QChar::ReplacementCharacter) && !text.contains(QChar::ReplacementCharacter)) return std::nullopt;
    return decoded;
}

QString encodeComponent(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, "!*'()")); }
QString encodeQueryComponent(const QString& s) {
    return QString::fromLatin1(QUrl::toPercentEncoding(s, "*", " ").replace("%20", "+").replace(' ', '+'));
}
QString encodeFull(const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s, "!#$&'()*+,/:;=?@")); }

// ---- the fixed scrubbing patterns

const QRegularExpression& urlPattern() {
    static const QRegularExpression re(QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s'\"]*"));
    return re;
}
const QRegularExpression& proxyPattern() {
    static const QRegularExpression re(QStringLiteral("/__px\\?[^\\s'\"]*"));
    return re;
}
const QRegularExpression& tokenPattern() {
    static const QRegularExpression re(QStringLiteral("(?<![A-Za-z0-9_])t=[A-Za-z0-9_\\-]+\\.[A-Za-z0-9_\\-]+"));
    return re;
}
const QRegularExpression& jsonCredPattern() {
    static const QRegularExpression re(QStringLiteral(
        "\"(?i:username|password)\"\\s*:\\s*(?:\"(?:\\\\.|[^\"\\\\])*\"?|[^\\s,}\\]]*)(?:\\s*,\\s*)?"));
    return re;
}
const QRegularExpression& mapCredPattern() {
    static const QRegularExpression re(QStringLiteral("\\b(username|password)\\s*:\\s*[^,}\\n]*(?:,\\s*)?"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}
const QRegularExpression& queryCredPattern() {
    static const QRegularExpression re(QStringLiteral("[?&;]?\\b(?i:username|password)=[^\\s&'\",;]*"));
    return re;
}
const QRegularExpression& macLikePattern() {
    static const QRegularExpression re(
        QStringLiteral("\\b[0-9A-Fa-f]{2}([:-]|%3[aA])[0-9A-Fa-f]{2}(?:\\1[0-9A-Fa-f]{2}){4}\\b"));
    return re;
}
// The envelope's pass phrases never reach the log.
const std::optional<QRegularExpression>& passPhrasePattern() {
    static const std::optional<QRegularExpression> re = []() -> std::optional<QRegularExpression> {
        QStringList parts;
        for (const QString& p : {config::cipherPhrase(), config::signPhrase()})
            if (p.size() >= 3) parts << QRegularExpression::escape(p);
        if (parts.isEmpty()) return std::nullopt;
        return QRegularExpression(parts.join(QLatin1Char('|')));
    }();
    return re;
}

const QRegularExpression& blankRuns() {
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

// ---- stack frames

// The source tree the program was built from (with its trailing "/"), so that absolute paths
// of its sources are recognised as the program's own frames wherever a file of it moves.
QString sourceRoot() { return QStringLiteral(KORVANE_SOURCE_ROOT); }

const QString packagePrefix = QStringLiteral("package:korvane/");

struct Frame {
    QString path;
    QString line;
    QString member;
};

std::optional<Frame> readFrame(const QString& line) {
    static const QRegularExpression verbose(QStringLiteral(
        "^\\s*#\\d+\\s+(.+?)\\s+\\((\\S+?\\.(?:cpp|cc|cxx|h|hpp))(?::(\\d+))?(?::(\\d+))?\\)\\s*$"));
    static const QRegularExpression terse(
        QStringLiteral("^\\s*(\\S+\\.(?:cpp|cc|cxx|h|hpp))\\s+(\\d+)(?::\\d+)?\\s+(.+?)\\s*$"));
    if (auto m = verbose.match(line); m.hasMatch()) return Frame{m.captured(2), m.captured(3), m.captured(1)};
    if (auto m = terse.match(line); m.hasMatch()) return Frame{m.captured(1), m.captured(2), m.captured(3)};
    return std::nullopt;
}

// Shortens a frame's path; true when it is one of the program's own.
bool shortenPath(QString& path) {
    if (path.startsWith(packagePrefix)) {
        path = QStringLiteral("lib/") + path.mid(packagePrefix.size());
        return true;
    }
    const QString root = sourceRoot();
    if (!root.isEmpty() && path.startsWith(root)) {
        path = QStringLiteral("lib/") + path.mid(root.size());
        return true;
    }
    if (path.startsWith(QLatin1String("file:"))) {
        const qsizetype lib = path.lastIndexOf(QLatin1String("lib/"));
        if (path.contains(QLatin1String("/lib/")) && lib >= 0) {
            path = path.mid(lib);
            return true;
        }
        path = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return false;
}

std::function<void(const QString&)>& debugPrinter() {
    static std::function<void(const QString&)> p = [](const QString& s) {
        std::fprintf(stderr, "%s\n", qPrintable(s));
    };
    return p;
}

}  // namespace

// ---- AppLogEvent

Json AppLogEvent::toJson() const {
    Json o = Json::object();
    o["kind"] = kind.toStdString();
    o["msg"] = msg.toStdString();
    o["where"] = where.toStdString();
    o["count"] = count;
    o["at"] = at;
    return o;
}

std::optional<AppLogEvent> AppLogEvent::_fromJson(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    const Json* kind = json::member(v, "kind");
    const Json* msg = json::member(v, "msg");
    const Json* where = json::member(v, "where");
    const Json* count = json::member(v, "count");
    const Json* at = json::member(v, "at");
    if (!kind || !kind->is_string() || !AppLog::kinds().contains(json::text(*kind))) return std::nullopt;
    if (!msg || !msg->is_string() || !where || !where->is_string()) return std::nullopt;
    auto isInt = [](const Json* p) { return p && (p->is_number_integer() || p->is_number_unsigned()); };
    if (!isInt(count) || json::integer(*count) < 1 || !isInt(at)) return std::nullopt;
    AppLogEvent e;
    e.kind = json::text(*kind);
    e.msg = AppLog::_clip(json::text(*msg), AppLog::msgLimit);
    e.where = AppLog::_clip(json::text(*where), AppLog::whereLimit);
    e.count = json::integer(*count);
    e.at = json::integer(*at);
    return e;
}

// ---- AppLog

const QStringList& AppLog::kinds() {
    static const QStringList k = {programError, nativeError, playerError, loadError};
    return k;
}

AppLog::AppLog()
    : clock([] { return Clock::current().nowMs(); }),
      localPrinter([](const QString& line) { std::fprintf(stderr, "korvane: %s\n", qPrintable(line)); }) {}

AppLog& AppLog::instance() {
    static AppLog log;
    return log;
}

QString AppLog::_clip(const QString& text, int n) {
    if (text.size() <= n) return text;
    if (n > 0 && text.at(n - 1).isHighSurrogate()) return text.left(n - 1);
    return text.left(n);
}

QStringList AppLog::credentialForms(const QString& value) {
    QStringList base = {value};
    if (auto d = strictPercentDecode(value, false)) base << *d;
    if (auto d = strictPercentDecode(value, true)) base << *d;
    QStringList forms;
    for (const QString& b : base) forms << b << encodeComponent(b) << encodeQueryComponent(b) << encodeFull(b);
    QStringList out;
    for (const QString& f : forms)
        if (f.size() >= 3 && !out.contains(f)) out << f;
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return out;
}

void AppLog::_rebuildPatterns(const AppLogIdentity& id) {
    _macPattern.reset();
    _credPattern.reset();
    QString hex;
    for (QChar c : id.mac)
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f'))) hex += c;
    if (hex.size() == 12) {
        QStringList pairs;
        for (int i = 0; i < 12; i += 2) pairs << hex.mid(i, 2);
        _macPattern.emplace(pairs.join(QStringLiteral("(?:[:.\\-]|%3a|%253a)?")), QRegularExpression::CaseInsensitiveOption);
    }
    QStringList forms;
    for (const QString& v : {id.username, id.password, id.deviceKey}) {
        if (v.size() < 3) continue;
        for (const QString& f : credentialForms(v))
            if (!forms.contains(f)) forms << f;
    }
    std::stable_sort(forms.begin(), forms.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    if (!forms.isEmpty()) {
        QStringList escaped;
        for (const QString& f : forms) escaped << QRegularExpression::escape(f);
        _credPattern.emplace(escaped.join(QLatin1Char('|')), QRegularExpression::CaseInsensitiveOption);
    }
}

QString AppLog::clean(const QString& input) {
    QString t = input;
    std::optional<AppLogIdentity> id;
    if (identity) id = identity();
    if (id != _lastIdentity) {
        _lastIdentity = id;
        if (id)
            _rebuildPatterns(*id);
        else {
            _macPattern.reset();
            _credPattern.reset();
        }
    }
    if (_macPattern) t.replace(*_macPattern, QStringLiteral("<mac>"));
    if (_credPattern) t.replace(*_credPattern, QStringLiteral("*"));
    if (const auto& phrases = passPhrasePattern()) t.replace(*phrases, QStringLiteral("*"));
    t.replace(urlPattern(), QStringLiteral("<url>"));
    t.replace(proxyPattern(), QStringLiteral("<url>"));
    t.replace(tokenPattern(), QStringLiteral("t=*"));
    t.replace(jsonCredPattern(), QString());
    t.replace(mapCredPattern(), QString());
    t.replace(queryCredPattern(), QString());
    t.replace(macLikePattern(), QStringLiteral("<mac>"));
    t.replace(blankRuns(), QStringLiteral(" "));
    return t.trimmed();
}

QString AppLog::whereFrom(const std::optional<QString>& stack) {
    if (!stack) return QString();
    const QStringList lines = stack->split(QLatin1Char('\n'));
    std::optional<QString> first;
    for (const QString& line : lines) {
        auto f = readFrame(line);
        if (!f) continue;
        QString path = f->path;
        const bool own = shortenPath(path);
        QString tag = path;
        if (!f->line.isEmpty()) tag += QLatin1Char(':') + f->line;
        if (!f->member.isEmpty()) tag += QLatin1Char(' ') + f->member;
        if (own) return tag;
        if (!first) first = tag;
    }
    if (first) return *first;

    static const QRegularExpression virt(QStringLiteral(" virt ([0-9a-fA-F]+)"));
    static const QRegularExpression build(QStringLiteral("build_id: '([0-9a-fA-F]+)"));
    QStringList addresses;
    for (auto it = virt.globalMatch(*stack); it.hasNext() && addresses.size() < 3;) {
        QString a = it.next().captured(1);
        qsizetype i = 0;
        while (i < a.size() - 1 && a.at(i) == QLatin1Char('0')) ++i;
        addresses << a.mid(i);
    }
    if (addresses.isEmpty()) return QString();
    QStringList parts;
    if (auto m = build.match(*stack); m.hasMatch()) parts << QStringLiteral("build") << m.captured(1).left(8);
    parts << QStringLiteral("virt") << addresses;
    return parts.join(QLatin1Char(' '));
}

QString AppLog::queueText() const {
    if (_events.empty()) return QString();
    Json list = Json::array();
    for (const auto& e : _events) list.push_back(e.toJson());
    return QString::fromUtf8(json::dump(list));
}

void AppLog::_write() {
    _dirty = false;
    if (!writer) return;
    try {
        writer(queueText());
    } catch (...) {
        // A failed write is ignored; the events stay in memory.
    }
}

void AppLog::add(const QString& kind, const QString& text, const std::optional<QString>& stack, const QString& where) {
    try {
        AppLogEvent e;
        e.kind = kinds().contains(kind) ? kind : programError;
        e.msg = _clip(clean(text), msgLimit);
        QString w = where.isEmpty() ? whereFrom(stack) : where;
        e.where = _clip(clean(w), whereLimit);
        for (auto& held : _events) {
            if (held.sameAs(e)) {
                held.count += 1;
                _dirty = true;
                return;
            }
        }
        if (static_cast<int>(_events.size()) >= maxEvents) return;
        e.count = 1;
        const qint64 ms = clock ? clock() : Clock::current().nowMs();
        e.at = ms / 1000;
        _events.push_back(std::move(e));
        _write();
    } catch (...) {
        // The event is dropped.
    }
}

void AppLog::local(const QString& text) {
    try {
        if (localPrinter) localPrinter(_clip(clean(text), msgLimit));
    } catch (...) {
        // The line is dropped.
    }
}

void AppLog::addError(const QString& text, const std::optional<QString>& stack, bool platformSide) {
    add(platformSide ? nativeError : programError, text, stack);
}

void AppLog::addError(std::exception_ptr error, const std::optional<QString>& stack) {
    QString text;
    try {
        if (error) std::rethrow_exception(error);
    } catch (...) {
        try {
            text = async::describeCurrentException();
        } catch (...) {
            text = QStringLiteral("exception");
        }
    }
    addError(text, stack, false);
}

void AppLog::_merge(const AppLogEvent& e) {
    for (auto& held : _events) {
        if (held.sameAs(e)) {
            held.count += e.count;
            return;
        }
    }
    if (static_cast<int>(_events.size()) < maxEvents) _events.push_back(e);
}

void AppLog::attach(Writer w, const QString& stored) {
    const bool hadEvents = !_events.empty();
    std::vector<AppLogEvent> before = std::move(_events);
    _events.clear();
    if (!stored.isEmpty()) {
        try {
            const auto parsed = json::parse(stored.toUtf8());
            if (parsed && parsed->is_array()) {
                for (const Json& el : *parsed)
                    if (auto e = AppLogEvent::_fromJson(el)) _merge(*e);
            }
        } catch (...) {
            // What was merged stays.
        }
    }
    for (const auto& e : before) _merge(e);
    writer = std::move(w);
    if (hadEvents || !stored.isEmpty()) _write();
}

void AppLog::persist() {
    if (_dirty) _write();
}

std::vector<AppLogEvent> AppLog::take(std::chrono::milliseconds gap) {
    if (_events.empty()) return {};
    const qint64 now = clock ? clock() : Clock::current().nowMs();
    if (lastTake && now - *lastTake < gap.count()) return {};
    lastTake = now;
    const std::size_t n = std::min<std::size_t>(_events.size(), batchSize);
    std::vector<AppLogEvent> out(_events.begin(), _events.begin() + static_cast<std::ptrdiff_t>(n));
    _events.erase(_events.begin(), _events.begin() + static_cast<std::ptrdiff_t>(n));
    _write();
    return out;
}

// ---- hooks

namespace app_log {

void setDebugPrinter(std::function<void(const QString&)> printer) {
    debugPrinter() = printer ? std::move(printer) : [](const QString&) {};
}

namespace {
void reportCaught(AppLog& log, const QString& text, const std::optional<QString>& stack, const QString& where) {
    log.add(AppLog::programError, text, stack, where);
    QString line = QStringLiteral("Unhandled Exception: ") + text + QLatin1Char('\n') + stack.value_or(where);
    if (auto& p = debugPrinter()) p(line);
}

AppLog* hookedLog = nullptr;
QtMessageHandler previousMessageHandler = nullptr;
std::terminate_handler previousTerminate = nullptr;
thread_local bool inHook = false;

void messageHook(QtMsgType type, const QMessageLogContext& context, const QString& msg) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && hookedLog && !inHook) {
        inHook = true;
        const QString where = context.category && qstrcmp(context.category, "default") != 0
                                  ? QString::fromUtf8(context.category)
                                  : QString();
        AppLog* log = hookedLog;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread() || type == QtFatalMsg) {
            log->add(AppLog::nativeError, msg, std::nullopt, where);
        } else {
            QMetaObject::invokeMethod(
                app, [log, msg, where] { log->add(AppLog::nativeError, msg, std::nullopt, where); }, Qt::QueuedConnection);
        }
        inHook = false;
    }
    if (previousMessageHandler) previousMessageHandler(type, context, msg);
}

void terminateHook() {
    if (hookedLog && !inHook) {
        inHook = true;
        if (auto e = std::current_exception()) hookedLog->addError(e);
        hookedLog->persist();
        inHook = false;
    }
    if (previousTerminate) previousTerminate();
    std::abort();
}
}  // namespace

int guardErrors(AppLog& log, const std::function<int()>& body) {
    AppLog* target = &log;
    async::setErrorHandler([target](const QString& text, const QString& where) {
        reportCaught(*target, text, std::nullopt, where);
    });
    try {
        return body();
    } catch (...) {
        reportCaught(log, async::describeCurrentException(), std::nullopt, QStringLiteral("main"));
        return 1;
    }
}

void installErrorHooks(AppLog& log) {
    const bool first = hookedLog == nullptr;
    hookedLog = &log;
    if (!first) return;
    previousMessageHandler = qInstallMessageHandler(messageHook);
    previousTerminate = std::set_terminate(terminateHook);
}

void removeErrorHooks() {
    if (!hookedLog) return;
    hookedLog = nullptr;
    qInstallMessageHandler(previousMessageHandler);
    std::set_terminate(previousTerminate);
    previousMessageHandler = nullptr;
    previousTerminate = nullptr;
}

QString playErrorLog(const QString& detail, std::optional<bool> online, const QString& reason) {
    const QString state = !online ? QStringLiteral("unknown") : (*online ? QStringLiteral("unavailable") : QStringLiteral("offline"));
    QString t = QStringLiteral("play_error ") + state + QStringLiteral(" (") + reason + QLatin1Char(')');
    if (!detail.isEmpty()) t += QStringLiteral(": ") + detail;
    return t;
}

}  // namespace app_log
