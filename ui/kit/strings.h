#pragma once
// Text lookup: every fixed text of the interface comes from kit::tr, which looks a key up in
// the three built-in tables in the current language and fills in "{name}" placeholders.
//
//   kit::tr("version", {{"v", "2.0.9"}})   // "Versão 2.0.9" while Strings::lang() is "pt"
//
// The texts themselves are data: ui/kit/strings_pt.inc and ui/kit/strings_en.inc.
#include "platform/ui/listenable.h"

#include <QHash>
#include <QString>
#include <concepts>
#include <map>
#include <optional>
#include <utility>
#include <vector>

// The interface language and the device kind the wording follows.
class Strings {
public:
    // The current language code: "pt" at start (the default), or "en". Setting it makes the
    // application rebuild every view.
    static ui::ValueNotifier<QString>& lang();
    // Set once at start-up from the platform's television flag: devices that are not
    // televisions (every desktop) read "this device" where a television reads "this TV".
    static inline bool tv = false;
};

namespace kit {

// One built-in table: language code -> text key -> text.
using TextTable = std::map<QString, QHash<QString, QString>>;

// Wording for devices that are not televisions (3 keys).
const TextTable& deviceWording();
// On-screen keyboard, partner sign-in errors and the "fl_" family (119 keys).
const TextTable& extraTexts();
// Every other text (287 keys).
const TextTable& mainTexts();

// A placeholder's value: a text, a number, or none (which fills in "").
class TrValue {
public:
    TrValue(std::nullopt_t) {}
    TrValue(QString text) : _text(std::move(text)) {}
    TrValue(const char* text) : _text(QString::fromUtf8(text)) {}
    TrValue(std::optional<QString> text) : _text(std::move(text)) {}
    template <std::integral I>
        requires(!std::same_as<I, bool>)
    TrValue(I number) : _text(QString::number(number)) {}
    TrValue(double number) : _text(QString::number(number)) {}
    const std::optional<QString>& text() const { return _text; }

private:
    std::optional<QString> _text;
};

// Placeholder values, applied in this order.
using TrArgs = std::vector<std::pair<QString, TrValue>>;

// The key's text in the current language (see detail::lookup), placeholders filled in.
QString tr(const QString& key, const TrArgs& args = {});

// A count as the current language writes it: the digits grouped in threes from the right by
// "." in Portuguese and "," in English (12.345, 12,345), a minus sign kept in front. The text
// form takes a whole number written in ASCII digits of any length, with an optional sign, and
// gives any other text back as it is.
QString formatCount(qint64 count);
QString formatCount(const QString& whole);

namespace detail {
// The lookup order, over given tables: on a device that is not a television the device
// wording in lang; then the extra texts in lang; then the main texts in lang; then the main
// texts in Portuguese (the extra texts are no fallback); else none.
std::optional<QString> lookup(const TextTable& device, const TextTable& extra, const TextTable& main,
                              const QString& lang, bool tv, const QString& key);
// Replaces every "{name}" of each entry, in order; a placeholder without an entry stays.
QString fill(QString text, const TrArgs& args);
}  // namespace detail

}  // namespace kit
