/*
 * Stores plain text in the process and, under a GUI application, on the system clipboard too.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace ui::clipboard {

namespace {
QString& memory() {
    static QString m;
    return m;
}
QClipboard* system() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr; }
}  // namespace

void setText(const QString& text) {
    memory() = text;
    if (QClipboard* c = system()) c->setText(text);
}

QString text() {
    if (QClipboard* c = system()) {
        const QString t = c->text();
        // Empty system text, as when the clipboard holds only an image, falls back to the last
        // text set here.
        if (!t.isEmpty()) return t;
    }
    return memory();
}

}  // namespace ui::clipboard
