#pragma once
// A details page over the live fixture's session (the sample peers on 127.0.0.1): a plain
// first page with the details pushed over it through the navigation, and what the tests read
// back (the focused control's key, texts, the play request handed to the player page).
#include "live_fixture.h"
#include "ui/player/vod_warm.h"
#include "ui/screens/player/player_screen.h"

#include <gtest/gtest.h>

namespace details_testing {

using namespace std::chrono_literals;

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class DetailsFixture : public live_testing::LiveFixture {
protected:
    ui::BuildContext* home = nullptr;

    void TearDown() override {
        async::start(VodWarm::drop());
        LiveFixture::TearDown();
    }
    // Pushes the page that open starts from a plain first page.
    void openOverHome(const std::function<QCoro::Task<void>(ui::BuildContext&)>& open, QSizeF size = {1920, 1080}) {
        openPage(ui::Builder{.builder = [this](ui::BuildContext& c) -> ui::ViewPtr {
                     home = &c;
                     return ui::keyed(QStringLiteral("home"), ui::SizedBox::expand());
                 }},
                 size);
        async::start(open(*home));
        t->pump(300ms);
    }
    // The key of the nearest keyed view around the primary focus, as "['name']".
    QString focusedKey() const {
        ui::FocusNode* p = t->host().focusManager().primaryFocus();
        for (const ui::Element* e = p ? p->context() : nullptr; e; e = e->parent())
            if (e->view() && !e->view()->key().isNull() && !e->view()->key().isGlobal()) return e->view()->key().describe();
        return {};
    }
    QString text(const QString& key) { return t->texts(ui::Finder::byKey(ui::Key(key))).join(QLatin1Char('|')); }
    int count(const QString& key) { return t->count(ui::Finder::byKey(ui::Key(key))); }
    const PlayRequest* played() {
        ui::Element* e = t->element(ui::Finder::byType<PlayerScreen>());
        return e ? &ui::propsOf<PlayerScreen>(e->view().get())->request : nullptr;
    }
    // Whether a press brought up the player page, whose request played() then reads. The page
    // plays the 2 s sample clip for real and closes itself at its end, at once when opened
    // past it, so a pump that moves virtual time can hold the page's whole life when the
    // player is quick. Here frames move no time and the check follows each one: the frame that
    // builds the page is seen before any answer of the player's is handled.
    bool playerShown() { return waitReal([&] { return played() != nullptr; }); }
    void key(ui::LogicalKey k) {
        t->press(k);
        t->pump(50ms);
    }
};

}  // namespace details_testing
