#include "core/catalog/media_track_label.h"

#include <gtest/gtest.h>

using media_track_label::mediaLanguageName;
using media_track_label::mediaTrackLabel;
using media_track_label::TrackLabelOptions;

namespace {
std::optional<QString> opt(const char* s) { return s ? std::optional<QString>(QString::fromUtf8(s)) : std::nullopt; }
TrackLabelOptions audio(std::optional<int> channels, const char* codec) {
    TrackLabelOptions o;
    o.channels = channels;
    o.codec = opt(codec);
    return o;
}
TrackLabelOptions sub(bool forced = false) {
    TrackLabelOptions o;
    o.forced = forced;
    o.subtitle = true;
    return o;
}
}  // namespace

TEST(MediaTrackLabel, AudioAndSubtitleLabels) {
    struct Case {
        const char* what;
        int index;
        const char* language;
        const char* title;
        const char* ui;
        TrackLabelOptions options;
        const char* expected;
    };
    const Case cases[] = {
        {"code, codec and channels", 0, "eng", nullptr, "en", audio(6, "ac3"), "English · AC3 · 6 ch"},
        {"the title refines the language", 0, "por", "Brazilian Portuguese", "pt", {}, "Português (Brasil)"},
        {"the track's code is more specific", 0, "pt-br", "Portuguese", "pt", {}, "Português (Brasil)"},
        {"the title names another language", 0, "en", "Português", "en", {}, "English · Português"},
        {"unknown code shown as it comes", 0, "xyz", nullptr, "pt", {}, "xyz"},
        {"und is no language", 0, "und", nullptr, "pt", {}, "Faixa 1"},
        {"unknown is no language, English", 2, "unknown", nullptr, "en", {}, "Track 3"},
        {"no language, the title stands", 1, nullptr, "Director's commentary", "en", {}, "Director's commentary"},
        {"language only from the title", 0, nullptr, "English - Commentary", "pt", {}, "Inglês · Commentary"},
        {"a word must end at a separator", 0, nullptr, "portuguesa", "pt", {}, "portuguesa"},
        {"a separator after the word", 0, nullptr, "Portuguese-Dub", "en", {}, "Portuguese · Dub"},
        {"bracket after the word", 0, nullptr, "Español[Latino]", "en", {}, "Spanish · [Latino]"},
        {"region names, English", 0, "pt_PT", nullptr, "en", {}, "Portuguese (Portugal)"},
        {"region name unknown is upper-cased", 0, "por-br-x", nullptr, "pt", {}, "Português (Brasil, X)"},
        {"script regions", 0, "zh-hant", nullptr, "pt", {}, "Chinês (Tradicional)"},
        {"codec already in the title", 0, nullptr, "AC3 5.1", "pt", audio(std::nullopt, "ac3"), "AC3 5.1"},
        {"zero channels add nothing", 0, "fre", nullptr, "pt", audio(0, " "), "Francês"},
        {"subtitle forced by its title", 0, "por", "Português (Forçado)", "pt", sub(), "Português [Forçada]"},
        {"subtitle forced by the engine", 0, "eng", "SDH", "en", sub(true), "English [Forced] · SDH"},
        {"not forced", 0, "eng", "Not forced", "en", sub(), "English · Not forced"},
        {"forced: no", 0, "eng", "forced: no", "en", sub(), "English · forced: no"},
        {"sem forçadas", 0, "por", "Sem forçadas", "pt", sub(), "Português · Sem forçadas"},
        {"forced word in audio stays", 0, "eng", "Forced", "en", {}, "English · Forced"},
        {"forced in other case", 0, "spa", "FORCED", "en", sub(), "Spanish [Forced]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mediaTrackLabel(c.index, opt(c.language), opt(c.title), QString::fromLatin1(c.ui), c.options),
                  QString::fromUtf8(c.expected))
            << c.what;
}

TEST(MediaTrackLabel, LanguageNamesAndCodes) {
    EXPECT_EQ(mediaLanguageName("pt-br", "en"), "Portuguese (Brazil)");
    EXPECT_EQ(mediaLanguageName("pt-br", "pt"), "Português (Brasil)");
    EXPECT_EQ(mediaLanguageName("  Klingon ", "en"), "Klingon");
    EXPECT_EQ(mediaLanguageName("es_419", "pt"), "Espanhol (América Latina)");
    EXPECT_EQ(mediaLanguageName("ENG-us", "en"), "English (United States)");
    EXPECT_EQ(media_track_label::detail::code("eng-us"), "en-us");
    EXPECT_EQ(media_track_label::detail::code("pob-x"), "pt-br-x");
    EXPECT_EQ(media_track_label::detail::code("xx-br"), "");
    EXPECT_EQ(media_track_label::detail::code("en-u s"), "");
    EXPECT_EQ(media_track_label::detail::tidy(" - ( ) [] Dub |"), "Dub");
}
