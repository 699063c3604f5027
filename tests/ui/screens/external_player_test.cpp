// Handing a stream to another player: the dialog's choices, what goes over the device channel
// and the toast of each answer; no host handler (the desktop) ends in the "could not open" toast.
#include "platform/async/async.h"
#include "platform/ui/tester.h"
#include "platform/ui/ui.h"
#include "ui/external_player/external_player.h"
#include "ui/kit/after_frame.h"
#include "ui/kit/strings.h"
#include "ui/kit/toast.h"
#include "ui/player/android_channel.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Shows the dialog for another player on a bare page, taps a choice and checks both ends: what
// reached the device channel and which toast came up. Page holds the tester with a navigator for
// the dialog, and choose() runs one hand-off from opening to toast. A host handler set by the test
// stands in for the device and gives the answer of the case. It must be set before choose(), and
// the destructor of Page removes it.
struct Page {
    ui::Tester t{{1920, 1080}};
    ui::GlobalKey navKey;
    Page() {
        Strings::lang().setValue(QStringLiteral("en"));
        t.setRoot(AfterFrameScope{.child = ui::keyed(navKey, ui::Navigator{.initialRoute = [] {
                                                                  // The keyed page lies below the navigator and the
                                                                  // AfterFrameScope; choose() takes its element as the
                                                                  // context for the dialog.
                                                                  return std::make_shared<ui::PageRoute>([](ui::BuildContext&) -> ui::ViewPtr {
                                                                      return ui::keyed("page", ui::SizedBox{});
                                                                  });
                                                              }})});
        t.pumpAndSettle();
    }
    // The handler belongs to the channel, not to the page, and refers to variables of one case, so
    // it must not stay set for the next.
    ~Page() { android_channel::MethodChannel::setHostHandler(QStringLiteral("korvane/device"), nullptr); }
    // Opens the dialog, taps a choice and lets the hand-off finish.
    void choose(const QString& button) {
        // Started without waiting, because the task cannot finish before a choice is tapped; the
        // pumps below drive it.
        async::start(external_player::pickExternalPlayer(*t.element(ui::Finder::byKey("page")), QStringLiteral("News"),
                                                         QStringLiteral("http://127.0.0.1:1/live/u/p/1.m3u8")));
        t.pumpAndSettle();
        t.tap(ui::Finder::byKey(button));
        t.pumpAndSettle();
        t.pump(50ms);
    }
};

TEST(ExternalPlayer, EachAnswerGivesItsToastAndTheChannelGetsTheChoice) {
    struct Case {
        QString button;
        std::optional<QString> answer;  // none: no host handler
        QString package;
        QString toast;  // "" = none
    };
    // An answer the code does not know ends like no handler at all. An empty package means that no
    // call is checked.
    const std::vector<Case> cases{
        {"ext-VLC", std::nullopt, "", "Could not open VLC."},
        {"ext-MX Player", QStringLiteral("store"), "com.mxtech.videoplayer.ad", "Install MX Player and try again."},
        {"ext-other", QStringLiteral("nonsense"), "*", "Could not open Other."},
        {"ext-VLC", QStringLiteral("opened"), "org.videolan.vlc", ""},
        {"ext-cancel", QStringLiteral("opened"), "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.button + QStringLiteral(" ") + c.answer.value_or(QStringLiteral("none"))).toStdString());
        Page p;
        QVariantMap sent;
        int calls = 0;
        if (c.answer) {
            const QString answer = *c.answer;
            android_channel::MethodChannel::setHostHandler(
                QStringLiteral("korvane/device"), [&sent, &calls, answer](QString method, QVariant args) -> QCoro::Task<QVariant> {
                    // EXPECT and not ASSERT: a failing ASSERT uses a plain return, which a
                    // coroutine may not contain.
                    EXPECT_EQ(method, QStringLiteral("openExternal"));
                    sent = args.toMap();
                    ++calls;
                    co_return QVariant(answer);
                });
        }
        p.choose(c.button);
        if (c.button == QLatin1String("ext-cancel")) {
            EXPECT_EQ(calls, 0);
        }
        // Without a handler nothing counts the calls, so that case is judged by its toast alone.
        if (!c.package.isEmpty()) {
            EXPECT_EQ(calls, 1);
            EXPECT_EQ(sent.value(QStringLiteral("package")).toString(), c.package);
            EXPECT_EQ(sent.value(QStringLiteral("title")).toString(), QStringLiteral("News"));
            EXPECT_EQ(sent.value(QStringLiteral("url")).toString(), QStringLiteral("http://127.0.0.1:1/live/u/p/1.m3u8"));
        }
        if (c.toast.isEmpty()) {
            // The "Could not open" toasts all contain this word, whichever player they name.
            EXPECT_EQ(p.t.count(ui::Finder::byTextContaining(QStringLiteral("open"))), 0);
        } else {
            EXPECT_EQ(p.t.count(ui::Finder::byText(c.toast)), 1);
        }
    }
}

}  // namespace
