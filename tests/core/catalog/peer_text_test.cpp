// Peer texts lose what would steer how they are drawn, and keep everything else.
#include "core/catalog/peer_text.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    QString text;
    QString shown;
};

// The whole literal, NUL characters included.
template <std::size_t n>
QString s(const char16_t (&text)[n]) {
    return QString::fromUtf16(text, n - 1);
}

}  // namespace

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

}  // namespace

TEST(PeerText, CleansOverridesIsolatesAndControlsAndKeepsTheRest) {
    const Case cases[] = {
        {"plain ASCII", s(u"Globo News HD"), s(u"Globo News HD")},
        {"accents and symbols", s(u"Ação – “Notícias” ★ 4K…"), s(u"Ação – “Notícias” ★ 4K…")},
        {"right-to-left scripts", s(u"ערוץ חדשות الأخبار"), s(u"ערוץ חדשות الأخبار")},
        {"direction marks stay", s(u"abc\u200e\u200fdef\u061c"), s(u"abc\u200e\u200fdef\u061c")},
        {"a text outside the BMP", s(u"\U0001F3AC Cinema"), s(u"\U0001F3AC Cinema")},
        {"an override reverses the name", s(u"Sport\u202eTV"), s(u"SportTV")},
        {"past the first eight", s(u"Canal Internacional Esportes\u202eHD \u2066x"), s(u"Canal Internacional EsportesHD x")},
        {"every embedding and override", s(u"a\u202ab\u202bc\u202cd\u202de\u202ef"), s(u"abcdef")},
        {"every isolate", s(u"a\u2066b\u2067c\u2068d\u2069e"), s(u"abcde")},
        {"the neighbours stay", s(u"\u2029\u202f\u2065\u206a"), s(u"\u2029\u202f\u2065\u206a")},
        {"tabs and line breaks stay", s(u"Tab\tNova\nlinha\r\n"), s(u"Tab\tNova\nlinha\r\n")},
        {"other C0 controls", s(u"a\u0000b\u0001c\u0007d\u000be\u000cf\u001fg"), s(u"abcdefg")},
        {"DEL and the C1 controls", s(u"a\u007fb\u0080c\u0085d\u009fe\u00a0f"), s(u"abcde\u00a0f")},
        {"a terminal colour", s(u"\u001b[31mRed\u001b[0m"), s(u"Red")},
        {"a sequence with parameters", s(u"x\u001b[1;38;5;196my"), s(u"xy")},
        {"a lone escape", s(u"x\u001b y\u001b"), s(u"x y")},
        {"an escape without its final byte", s(u"x\u001b[12"), s(u"x[12")},
        {"only what is dropped", s(u"\u202e\u0001\u2066"), QString()},
        {"empty", QString(), QString()},
    };
    for (const Case& c : cases) EXPECT_EQ(peer_text::clean(c.text), c.shown) << c.name;
}

TEST(PeerText, ACleanTextComesBackShared) {
    const QString name = QString::fromUtf16(u"Ação HD");
    const QString shown = peer_text::clean(name);
    EXPECT_EQ(shown.constData(), name.constData()) << "copied although nothing was taken out";
}
