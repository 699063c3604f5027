#pragma once
// The text shown for an audio or subtitle track: its language in the interface language
// (Portuguese or English names, the region in parentheses), what is left of its title, a
// forced mark for subtitles, the codec and the channel count.
#include <QString>
#include <optional>

namespace media_track_label {

struct TrackLabelOptions {
    std::optional<int> channels;  // audio
    std::optional<QString> codec;
    bool forced = false;    // the engine marks the subtitle as forced
    bool subtitle = false;  // a subtitle track (the title may mark it forced)
};

// index: the track's position among the listed tracks (0 first); uiLang "en" gives English
// texts, anything else Portuguese.
QString mediaTrackLabel(int index, const std::optional<QString>& language, const std::optional<QString>& title,
                        const QString& uiLang, const TrackLabelOptions& options = {});

// The name of a language code or name ("pt-br" -> "Português (Brasil)"); an unknown text is
// given back trimmed.
QString mediaLanguageName(const QString& code, const QString& uiLang);

namespace detail {
// The table code of a language text ("por_BR" -> "pt-br", "por-br-x" -> "pt-br-x"), "" when
// unknown.
QString code(const QString& text);
// Empty bracket pairs removed, leading and trailing blanks and separators cut, trimmed.
QString tidy(const QString& text);
}  // namespace detail

}  // namespace media_track_label
