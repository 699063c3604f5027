// The built-in text tables (sizes, the same keys and placeholders in both languages, the keys
// screens compose from prefixes), the lookup order and its fallbacks, placeholders, and the
// shared reason and playback error texts.
#include "ui/kit/error_texts.h"
#include "ui/kit/strings.h"
#include "ui/kit/theme.h"

#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>
#include <limits>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Each test starts in Portuguese on a desktop and leaves the globals as it found them.
class Texts : public ::testing::Test {
protected:
    void SetUp() override {
        _lang = Strings::lang().value();
        _tv = Strings::tv;
        Strings::lang().setValue(QStringLiteral("pt"));
        Strings::tv = false;
    }
    void TearDown() override {
        Strings::lang().setValue(_lang);
        Strings::tv = _tv;
    }
    static void use(const char* lang, bool tv) {
        Strings::lang().setValue(QString::fromLatin1(lang));
        Strings::tv = tv;
    }

private:
    QString _lang;
    bool _tv = false;
};

QSet<QString> keysOf(const kit::TextTable& table, const char* lang) {
    QSet<QString> keys;
    auto it = table.find(QString::fromLatin1(lang));
    if (it == table.end()) return keys;
    for (auto k = it->second.cbegin(); k != it->second.cend(); ++k) keys.insert(k.key());
    return keys;
}

QSet<QString> placeholders(const QString& text) {
    static const QRegularExpression re(QStringLiteral("\\{[a-z]+\\}"));
    QSet<QString> found;
    for (auto m = re.globalMatch(text); m.hasNext();) found.insert(m.next().captured());
    return found;
}

}  // namespace

TEST_F(Texts, TablesHoldTheirKeyCountsInBothLanguages) {
    struct Case {
        const char* name;
        const kit::TextTable& table;
        qsizetype keys;
    } const cases[] = {{"device wording", kit::deviceWording(), 3}, {"extra", kit::extraTexts(), 119}, {"main", kit::mainTexts(), 287}};
    QSet<QString> all;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.table.size(), 2u) << "only pt and en";
        const QSet<QString> pt = keysOf(c.table, "pt"), en = keysOf(c.table, "en");
        EXPECT_EQ(pt.size(), c.keys);
        EXPECT_EQ(en.size(), c.keys);
        EXPECT_EQ(pt, en) << "in pt only: " << qPrintable(QStringList((pt - en).values()).join(' '))
                          << "; in en only: " << qPrintable(QStringList((en - pt).values()).join(' '));
        all += pt;
    }
    EXPECT_EQ(all.size(), 402);
}

TEST_F(Texts, EveryTextHasTheSamePlaceholdersInBothLanguagesAndAWellFormedKey) {
    static const QRegularExpression keyForm(QStringLiteral("^[a-z][a-z0-9]*(_[a-z0-9]+)*$"));
    for (const kit::TextTable* table : {&kit::deviceWording(), &kit::extraTexts(), &kit::mainTexts()}) {
        const auto& pt = table->at(QStringLiteral("pt"));
        const auto& en = table->at(QStringLiteral("en"));
        for (auto it = pt.cbegin(); it != pt.cend(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_TRUE(keyForm.match(it.key()).hasMatch());
            ASSERT_TRUE(en.contains(it.key()));
            EXPECT_FALSE(it.value().trimmed().isEmpty());
            EXPECT_FALSE(en.value(it.key()).trimmed().isEmpty());
            EXPECT_EQ(placeholders(it.value()), placeholders(en.value(it.key())));
        }
    }
}

TEST_F(Texts, SharedKeysStandInBothTablesAsTheyShould) {
    const auto& extra = kit::extraTexts();
    const auto& main = kit::mainTexts();
    for (const char* lang : {"pt", "en"}) {
        const QString l = QString::fromLatin1(lang);
        for (const char* key : {"login_err_invalid_device_key", "login_err_bad_request", "login_err_server_error", "login_err_transport"}) {
            SCOPED_TRACE(std::string(lang) + " " + key);
            ASSERT_TRUE(extra.at(l).contains(QString::fromLatin1(key)));
            EXPECT_EQ(extra.at(l).value(QString::fromLatin1(key)), main.at(l).value(QString::fromLatin1(key)));
        }
        // The device wording replaces the television wording of the main texts.
        for (const QString& key : keysOf(kit::deviceWording(), lang)) {
            SCOPED_TRACE(std::string(lang) + " " + key.toStdString());
            ASSERT_TRUE(main.at(l).contains(key));
            EXPECT_NE(kit::deviceWording().at(l).value(key), main.at(l).value(key));
        }
    }
}

TEST_F(Texts, KeysThatScreensComposeFromAPrefixAllResolve) {
    const char* prefixed[] = {
        "list_reason_invalid", "list_reason_refused", "list_reason_expired", "list_reason_down", "list_reason_slow",
        "catalog_order_newest", "catalog_order_oldest", "catalog_order_alphabetical",
        "fl_fit_original", "fl_fit_zoom", "fl_fit_stretch", "fl_fit_original_hint", "fl_fit_zoom_hint", "fl_fit_stretch_hint",
        "fl_ver_leg", "fl_ver_dub", "fl_ver_dual", "fl_ver_nacional", "fl_ver_estendida",
        "login_err_partner_not_found", "login_err_invalid_credentials", "login_err_line_expired",
        "login_err_partner_unreachable", "login_err_too_many_attempts", "login_err_device_blocked",
        "login_err_login_disabled", "login_err_invalid_device_key", "login_err_bad_request", "login_err_server_error",
        "login_err_generic", "login_err_transport", "login_err_empty", "login_err_code_format", "login_err_device_access",
    };
    for (bool tv : {false, true})
        for (const char* lang : {"pt", "en"}) {
            use(lang, tv);
            for (const char* key : prefixed) EXPECT_NE(kit::tr(QString::fromLatin1(key)), QString::fromLatin1(key)) << lang << " " << key;
        }
}

TEST_F(Texts, LookupOrderAndFallbacks) {
    // Small tables in which every place a key can stand has its own text.
    const kit::TextTable device{{"en", {{"k", "device en"}, {"dev_only", "device en only"}}},
                                {"pt", {{"k", "device pt"}}}};
    const kit::TextTable extra{{"en", {{"k", "extra en"}, {"ex", "extra en"}}}, {"pt", {{"k", "extra pt"}, {"ex_pt", "extra pt only"}}}};
    const kit::TextTable main{{"en", {{"k", "main en"}, {"ex", "main en"}, {"m", "main en"}}},
                              {"pt", {{"k", "main pt"}, {"m", "main pt"}, {"pt_only", "main pt only"}, {"dev_only", "main pt"}}}};
    struct Case {
        const char* lang;
        bool tv;
        const char* key;
        std::optional<QString> want;
    } const cases[] = {
        {"en", false, "k", "device en"},         // not a television: the device wording first
        {"en", true, "k", "extra en"},           // a television skips it
        {"pt", false, "k", "device pt"},
        {"en", false, "ex", "extra en"},         // the extra texts before the main ones
        {"en", false, "m", "main en"},
        {"en", false, "pt_only", "main pt only"},  // a key missing in the language: Portuguese main texts
        {"en", false, "ex_pt", std::nullopt},     // the extra texts are no fallback
        {"pt", false, "ex_pt", "extra pt only"},
        {"en", true, "dev_only", "main pt"},      // a television never reads the device wording
        {"en", false, "dev_only", "device en only"},
        {"xx", false, "m", "main pt"},            // an unknown language reads Portuguese
        {"xx", false, "k", "main pt"},
        {"en", false, "nothing", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kit::detail::lookup(device, extra, main, QString::fromLatin1(c.lang), c.tv, QString::fromLatin1(c.key)), c.want)
            << c.lang << " tv=" << c.tv << " " << c.key;
}

TEST_F(Texts, TheRealTablesFollowTheDeviceAndTheLanguage) {
    struct Case {
        const char* lang;
        bool tv;
        const char* key;
        QString want;
    } const cases[] = {
        {"en", false, "network_text", "This device could not reach the server."},
        {"en", true, "network_text", "The TV could not reach the server."},
        {"pt", false, "network_text", "O aparelho não conseguiu falar com o servidor."},
        {"pt", true, "network_text", "A TV não conseguiu falar com o servidor."},
        {"pt", true, "network_step1", "Confira o cabo de rede ou o Wi-Fi da TV."},
        {"en", false, "network_step1", "Check your Wi-Fi or mobile data."},
        {"pt", false, "exit_title", "Sair do Korvane?"},
        {"en", false, "exit_title", "Exit Korvane?"},
        {"en", false, "stay", "Stay here"},
        {"en", false, "no_such_key", "no_such_key"},  // a key in no table shows itself
        {"xx", false, "exit", "Sair"},                // an unknown language falls back to Portuguese
        {"xx", false, "kb_space", "kb_space"},        // ... but not to the extra texts
        {"en", false, "kb_space", "space"},
    };
    for (const Case& c : cases) {
        use(c.lang, c.tv);
        EXPECT_EQ(kit::tr(QString::fromLatin1(c.key)), c.want) << c.lang << " tv=" << c.tv << " " << c.key;
    }
}

TEST_F(Texts, PlaceholdersAreFilledInOrderAndUnknownOnesStay) {
    EXPECT_EQ(kit::tr("version", {{"v", "2.0.9"}}), "Versão 2.0.9");
    EXPECT_EQ(kit::tr("version", {{"v", std::nullopt}}), "Versão ");
    EXPECT_EQ(kit::tr("version"), "Versão {v}");
    EXPECT_EQ(kit::tr("stopped_at", {{"t", "5 min"}}), "Parou em 5 min de {d}");
    EXPECT_EQ(kit::tr("qf_source_of", {{"f", "FHD"}, {"i", 2}, {"n", qint64(3)}}), "FHD · fonte 2 de 3");
    use("en", false);
    EXPECT_EQ(kit::tr("version", {{"v", QStringLiteral("2.0.9")}}), "Version 2.0.9");
    EXPECT_EQ(kit::tr("no_results", {{"q", "{q}"}}), "Nothing found for “{q}”");
    // Every occurrence, entries in the map's order, and a value that is itself a placeholder.
    EXPECT_EQ(kit::detail::fill("{n} and {n}", {{"n", 3}}), "3 and 3");
    EXPECT_EQ(kit::detail::fill("{a}/{b}", {{"a", "{b}"}, {"b", "x"}}), "x/x");
    EXPECT_EQ(kit::detail::fill("{a}/{b}", {{"b", "x"}, {"a", "{b}"}}), "{b}/x");
    EXPECT_EQ(kit::detail::fill("{a}", {{"a", 1.5}}), "1.5");
    // A key without text shows the key, placeholders filled all the same.
    EXPECT_EQ(kit::tr("missing_{n}", {{"n", 7}}), "missing_7");
}

TEST_F(Texts, CountsGroupTheirThousandsByLanguage) {
    const struct {
        qint64 count;
        const char* pt;
        const char* en;
    } cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1.000", "1,000"},
        {12851, "12.851", "12,851"},
        {80000, "80.000", "80,000"},
        {1234567, "1.234.567", "1,234,567"},
        {-1234, "-1.234", "-1,234"},
        {std::numeric_limits<qint64>::max(), "9.223.372.036.854.775.807", "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) {
        use("pt", true);
        EXPECT_EQ(kit::formatCount(c.count), QString::fromUtf8(c.pt)) << c.count;
        use("en", true);
        EXPECT_EQ(kit::formatCount(c.count), QString::fromUtf8(c.en)) << c.count;
    }
}

TEST_F(Texts, ListIssueReasons) {
    struct Case {
        const char* lang;
        const char* reason;
        QString want;
    } const cases[] = {
        {"pt", "", "O servidor respondeu algo que não é uma lista. A lista pode estar vencida."},
        {"pt", "invalid", "O servidor respondeu algo que não é uma lista. A lista pode estar vencida."},
        {"pt", "expired", "A lista está vencida ou bloqueada no servidor."},
        {"pt", "refused", "A lista recusou o usuário ou a senha. A lista pode estar vencida."},
        {"en", "down", "The list server did not respond. The list may have expired."},
        {"en", "slow", "The list server did not respond in time. The list may have expired."},
        {"en", "expired", "The list is expired or blocked on the server."},
    };
    for (const Case& c : cases) {
        use(c.lang, false);
        EXPECT_EQ(kit::listIssueReasonText(QString::fromLatin1(c.reason)), c.want) << c.lang << " " << c.reason;
    }
}

TEST_F(Texts, PlaybackErrorTitleAndHintFollowConnectivity) {
    use("en", false);
    struct Case {
        bool live;
        std::optional<bool> online;
        QString title;
        std::optional<QString> hint;
    } const cases[] = {
        {true, false, "No internet connection", "Check the Wi-Fi or network cable and choose Try again."},
        {false, false, "No internet connection", "Check the Wi-Fi or network cable and choose Try again."},
        {true, true, "This channel is unavailable right now",
         "The device is connected, but the list server did not deliver it. Try again in a moment."},
        {false, true, "This video is unavailable right now",
         "The device is connected, but the list server did not deliver it. Try again in a moment."},
        {true, std::nullopt, "This video could not be played", std::nullopt},
        {false, std::nullopt, "This video could not be played", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "live=" << c.live << " online=" << (c.online ? int(*c.online) : -1));
        EXPECT_EQ(kit::playErrorTitle(c.live, c.online), c.title);
        EXPECT_EQ(kit::playErrorHint(c.online), c.hint);
    }
    use("pt", false);
    EXPECT_EQ(kit::playErrorTitle(true, true), "Este canal está indisponível agora");
}

TEST_F(Texts, ColoursAndTextStyles) {
    const QColor dim = C::b(0.84);
    EXPECT_EQ(dim.rgb() & 0xFFFFFF, 0x0A0C10u);
    EXPECT_NEAR(dim.alphaF(), 0.84, 0.005);
    EXPECT_EQ(C::w(0.14).rgb() & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_NEAR(C::w(0.14).alphaF(), 0.14, 0.005);
    EXPECT_EQ(C::b(2).alpha(), 255);
    EXPECT_EQ(C::w(-1).alpha(), 0);

    const ui::TextStyle plain = kit::t(26);
    EXPECT_EQ(plain.family, QStringLiteral("Manrope"));
    EXPECT_EQ(plain.size, 26);
    EXPECT_EQ(plain.weight, 600);
    EXPECT_EQ(plain.color, QColor(Qt::white));
    EXPECT_FALSE(plain.height.has_value());
    EXPECT_FALSE(plain.letterSpacing.has_value());
    EXPECT_EQ(plain.tabular, false);
    const ui::TextStyle styled = kit::t(40, {.color = C::secondary, .height = 1.45, .spacing = 0.02, .tabular = true, .w = 800});
    EXPECT_EQ(styled.color, QColor::fromRgba(0xFFC4C8D0));
    EXPECT_EQ(styled.height, 1.45);
    EXPECT_NEAR(*styled.letterSpacing, 0.8, 1e-9);  // spacing times size
    EXPECT_EQ(styled.tabular, true);
    EXPECT_EQ(styled.weight, 800);
}
