#pragma once
// Date and time texts in the interface language (Strings::lang() at the moment of the call).
#include <QDateTime>
#include <QString>
#include <chrono>

class DateText {
public:
    // "HH:mm" on the 24-hour clock; in English the 12-hour clock: "12:05 AM", "1:30 PM".
    static QString time(const QDateTime& at);
    // A position or length: "m:ss" under an hour, else "h:mm:ss"; whole seconds, truncated.
    static QString clock(std::chrono::milliseconds d);
    // "dom., 5 jan." in Portuguese, "Sun, Jan 5" in English.
    static QString shortDate(const QDateTime& at);
    // "45 min" under an hour, else "1h 05min".
    static QString duration(std::chrono::milliseconds d);
};
