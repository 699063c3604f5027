#pragma once
// The project's JSON value is nlohmann::ordered_json: member order and integer versus real
// survive a round trip (stored formats depend on both). The lenient readers below are the
// one way outside JSON (provider, panel, files) is read: every value reads as text, a missing
// or mistyped value reads as empty or 0, and nothing throws.
#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

using Json = nlohmann::ordered_json;

namespace json {

// Parses bytes; none when they are not JSON.
std::optional<Json> parse(const QByteArray& bytes);
std::optional<Json> parse(std::string_view text);
// Compact text of a value.
QByteArray dump(const Json& value);

// The member of an object, or nullptr when v is not an object or lacks it.
const Json* member(const Json& v, std::string_view key);

// Any value as text: strings as they are, integers in decimal, reals in their shortest form,
// booleans "true"/"false"; null, missing, arrays and objects read as "".
QString text(const Json& v);
QString text(const Json& obj, std::string_view key);
// Integer: numbers (reals truncated toward zero, clamped to 64 bits), numeric text (blanks
// trimmed; "12.0" reads 12), booleans 1/0; anything else reads as fallback.
qint64 integer(const Json& v, qint64 fallback = 0);
qint64 integer(const Json& obj, std::string_view key, qint64 fallback = 0);
// Real number from a number or numeric text, else fallback.
double number(const Json& v, double fallback = 0);
double number(const Json& obj, std::string_view key, double fallback = 0);
// true, 1, "1", "true" (any case) read true; everything else false.
bool boolean(const Json& v);
bool boolean(const Json& obj, std::string_view key);

// The same rules for bare text, shared with the streaming readers.
qint64 integerFromText(std::string_view text, qint64 fallback = 0);
double numberFromText(std::string_view text, double fallback = 0);

}  // namespace json
