#pragma once
// The home page: the hero of the focused card, the top bar with the section tabs, search,
// settings and the clock, and the rows of cards below. It is the bottom page while the
// session's phase is home and never closes: Back asks whether to leave the program.
#include "platform/ui/view.h"

#include <chrono>
#include <memory>

struct HomeScreen {
    ui::Key key = ui::Key(QStringLiteral("home"));
    std::unique_ptr<ui::StateBase> createState() const;
};

namespace home::detail {
// The hero's delay after a card gains focus, and the pauses of the message chain.
inline constexpr std::chrono::milliseconds kHeroDelay{250}, kFirstMessage{400}, kBetweenMessages{250};
}  // namespace home::detail
