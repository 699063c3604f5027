#pragma once
// Pure title rules: folding for comparison, the title key, the year of a title, the year
// split and the version tags. Nothing here keeps state or fails on any input.
#include <QString>
#include <QStringList>
#include <vector>

struct TitleYear {
    QString title;  // without its year
    QString year;   // four digits, "" when none
    bool operator==(const TitleYear&) const = default;
};

struct VersionSplit {
    std::vector<QString> tags;  // in reading order, no repeats
    QString base;               // the title without them
    bool operator==(const VersionSplit&) const = default;
};

struct TitleKeyYear {
    QString key;   // titleKey
    int year = 0;  // titleYear
};

namespace titles {

// Lower case, accented Latin letters made plain, trimmed, white-space runs collapsed.
QString foldText(const QString& text);
// The comparison key of a title: prefixes, groups, quality words and a trailing year gone.
QString titleKey(const QString& title);
// The title's year (1900..2035), 0 when none.
int titleYear(const QString& title);
// Both of the above, folding the title once.
TitleKeyYear titleKeyYear(const QString& title);
// "Title (2019)" -> ("Title", "2019"); "Title - 1999" -> ("Title", "1999").
TitleYear splitYear(const QString& title);
// Version words peeled off the end of a title ("Ocean 4K HDR" -> 4k, hdr; "Ocean").
VersionSplit versionTags(const QString& title);

}  // namespace titles
