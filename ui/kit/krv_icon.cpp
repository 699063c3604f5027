#include "ui/kit/krv_icon.h"

#include "platform/ui/fonts.h"
#include "platform/ui/sized_box.h"
#include "platform/ui/svg.h"
#include "platform/ui/text_style.h"

#include <array>
#include <unordered_map>
#include <utility>

namespace {

using Entry = std::pair<const char*, const char*>;

// The inner markup of each icon, drawn on the 24-unit grid in the root element's line style.
// Shapes that must be solid say fill='currentColor' (and stroke='none' when they have no
// outline). The circular arrows are a 270 degree arc of radius 9 around the centre whose
// open quarter is on the left (turning left) or the right (turning right), with the arrow head
// at the arc's upper end.
#define KRV_ARC_LEFT "<path d='M5.64 18.36A9 9 0 1 0 5.64 5.64M9.41 5.84L5.21 6.06L5.43 1.87'/>"
#define KRV_ARC_RIGHT "<path d='M18.36 18.36A9 9 0 1 1 18.36 5.64M18.57 1.87L18.79 6.06L14.59 5.84'/>"
#define KRV_HEART "M12 20.6L4.21 12.11A4.6 4.6 0 1 1 12 7.66A4.6 4.6 0 1 1 19.79 12.11Z"
#define KRV_THIRTY(x)                                                                                 \
    "<text x='" x "' y='15.4' font-size='7.5' font-weight='800' font-family='Manrope' "             \
    "text-anchor='middle' fill='currentColor' stroke='none'>30</text>"

constexpr std::array<Entry, 32> kFirst{{
    {"search", "<circle cx='11' cy='11' r='7'/><path d='M20 20l-3.5-3.5'/>"},
    {"settings",
     "<circle cx='12' cy='12' r='3'/>"
     "<path d='M10.02 4.87L10.35 2.14L13.65 2.14L13.98 4.87A7.4 7.4 0 0 1 15.64 5.56L17.81 3.86L20.14 6.19"
     "L18.44 8.36A7.4 7.4 0 0 1 19.13 10.02L21.86 10.35L21.86 13.65L19.13 13.98A7.4 7.4 0 0 1 18.44 15.64"
     "L20.14 17.81L17.81 20.14L15.64 18.44A7.4 7.4 0 0 1 13.98 19.13L13.65 21.86L10.35 21.86L10.02 19.13"
     "A7.4 7.4 0 0 1 8.36 18.44L6.19 20.14L3.86 17.81L5.56 15.64A7.4 7.4 0 0 1 4.87 13.98L2.14 13.65"
     "L2.14 10.35L4.87 10.02A7.4 7.4 0 0 1 5.56 8.36L3.86 6.19L6.19 3.86L8.36 5.56A7.4 7.4 0 0 1 10.02 4.87Z'/>"},
    {"heart", "<path d='" KRV_HEART "'/>"},
    {"heart-fill", "<path d='" KRV_HEART "' fill='#FF3B47' stroke='#FF3B47'/>"},
    {"star",
     "<path d='M12 2.5L14.65 8.86L21.51 9.41L16.28 13.89L17.88 20.59L12 17L6.12 20.59L7.72 13.89L2.49 9.41"
     "L9.35 8.86Z' fill='#FFC53D' stroke='none'/>"},
    {"recent", KRV_ARC_LEFT "<path d='M12 7v5l3 2'/>"},
    {"replay", KRV_ARC_LEFT "<path d='M10 8.6v6.8l5.6-3.4z' fill='currentColor' stroke='none'/>"},
    {"restart", KRV_ARC_LEFT},
    {"play",
     "<path d='M8.91 5.09L19.09 10.91Q21 12 19.09 13.09L8.91 18.91Q7 20 7 17.8L7 6.2Q7 4 8.91 5.09Z' "
     "fill='currentColor' stroke='none'/>"},
    {"pause",
     "<rect x='6' y='4.5' width='4' height='15' rx='1.2' fill='currentColor' stroke='none'/>"
     "<rect x='14' y='4.5' width='4' height='15' rx='1.2' fill='currentColor' stroke='none'/>"},
    {"prev", "<path d='M19 5.5v13L9 12z' fill='currentColor'/><path d='M5 5.5v13'/>"},
    {"next", "<path d='M5 5.5v13L15 12z' fill='currentColor'/><path d='M19 5.5v13'/>"},
    {"back30", KRV_ARC_LEFT KRV_THIRTY("12.5")},
    {"fwd30", KRV_ARC_RIGHT KRV_THIRTY("11.5")},
    {"subtitles", "<rect x='3' y='5' width='18' height='14' rx='2.5'/><path d='M7 11.5h6M7 15h10'/>"},
    {"audio",
     "<path d='M4 9.5h3.5L12 5.5v13l-4.5-4H4z'/><path d='M15.5 9.2a4 4 0 0 1 0 5.6M18.4 6.3a8 8 0 0 1 0 11.4'/>"},
    {"calendar", "<rect x='3' y='4.5' width='18' height='17' rx='2.5'/><path d='M3 9.8h18M8 2.5v4M16 2.5v4'/>"},
    {"trailer", "<rect x='2.5' y='5' width='19' height='14' rx='2.5'/><path d='M10 9.3v5.4l4.6-2.7z' fill='currentColor'/>"},
    {"plus", "<path d='M12 5v14M5 12h14'/>"},
    {"check", "<path d='M5 12.5l4.5 4.5L19 7'/>"},
    {"chevron", "<path d='M9 5l7 7-7 7'/>"},
    {"info", "<circle cx='12' cy='12' r='9'/><path d='M12 11v5.8'/><circle cx='12' cy='7.6' r='1.3' fill='currentColor' stroke='none'/>"},
    {"lock", "<rect x='4' y='10.5' width='16' height='11' rx='2.2'/><path d='M8 10.5V7.5a4 4 0 0 1 8 0v3M12 15v2.2'/>"},
    {"user", "<circle cx='12' cy='8' r='4'/><path d='M4.5 20.5c.8-3.8 3.8-6 7.5-6s6.7 2.2 7.5 6'/>"},
    {"globe",
     "<circle cx='12' cy='12' r='9'/>"
     "<path d='M3 12h18M12 3c-2.8 2.6-4.2 5.6-4.2 9s1.4 6.4 4.2 9M12 3c2.8 2.6 4.2 5.6 4.2 9s-1.4 6.4-4.2 9'/>"},
    {"eye-off",
     "<path d='M2.5 12S6 5.8 12 5.8 21.5 12 21.5 12 18 18.2 12 18.2 2.5 12 2.5 12z'/><circle cx='12' cy='12' r='3'/>"
     "<path d='M4 4l16 16'/>"},
    {"refresh", KRV_ARC_RIGHT},
    {"live", "<rect x='3' y='8' width='18' height='13' rx='2.5'/><path d='M8 3.5l4 4 4-4'/>"},
    {"film",
     "<rect x='3' y='3' width='18' height='18' rx='2.5'/>"
     "<path d='M7.5 3v18M16.5 3v18M3 7.5h4.5M3 12h4.5M3 16.5h4.5M16.5 7.5H21M16.5 12H21M16.5 16.5H21'/>"},
    {"series", "<rect x='3' y='8' width='18' height='13' rx='2.5'/><path d='M6 5h12M8.5 2.5h7'/>"},
    {"wifi-off",
     "<path d='M8.88 16.19A4.2 4.2 0 0 1 15.12 16.19M5.76 13.38A8.4 8.4 0 0 1 18.24 13.38"
     "M2.64 10.57A12.6 12.6 0 0 1 21.36 10.57'/>"
     "<circle cx='12' cy='19.4' r='1.3' fill='currentColor' stroke='none'/><path d='M3.5 3.5l17 17'/>"},
    {"sort", "<path d='M4 6h10M4 12h7M4 18h4M18 5v14M15 16l3 3 3-3'/>"},
}};

constexpr std::array<Entry, 8> kSecond{{
    {"shield", "<path d='M12 2.8l7.5 3v5.7c0 4.7-3.2 8.4-7.5 9.9-4.3-1.5-7.5-5.2-7.5-9.9V5.8z'/>"},
    {"tv", "<rect x='3' y='4' width='18' height='13' rx='2.5'/><path d='M12 17v3.5M8 20.5h8'/>"},
    {"logout", "<path d='M10 3.5H5.5a2 2 0 0 0-2 2v13a2 2 0 0 0 2 2H10M10 12h10.5M16.5 8l4 4-4 4'/>"},
    {"list",
     "<path d='M9 6h11.5M9 12h11.5M9 18h11.5'/>"
     "<circle cx='4.5' cy='6' r='1.3' fill='currentColor' stroke='none'/>"
     "<circle cx='4.5' cy='12' r='1.3' fill='currentColor' stroke='none'/>"
     "<circle cx='4.5' cy='18' r='1.3' fill='currentColor' stroke='none'/>"},
    {"close", "<path d='M6 6l12 12M18 6L6 18'/>"},
    {"expand",
     "<path d='M3.5 8.5v-5h5M15.5 3.5h5v5M20.5 15.5v5h-5M8.5 20.5h-5v-5'/>"
     "<path d='M9.5 9.5L4 4M14.5 9.5L20 4M14.5 14.5L20 20M9.5 14.5L4 20'/>"},
    {"trash",
     "<path d='M3.5 6.5h17M9 6.5V4.2h6v2.3M5.5 6.5l1 13a1.8 1.8 0 0 0 1.8 1.6h7.4a1.8 1.8 0 0 0 1.8-1.6l1-13"
     "M10 10.5v6.5M14 10.5v6.5'/>"},
    {"broadcast",
     "<circle cx='12' cy='12' r='2' fill='currentColor' stroke='none'/>"
     "<path d='M8.02 15.34A5.2 5.2 0 0 1 8.02 8.66M15.98 8.66A5.2 5.2 0 0 1 15.98 15.34"
     "M4.95 17.91A9.2 9.2 0 0 1 4.95 6.09M19.05 6.09A9.2 9.2 0 0 1 19.05 17.91'/>"},
}};

#undef KRV_ARC_LEFT
#undef KRV_ARC_RIGHT
#undef KRV_HEART
#undef KRV_THIRTY

const char* innerMarkup(const QString& name) {
    // The first table, then the second.
    for (const Entry& e : kFirst)
        if (name == QLatin1String(e.first)) return e.second;
    for (const Entry& e : kSecond)
        if (name == QLatin1String(e.first)) return e.second;
    return nullptr;
}

QByteArray wrap(const char* inner) {
    return QByteArrayLiteral(
               "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' width='24' height='24' fill='none' "
               "stroke='currentColor' stroke-width='2.2' stroke-linecap='round' stroke-linejoin='round'>") +
           inner + QByteArrayLiteral("</svg>");
}

}  // namespace

const QByteArray& KrvIcon::document(const QString& name) {
    // Built once per name, so the SVG cache sees the same bytes every frame.
    static std::unordered_map<QString, QByteArray> documents;
    static const QByteArray none;
    if (auto it = documents.find(name); it != documents.end()) return it->second;
    const char* inner = innerMarkup(name);
    if (!inner) return none;
    // back30 and fwd30 draw their figures in the bundled family.
    ui::fonts::ensureLoaded();
    return documents.emplace(name, wrap(inner)).first->second;
}

const QStringList& KrvIcon::names() {
    static const QStringList all = [] {
        QStringList out;
        for (const Entry& e : kFirst) out << QString::fromLatin1(e.first);
        for (const Entry& e : kSecond) out << QString::fromLatin1(e.first);
        return out;
    }();
    return all;
}

ui::ViewPtr KrvIcon::build(ui::BuildContext& context) const {
    const QByteArray& doc = document(name);
    if (doc.isEmpty()) return ui::SizedBox{.width = size, .height = size};
    QColor resolved = color.value_or(ui::DefaultTextStyle::of(context).color.value_or(QColor(Qt::white)));
    return ui::SvgPicture{.markup = doc, .size = {size, size}, .color = resolved};
}
