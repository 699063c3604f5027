#pragma once
// V2Badge: a small label. live is red with a white dot before the text, glass is the
// background at 72 % (over a picture), soft is white at 14 %, outline only a border.
#include "platform/ui/view.h"

enum class BadgeKind { live, glass, soft, outline };
const char* name(BadgeKind kind);

struct V2Badge {
    ui::Key key;
    QString text;
    BadgeKind kind = BadgeKind::soft;

    ui::ViewPtr build(ui::BuildContext& context) const;
};
