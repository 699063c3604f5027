#include "platform/json/json.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace json {

std::optional<Json> parse(const QByteArray& bytes) {
    return parse(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::optional<Json> parse(std::string_view text) {
    Json v = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (v.is_discarded()) return std::nullopt;
    return v;
}

QByteArray dump(const Json& value) {
    const std::string s = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

const Json* member(const Json& v, std::string_view key) {
    if (!v.is_object()) return nullptr;
    auto it = v.find(key);
    return it == v.end() ? nullptr : &*it;
}

QString text(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    case Json::value_t::number_integer:
        return QString::number(v.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return QString::number(v.get<std::uint64_t>());
    case Json::value_t::number_float:
        return QString::fromStdString(v.dump());
    case Json::value_t::boolean:
        return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return QString();
    }
}

QString text(const Json& obj, std::string_view key) {
    const Json* m = member(obj, key);
    return m ? text(*m) : QString();
}

namespace {
qint64 clampReal(double d, qint64 fallback) {
    if (!std::isfinite(d)) return fallback;
    if (d >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
    if (d <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return s;
}
}  // namespace

double numberFromText(std::string_view t, double fallback) {
    t = trim(t);
    if (t.empty()) return fallback;
    if (t.front() == '+') t.remove_prefix(1);
    double d = 0;
    auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(d)) return fallback;
    return d;
}

qint64 integerFromText(std::string_view t, qint64 fallback) {
    t = trim(t);
    if (t.empty()) return fallback;
    std::string_view digits = t.front() == '+' ? t.substr(1) : t;
    qint64 n = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec == std::errc() && ptr == digits.data() + digits.size()) return n;
    if (ec == std::errc::result_out_of_range)
        return digits.front() == '-' ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    const double d = numberFromText(t, std::numeric_limits<double>::quiet_NaN());
    return std::isnan(d) ? fallback : clampReal(d, fallback);
}

qint64 integer(const Json& v, qint64 fallback) {
    switch (v.type()) {
    case Json::value_t::number_integer:
        return v.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max()
                                                                                  : static_cast<qint64>(u);
    }
    case Json::value_t::number_float:
        return clampReal(v.get<double>(), fallback);
    case Json::value_t::boolean:
        return v.get<bool>() ? 1 : 0;
    case Json::value_t::string:
        return integerFromText(v.get_ref<const std::string&>(), fallback);
    default:
        return fallback;
    }
}

qint64 integer(const Json& obj, std::string_view key, qint64 fallback) {
    const Json* m = member(obj, key);
    return m ? integer(*m, fallback) : fallback;
}

double number(const Json& v, double fallback) {
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) return numberFromText(v.get_ref<const std::string&>(), fallback);
    return fallback;
}

double number(const Json& obj, std::string_view key, double fallback) {
    const Json* m = member(obj, key);
    return m ? number(*m, fallback) : fallback;
}

bool boolean(const Json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() == 1.0;
    if (v.is_string()) {
        const QString s = text(v).trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true");
    }
    return false;
}

bool boolean(const Json& obj, std::string_view key) {
    const Json* m = member(obj, key);
    return m && boolean(*m);
}

}  // namespace json
