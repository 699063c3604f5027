/*
 * Small view builders and exit helpers used by the gate screens, kept free of per-screen state.
 * The spans that detail::rich cuts from a translated text have the form numberedStep takes, so a
 * step can emphasise its inserted values. Leaving comes in two strengths: askExit starts a
 * question, while detail::exitApp goes straight to quitting.
 */
#include "ui/screens/gate/gate.h"

#include "core/panel/device.h"
#include "platform/async/async.h"
#include "platform/ui/ui.h"
#include "ui/kit/dialogs.h"
#include "ui/kit/theme.h"

#include <QRegularExpression>

namespace gate {

ui::ViewPtr phaseGuard(std::function<void()> onBack, ui::ViewPtr child) {
    return ui::PopGuard{.canPop =
                            [onBack = std::move(onBack)] {
                                // The callback runs before the refusal, and the refusal does not
                                // depend on it: leaving has to happen through whatever onBack
                                // starts.
                                onBack();
                                return false;
                            },
                        .child = std::move(child)};
}

void askExit(ui::BuildContext& context) { async::start(kit::askExitApp(context), QStringLiteral("exit_question")); }

ui::ViewPtr numberedStep(int number, std::vector<ui::TextSpan> spans, const ui::TextStyle& style) {
    return ui::Row{
        .crossAxisAlignment = ui::CrossAxisAlignment::start,
        .children = {ui::Container{.decoration = ui::BoxDecoration{.color = C::w(0.1), .shape = ui::BoxShape::circle},
                                   .width = 40,
                                   .height = 40,
                                   .alignment = ui::Alignment::center(),
                                   .child = ui::Text{.text = QString::number(number), .style = kit::t(20, {.height = 1.0, .tabular = true, .w = 800})}},
                     ui::SizedBox{.width = 18},
                     ui::Expanded{.child = ui::Padding{.padding = {0, 4, 0, 0}, .child = ui::RichText{.spans = std::move(spans), .style = style}}}}};
}

QString macShown(const QString& mac) { return DeviceIdentity::display(mac); }

QString keyShown(const QString& key) { return key.isEmpty() ? QStringLiteral("—") : key; }

namespace detail {

// The cursor `at` marks the end of what has already been turned into spans. For "Open {site} now"
// with site = "a.b" the result is plain "Open ", emphasised "a.b", plain " now"; with no entry for
// site the middle span is "{site}", still emphasised. Empty text gives no spans.
std::vector<ui::TextSpan> rich(const QString& text, const std::map<QString, QString>& values, const ui::TextStyle& emphasis) {
    static const QRegularExpression placeholder(QStringLiteral("\\{(\\w+)\\}"));
    std::vector<ui::TextSpan> spans;
    qsizetype at = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Skipped when a placeholder opens the text or directly follows another, so no empty span
        // is made.
        if (m.capturedStart() > at) spans.push_back(ui::TextSpan{.text = text.mid(at, m.capturedStart() - at), .style = {}});
        const auto value = values.find(m.captured(1));
        spans.push_back(ui::TextSpan{.text = value != values.end() ? value->second : m.captured(0), .style = emphasis});
        at = m.capturedEnd();
    }
    if (at < text.size()) spans.push_back(ui::TextSpan{.text = text.mid(at), .style = {}});
    return spans;
}

// The program's exit action also flushes the preference store and the log before quitting.
void exitApp() { kit::exitApp(); }

}  // namespace detail

}  // namespace gate
