#include "ui/kit/strings.h"

#include <QRegularExpression>

namespace {

enum class Table { device, extra, main };

struct Entry {
    Table table;
    const char* key;
    const char* text;
};

const Entry kPortuguese[] = {
#include "ui/kit/strings_pt.inc"
};

const Entry kEnglish[] = {
#include "ui/kit/strings_en.inc"
};

struct Tables {
    kit::TextTable device, extra, main;
};

void load(Tables& tables, const QString& lang, const Entry* begin, const Entry* end) {
    for (const Entry* e = begin; e != end; ++e) {
        kit::TextTable& table = e->table == Table::device ? tables.device : e->table == Table::extra ? tables.extra : tables.main;
        table[lang].insert(QString::fromUtf8(e->key), QString::fromUtf8(e->text));
    }
}

// Built at first use, for the whole run.
const Tables& tables() {
    static const Tables t = [] {
        Tables t;
        load(t, QStringLiteral("pt"), std::begin(kPortuguese), std::end(kPortuguese));
        load(t, QStringLiteral("en"), std::begin(kEnglish), std::end(kEnglish));
        return t;
    }();
    return t;
}

const QString* find(const kit::TextTable& table, const QString& lang, const QString& key) {
    auto l = table.find(lang);
    if (l == table.end()) return nullptr;
    auto k = l->second.constFind(key);
    return k == l->second.constEnd() ? nullptr : &*k;
}

}  // namespace

ui::ValueNotifier<QString>& Strings::lang() {
    static ui::ValueNotifier<QString> notifier(QStringLiteral("pt"));
    return notifier;
}

namespace kit {

const TextTable& deviceWording() { return tables().device; }
const TextTable& extraTexts() { return tables().extra; }
const TextTable& mainTexts() { return tables().main; }

namespace detail {

std::optional<QString> lookup(const TextTable& device, const TextTable& extra, const TextTable& main,
                              const QString& lang, bool tv, const QString& key) {
    if (!tv)
        if (const QString* s = find(device, lang, key)) return *s;
    if (const QString* s = find(extra, lang, key)) return *s;
    if (const QString* s = find(main, lang, key)) return *s;
    if (const QString* s = find(main, QStringLiteral("pt"), key)) return *s;
    return std::nullopt;
}

QString fill(QString text, const TrArgs& args) {
    for (const auto& [name, value] : args) {
        const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
        text.replace(placeholder, value.text().value_or(QString()));
    }
    return text;
}

}  // namespace detail

QString tr(const QString& key, const TrArgs& args) {
    const Tables& t = tables();
    QString text = detail::lookup(t.device, t.extra, t.main, Strings::lang().value(), Strings::tv, key).value_or(key);
    return args.empty() ? text : detail::fill(std::move(text), args);
}

QString formatCount(qint64 count) { return formatCount(QString::number(count)); }

QString formatCount(const QString& whole) {
    static const QRegularExpression form(QStringLiteral("^([+-]?)([0-9]+)$"));
    const QRegularExpressionMatch m = form.match(whole);
    if (!m.hasMatch()) return whole;
    QString digits = m.captured(2);
    while (digits.size() > 1 && digits.front() == QLatin1Char('0')) digits.remove(0, 1);
    const QChar separator = Strings::lang().value() == QLatin1String("en") ? QLatin1Char(',') : QLatin1Char('.');
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3) digits.insert(at, separator);
    const bool negative = m.captured(1) == QLatin1String("-") && digits != QLatin1String("0");
    return negative ? QLatin1Char('-') + digits : digits;
}

}  // namespace kit
