#include "core/catalog/text_arena.h"

#include <gtest/gtest.h>
#include <vector>

using catalog::Text;
using catalog::TextArena;

namespace {

// The allocation a text's characters lie in (null for an empty text).
const void* blockOf(const Text& t) {
    QString s = t.toString();
    return s.data_ptr().d_ptr();
}

}  // namespace

TEST(TextArena, TextsReadAsTheirBytesTerminatedAndShareOneBlock) {
    TextArena arena;
    const std::vector<std::string> bytes = {"1234", "Filme de Ação", std::string("caf\xe9", 4), "x",
                                            std::string(TextArena::kLongest, 'a')};
    std::vector<Text> texts;
    for (const std::string& b : bytes) texts.push_back(arena.latin1(b));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const QString expected = QString::fromLatin1(bytes[i].data(), static_cast<qsizetype>(bytes[i].size()));
        EXPECT_EQ(texts[i], expected) << i;
        EXPECT_EQ(texts[i].size(), expected.size()) << i;
        // A QString of the text is terminated where the text lies: no copy was needed for it.
        const QString s = texts[i].toString();
        EXPECT_EQ(static_cast<const void*>(s.utf16()), static_cast<const void*>(texts[i].view().utf16())) << i;
        EXPECT_EQ(s.utf16()[expected.size()], 0) << i;
        EXPECT_EQ(blockOf(texts[i]), blockOf(texts[0])) << i;
    }
    const Text unicode = arena.text(u"Ação 2 – ω");
    EXPECT_EQ(unicode, QStringLiteral("Ação 2 – ω"));
    EXPECT_EQ(blockOf(unicode), blockOf(texts[0]));
    EXPECT_TRUE(arena.latin1("").isEmpty());
    EXPECT_TRUE(arena.latin1("").toString().isNull());
    const Text longText = arena.latin1(std::string(TextArena::kLongest + 1, 'b'));
    EXPECT_NE(blockOf(longText), blockOf(texts[0]));
    EXPECT_EQ(longText.size(), TextArena::kLongest + 1);
}

TEST(TextArena, TextsOutliveTheArenaAndAChangeNeverReachesAnother) {
    Text a, b, c;
    {
        TextArena arena;
        a = arena.latin1("alpha");
        b = arena.latin1("beta");
        c = arena.latin1("gamma");
    }
    // Three texts hold the block: a QString made from one copies it out when changed.
    QString changed = a.toString();
    changed.append(QStringLiteral(" and more than the block's next text"));
    changed[0] = u'A';
    EXPECT_EQ(changed, QStringLiteral("Alpha and more than the block's next text"));
    EXPECT_EQ(a, QStringLiteral("alpha"));
    EXPECT_EQ(b, QStringLiteral("beta"));
    EXPECT_EQ(c, QStringLiteral("gamma"));
    // A QString that is the last to hold a block may change in place: nothing else reads it.
    QString last = c.toString();
    a = Text();
    b = Text();
    c = Text();
    last.append(QStringLiteral("!"));
    last.prepend(QStringLiteral("<"));
    EXPECT_EQ(last, QStringLiteral("<gamma!"));
    // A text made from a QString that changed in place holds what it reads now.
    QString reused = TextArena().latin1("delta").toString();
    reused[0] = u'D';
    EXPECT_EQ(Text(reused), QStringLiteral("Delta"));
    reused.append(u'!');
    EXPECT_EQ(Text(reused), QStringLiteral("Delta!"));
}

TEST(TextArena, AdoptMovesOnlyTextsThatOwnTheirAllocation) {
    TextArena arena;
    const Text inBlock = arena.latin1("first");

    Text own = QStringLiteral("A Vida é Bela").toLower();  // an allocation of its own
    const void* ownBlock = blockOf(own);
    arena.adopt(own);
    EXPECT_EQ(own, QStringLiteral("a vida é bela"));
    EXPECT_EQ(blockOf(own), blockOf(inBlock));
    EXPECT_NE(blockOf(own), ownBlock);

    // A text shared with a pool stays shared; a long one keeps its allocation.
    const Text pooled = QString::number(12345);
    Text shared = pooled;
    arena.adopt(shared);
    EXPECT_EQ(blockOf(shared), blockOf(pooled));
    Text longText = QString(TextArena::kLongest + 1, u'z');
    const void* longBlock = blockOf(longText);
    arena.adopt(longText);
    EXPECT_EQ(blockOf(longText), longBlock);
    Text none;
    arena.adopt(none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(TextArena, ManyTextsFillBlocksThatEachLiveAsLongAsTheirTexts) {
    std::vector<Text> texts;
    {
        TextArena arena;
        for (int i = 0; i < 20000; ++i)
            texts.push_back(arena.latin1("http://images.example/posters/" + std::to_string(i) + ".jpg"));
    }
    EXPECT_NE(blockOf(texts.front()), blockOf(texts.back()));
    texts.erase(texts.begin() + 1, texts.end() - 1);
    EXPECT_EQ(texts.front(), QStringLiteral("http://images.example/posters/0.jpg"));
    EXPECT_EQ(texts.back(), QStringLiteral("http://images.example/posters/19999.jpg"));
}

TEST(CatalogText, ReadsAndComparesAsTheQStringItWasMadeFrom) {
    const std::vector<QString> strings = {QString(), QStringLiteral("a"), QStringLiteral("B"), QStringLiteral("ab"),
                                          QStringLiteral("Ação"), QStringLiteral("ação"), QStringLiteral("z\U0001F600"),
                                          QStringLiteral("z\uFFFD")};
    for (const QString& x : strings) {
        const Text tx = x;
        EXPECT_EQ(tx.toString(), x);
        EXPECT_EQ(tx.isEmpty(), x.isEmpty());
        for (const QString& y : strings) {
            const Text ty = y;
            EXPECT_EQ(tx == ty, x == y) << x.toStdString() << " " << y.toStdString();
            EXPECT_EQ(tx == y, x == y);
            EXPECT_EQ(tx < ty, x < y) << x.toStdString() << " " << y.toStdString();
            EXPECT_EQ(tx < y, x < y);
        }
    }
    EXPECT_TRUE(Text("Ação") == "Ação");
    EXPECT_TRUE(Text("1") == QLatin1StringView("1"));
}

TEST(CatalogText, AQStringOfATextSharesItsCharactersBothWays) {
    const Text made = QStringLiteral("Cidade Alta").toUpper();
    const QString asString = made;
    EXPECT_EQ(asString.constData(), made.view().data());
    const Text again = asString;
    EXPECT_EQ(again.view().data(), made.view().data());
    // A QString that is only a part of another's characters is copied.
    const QString whole = QStringLiteral("0123456789");
    const Text part = QStringView(whole).mid(2, 4).toString();
    EXPECT_EQ(part, QStringLiteral("2345"));
    // The copies hold the characters after the first text and its QStrings are gone.
    Text copy;
    {
        const Text first = QStringLiteral("temporário").toLower();
        copy = first;
    }
    EXPECT_EQ(copy, QStringLiteral("temporário"));
}
