#include "core/catalog/text_arena.h"

#include <gtest/gtest.h>
#include <memory>
#include <vector>

using catalog::TextArena;

namespace {

// The block a text's characters lie in (null for a text without an allocation).
const void* blockOf(QString& t) { return t.data_ptr().d_ptr(); }

}  // namespace

TEST(TextArena, TextsReadAsTheirBytesTerminatedAndShareOneBlock) {
    TextArena arena;
    const std::vector<std::string> bytes = {"1234", "Filme de Ação", std::string("caf\xe9", 4), "x",
                                            std::string(TextArena::kLongest, 'a')};
    std::vector<QString> texts;
    for (const std::string& b : bytes) texts.push_back(arena.latin1(b));
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const QString expected = QString::fromLatin1(bytes[i].data(), static_cast<qsizetype>(bytes[i].size()));
        EXPECT_EQ(texts[i], expected) << i;
        EXPECT_EQ(texts[i].utf16()[texts[i].size()], 0) << i;  // no copy was needed to terminate it
        EXPECT_EQ(blockOf(texts[i]), blockOf(texts[0])) << i;
    }
    EXPECT_TRUE(arena.latin1("").isEmpty());
    QString longText = arena.latin1(std::string(TextArena::kLongest + 1, 'b'));
    EXPECT_NE(blockOf(longText), blockOf(texts[0]));
    EXPECT_EQ(longText.size(), TextArena::kLongest + 1);
}

TEST(TextArena, TextsOutliveTheArenaAndAChangeNeverReachesAnother) {
    QString a, b, c;
    {
        TextArena arena;
        a = arena.latin1("alpha");
        b = arena.latin1("beta");
        c = arena.latin1("gamma");
    }
    // Three texts hold the block: a change copies the text out.
    a.append(QStringLiteral(" and more than the block's next text"));
    a[0] = u'A';
    EXPECT_EQ(a, QStringLiteral("Alpha and more than the block's next text"));
    EXPECT_EQ(b, QStringLiteral("beta"));
    EXPECT_EQ(c, QStringLiteral("gamma"));
    // The last text of a block may change in place: nothing else reads the block any more.
    a = QString();
    b = QString();
    c.append(QStringLiteral("!"));
    c.prepend(QStringLiteral("<"));
    EXPECT_EQ(c, QStringLiteral("<gamma!"));
}

TEST(TextArena, AdoptMovesOnlyTextsThatOwnTheirAllocation) {
    TextArena arena;
    const QString inBlock = arena.latin1("first");

    QString own = QStringLiteral("A Vida é Bela").toLower();  // an allocation of its own
    arena.adopt(own);
    EXPECT_EQ(own, QStringLiteral("a vida é bela"));
    QString first = inBlock;
    EXPECT_EQ(blockOf(own), blockOf(first));

    // A text shared with a pool stays shared; a long one keeps its allocation.
    const QString pooled = QString::number(12345);
    QString shared = pooled;
    QString copyOfShared = shared;
    arena.adopt(shared);
    EXPECT_EQ(blockOf(shared), blockOf(copyOfShared));
    QString longText = QString(TextArena::kLongest + 1, u'z');
    const void* longBlock = blockOf(longText);
    arena.adopt(longText);
    EXPECT_EQ(blockOf(longText), longBlock);
    QString none;
    arena.adopt(none);
    EXPECT_TRUE(none.isNull());
}

TEST(TextArena, ManyTextsFillBlocksThatEachLiveAsLongAsTheirTexts) {
    std::vector<QString> texts;
    {
        TextArena arena;
        for (int i = 0; i < 20000; ++i)
            texts.push_back(arena.latin1("http://images.example/posters/" + std::to_string(i) + ".jpg"));
    }
    QString first = texts.front();
    QString last = texts.back();
    EXPECT_NE(blockOf(first), blockOf(last));
    texts.erase(texts.begin() + 1, texts.end() - 1);
    EXPECT_EQ(texts.front(), QStringLiteral("http://images.example/posters/0.jpg"));
    EXPECT_EQ(texts.back(), QStringLiteral("http://images.example/posters/19999.jpg"));
}
