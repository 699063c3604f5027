#pragma once
// The full programme guide of one channel, day by day: the days, the chosen day's programmes
// and the details of the programme in focus. A running programme leads back to the live
// picture, an ended one inside the channel's catch-up window plays as catch-up.
#include "core/catalog/epg.h"
#include "core/catalog/live_groups.h"
#include "platform/ui/view.h"

#include <QDateTime>
#include <memory>
#include <vector>

struct EpgScreen {
    LiveGroup group;
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace guide::detail {

struct Day {
    QDateTime date;  // start of the day's first programme
    std::vector<EpgItem> items;
    QString key;
};

// "2026-3-9": the local date without padding.
QString dayKey(const QDateTime& t);
// "09/03".
QString ddmm(const QDateTime& t);
// "Hoje", "Ontem" or the weekday name, by calendar days between the local dates, so that a
// 23- or 25-hour day keeps the labels right.
QString dayLabel(const QDateTime& t, const QDateTime& now);
// The programmes grouped by the local date of their start, in order.
std::vector<Day> days(const std::vector<EpgItem>& programmes);
// The first stream's archive days, 7 when below 1.
int archiveDays(const LiveGroup& group);
// Ended, and started fewer whole days ago than the archive keeps, on a channel with catch-up.
bool canReplay(const LiveGroup& group, const EpgItem& item, const QDateTime& now);
// The detail panel's width for a page width.
double panelWidth(double w);
// Where a day's list starts: the running programme third from the top.
double initialOffset(int liveIndex);

}  // namespace guide::detail
