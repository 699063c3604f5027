#include "ui/kit/error_texts.h"

#include "ui/kit/strings.h"

namespace kit {

QString listIssueReasonText(const QString& reason) {
    const QString r = reason.isEmpty() ? QStringLiteral("invalid") : reason;
    QString text = tr(QStringLiteral("list_reason_") + r);
    if (r != QLatin1String("expired")) text += QLatin1Char(' ') + tr(QStringLiteral("list_maybe_expired"));
    return text;
}

QString playErrorTitle(bool live, std::optional<bool> online) {
    if (!online) return tr(QStringLiteral("play_error"));
    if (!*online) return tr(QStringLiteral("fl_err_offline"));
    return tr(live ? QStringLiteral("fl_err_channel_off") : QStringLiteral("fl_err_video_off"));
}

std::optional<QString> playErrorHint(std::optional<bool> online) {
    if (!online) return std::nullopt;
    return tr(*online ? QStringLiteral("fl_err_off_hint") : QStringLiteral("fl_err_offline_hint"));
}

}  // namespace kit
