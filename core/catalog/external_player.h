#pragma once
// Value types of handing a stream to another player application on the device.
#include <QString>

// A player to hand a stream to: the text shown and the Android package ("*": let the system
// offer its players).
struct ExternalPlayer {
    QString name;
    QString package;

    ExternalPlayer(QString name, QString package) : name(std::move(name)), package(std::move(package)) {}
    bool operator==(const ExternalPlayer&) const = default;
};

// opened: the player was started; store: it is not installed and its store page was opened.
enum class ExternalResult { opened, store, failed };
