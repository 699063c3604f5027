#pragma once
// The system clipboard (plain text), through Qt's clipboard when a GUI application runs.
#include <QString>

namespace ui::clipboard {
void setText(const QString& text);
QString text();
}  // namespace ui::clipboard
