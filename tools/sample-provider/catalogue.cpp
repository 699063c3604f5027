// The generated catalogue: deterministic from the seed, with the shapes and the looseness
// real providers show (numbers as texts, null ids, 64-bit ids, empty texts, odd names).
#include "sample_provider.h"

#include <ctime>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>

namespace sample_provider {
namespace {

using J = nlohmann::ordered_json;

const char* kLiveWords[] = {"News", "Sports", "Cinema", "Kids", "Music", "Docs", "Nature", "Comedy",
                            "Globo", "Record", "Arena", "Premier", "Travel", "Food", "History", "Science"};
const char* kQualities[] = {" HD", " FHD", " 4K", " SD", "", " H265", " UHD"};
const char* kTitleWords[] = {"Ocean", "Cidade", "Noite", "Summer", "Orbit", "Ação", "Élite", "River", "Shadow",
                             "Garden", "Storm", "Coração", "Mountain", "Silent", "Golden", "Último", "Winter",
                             "Horizon", "Paixão", "Echo", "Desert", "Crown", "Signal", "Harbor"};
const char* kPrefixes[] = {"", "", "", "[PT] ", "BR | ", "US: ", "[4K] "};
const char* kSuffixes[] = {"", "", "", " 4K", " HDR", " Dublado", " Legendado", " (Dual Audio)", " [4K HDR]", " FHD"};
const char* kGenres[] = {"Drama", "Comedy", "Action", "Adventure", "Documentary", "Thriller"};

std::string base64(const std::string& in) {
    static const char* t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    int val = 0, bits = -6;
    for (unsigned char c : in) {
        val = (val << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(t[(val >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6) out.push_back(t[((val << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4) out.push_back('=');
    return out;
}

struct Rng {
    explicit Rng(std::uint32_t seed) : gen(seed) {}
    std::mt19937 gen;
    int upTo(int n) { return static_cast<int>(gen() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return upTo(100) < percent; }
};

// An id as a number, or (loosely) sometimes as its text.
J idValue(Rng& rng, long long id, bool loose) {
    if (loose && rng.chance(15)) return std::to_string(id);
    return id;
}

std::string categoryIdOf(int kindIndex, int i) { return std::to_string(kindIndex * 100 + i + 1); }
// The adult category of each kind carries a 64-bit id.
std::string adultCategoryId(int kindIndex) { return std::to_string(9007199254740993LL + kindIndex); }

J categories(const CatalogueShape& shape, int kindIndex, const char* kind) {
    J arr = J::array();
    for (int i = 0; i < shape.categories; ++i) {
        J c;
        c["category_id"] = categoryIdOf(kindIndex, i);
        c["category_name"] = std::string(i % 3 == 0 ? " " : "") + kind + " " + kGenres[i % 6] + " " + std::to_string(i + 1);
        if (shape.hostileNames) c["category_name"] = c["category_name"].get<std::string>() + " " + hostileName(i + 1);
        c["parent_id"] = 0;
        arr.push_back(c);
    }
    J adult;
    adult["category_id"] = shape.loose ? J(9007199254740993LL + kindIndex) : J(adultCategoryId(kindIndex));
    adult["category_name"] = std::string(kind) + " Adult XXX";
    adult["parent_id"] = 0;
    arr.push_back(adult);
    return arr;
}

std::string categoryFor(const CatalogueShape& shape, Rng& rng, int kindIndex) {
    if (shape.oneLiveCategory && kindIndex == 0) return categoryIdOf(0, 0);
    if (rng.chance(4)) return adultCategoryId(kindIndex);
    return categoryIdOf(kindIndex, rng.upTo(std::max(1, shape.categories)));
}

std::string titleOf(Rng& rng, int i, int& year) {
    year = 1960 + (i * 7 + rng.upTo(5)) % 65;
    std::string name = kPrefixes[rng.upTo(7)];
    name += kTitleWords[i % 24];
    if (i >= 24) name += std::string(" ") + kTitleWords[(i / 24) % 24];
    if (i >= 576) name += " " + std::to_string(i / 576 + 1);
    switch (rng.upTo(4)) {
    case 0: name += " (" + std::to_string(year) + ")"; break;
    case 1: name += " - " + std::to_string(year); break;
    default: break;
    }
    name += kSuffixes[rng.upTo(10)];
    return name;
}

}  // namespace

std::string hostileName(int i) {
    static const char* kinds[] = {
        "<b>Bold</b> &amp; <i>it</i> <script>alert(1)</script>",
        "Tab\tNew\nline\r\x01\x1f\x7f",
        "\u05e2\u05e8\u05d5\u05e5 \u05d7\u05d3\u05e9\u05d5\u05ea \u0627\u0644\u0623\u062e\u0628\u0627\u0631 \u202e\u200f",
        "<a href=\"http://x\">link</a> {name} %s %n \\ \"quoted\"",
    };
    std::string out = kinds[i % 4];
    if (i % 1000 == 9) {
        const std::string piece = std::string(" ") + kinds[(i / 1000 + 1) % 4];
        while (out.size() < 10000) out += piece;
        out.resize(10000);
        // Not cut inside a UTF-8 sequence.
        while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
        if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
    }
    return out;
}

Catalogue generate(const CatalogueShape& shape) {
    Rng rng(shape.seed);
    Catalogue out;
    out.shape = shape;
    const bool loose = shape.loose;
    const long long baseAdded = 1700000000;

    J live = J::array();
    int made = 0;
    for (int base = 0; made < shape.live; ++base) {
        const std::string baseName = std::string(kLiveWords[base % 16]) + (base >= 16 ? " " + std::to_string(base / 16 + 1) : "");
        const int variants = 1 + rng.upTo(3);
        const std::string category = categoryFor(shape, rng, 0);
        for (int v = 0; v < variants && made < shape.live; ++v, ++made) {
            const long long id = 1000 + made;
            J s;
            s["num"] = loose && rng.chance(20) ? J(std::to_string(made + 1)) : J(made + 1);
            s["name"] = (loose && rng.chance(5) ? " " : "") + baseName + kQualities[(base + v) % 7];
            if (shape.hostileNames) s["name"] = baseName + " " + hostileName(made);
            s["stream_type"] = "live";
            s["stream_id"] = loose && made == 7 ? J(nullptr) : idValue(rng, id, loose);
            s["stream_icon"] = rng.chance(10) ? "" : shape.imageBase + "/images/live/" + std::to_string(id) + ".png";
            s["epg_channel_id"] = loose && rng.chance(20) ? J(nullptr) : J(baseName + ".example");
            s["added"] = std::to_string(baseAdded + made);
            s["custom_sid"] = "";
            const bool archive = rng.chance(30);
            s["tv_archive"] = loose && archive && rng.chance(50) ? J("1") : J(archive ? 1 : 0);
            s["direct_source"] = "";
            s["tv_archive_duration"] = loose ? J(std::to_string(archive ? 3 : 0)) : J(archive ? 3 : 0);
            s["category_id"] = category;
            s["category_ids"] = J::array({std::atoll(category.c_str())});
            s["thumbnail"] = "";
            live.push_back(s);
            if (!s["stream_id"].is_null()) out.liveIds.push_back(std::to_string(id));
        }
    }
    if (loose) live.push_back("not an object");

    J vod = J::array();
    for (int i = 0; i < shape.vod; ++i) {
        const long long id = 200000 + i;
        int year = 0;
        const std::string name = shape.hostileNames ? titleOf(rng, i, year) + " " + hostileName(i) : titleOf(rng, i, year);
        J m;
        m["num"] = i + 1;
        m["name"] = name;
        m["title"] = name;
        if (rng.chance(50)) m["year"] = loose && rng.chance(20) ? J("0") : J(std::to_string(year));
        m["stream_type"] = "movie";
        m["stream_id"] = idValue(rng, id, loose);
        m["stream_icon"] = shape.imageBase + "/images/vod/" + std::to_string(id) + ".jpg";
        m["rating"] = loose && rng.chance(30) ? J(std::to_string(5 + rng.upTo(5)) + ".5") : J(5.0 + rng.upTo(50) / 10.0);
        m["rating_5based"] = 2.5;
        m["added"] = loose && rng.chance(3) ? J("") : J(std::to_string(baseAdded - i * 3600LL));
        m["plot"] = "A story about " + name + ".";
        if (rng.chance(70)) m["cast"] = "Actor A, Actor B";
        else if (loose) {
            m["cast"] = nullptr;
            m["actors"] = "Actor C, Actor D";
        }
        m["director"] = rng.chance(80) ? "Director " + std::to_string(i % 40) : "";
        m["genre"] = kGenres[i % 6];
        if (rng.chance(60)) m["release_date"] = std::to_string(year) + "-05-01";
        m["youtube_trailer"] = "";
        m["episode_run_time"] = 90 + i % 40;
        m["category_id"] = categoryFor(shape, rng, 1);
        m["category_ids"] = J::array({1});
        m["container_extension"] = rng.chance(20) ? "mkv" : "mp4";
        m["custom_sid"] = "";
        m["direct_source"] = "";
        if (rng.chance(60)) m["tmdb"] = loose && rng.chance(30) ? J(603 + i) : J(std::to_string(603 + i));
        else if (loose) m["tmdb"] = "";
        vod.push_back(m);
        out.vodIds.push_back(std::to_string(id));
    }

    J series = J::array();
    for (int i = 0; i < shape.series; ++i) {
        const long long id = 5000 + i;
        int year = 0;
        const std::string name = shape.hostileNames ? titleOf(rng, i + 7, year) + " " + hostileName(i) : titleOf(rng, i + 7, year);
        J s;
        s["num"] = i + 1;
        s["name"] = name;
        s["title"] = name;
        s["year"] = std::to_string(year);
        s["stream_type"] = "series";
        s["series_id"] = idValue(rng, id, loose);
        s["cover"] = shape.imageBase + "/images/series/" + std::to_string(id) + ".jpg";
        s["plot"] = "Episodes of " + name + ".";
        s["cast"] = "Actor E, Actor F";
        s["director"] = "Director " + std::to_string(i % 20);
        s["genre"] = kGenres[i % 6];
        s["release_date"] = std::to_string(year) + "-01-10";
        if (rng.chance(50)) s["releaseDate"] = std::to_string(year) + "-01-10";
        s["last_modified"] = std::to_string(baseAdded - i * 7200LL);
        s["rating"] = std::to_string(6 + i % 4);
        s["rating_5based"] = 3;
        switch (rng.upTo(3)) {
        case 0: s["backdrop_path"] = J::array({shape.imageBase + "/images/series/" + std::to_string(id) + "-b.jpg", shape.imageBase + "/images/other.jpg"}); break;
        case 1: s["backdrop_path"] = J::array(); break;
        default: s["backdrop_path"] = shape.imageBase + "/images/series/" + std::to_string(id) + "-b.jpg";
        }
        s["youtube_trailer"] = "";
        s["episode_run_time"] = "45";
        s["category_id"] = categoryFor(shape, rng, 2);
        s["category_ids"] = J::array({2});
        if (rng.chance(50)) s["tmdb"] = std::to_string(1400 + i);
        series.push_back(s);
        out.seriesIds.push_back(std::to_string(id));
    }

    out.live = live.dump();
    out.vod = vod.dump();
    out.series = series.dump();
    out.liveCats = categories(shape, 0, "Live").dump();
    out.vodCats = categories(shape, 1, "Films").dump();
    out.seriesCats = categories(shape, 2, "Series").dump();
    return out;
}

std::string vodInfo(const CatalogueShape& shape, const std::string& id) {
    const long long n = std::atoll(id.c_str());
    J answer;
    if (shape.loose && n % 5 == 0) {
        answer["info"] = J::array();
    } else {
        J info;
        info["name"] = "Film " + id;
        info["plot"] = n % 2 ? "" : "The plot of film " + id + ".";
        info["description"] = "A description of film " + id + ".";
        info["genre"] = "Drama, Comedy ,  Action";
        info["director"] = "Director " + id;
        info["cast"] = "";
        info["actors"] = "Actor A, Actor B";
        info["releasedate"] = "2019-05-01";
        info["duration"] = "01:45:10";
        info["duration_secs"] = 6310;
        info["age"] = "12";
        info["backdrop_path"] = J::array({shape.imageBase + "/images/vod/" + id + "-b.jpg"});
        answer["info"] = info;
    }
    J data;
    data["stream_id"] = n;
    data["name"] = "Film " + id;
    data["container_extension"] = "mp4";
    answer["movie_data"] = data;
    return answer.dump();
}

std::string seriesInfo(const CatalogueShape& shape, const std::string& id) {
    const long long n = std::atoll(id.c_str());
    J answer;
    J seasons = J::array();
    J episodes = J::object();
    for (int s = 1; s <= shape.seasons; ++s) {
        J season;
        season["season_number"] = s;
        season["name"] = "Season " + std::to_string(s);
        season["episode_count"] = shape.episodes;
        seasons.push_back(season);
        J list = J::array();
        for (int e = shape.episodes; e >= 1; --e) {  // providers do not always sort
            J ep;
            ep["id"] = std::to_string(n * 1000 + s * 100 + e);
            ep["episode_num"] = shape.loose && e == 2 ? J(std::to_string(e)) : J(e);
            ep["title"] = "Series " + id + " - S0" + std::to_string(s) + "E0" + std::to_string(e) + " - Episode " + std::to_string(e);
            ep["container_extension"] = e % 2 ? "mp4" : "mkv";
            J info;
            info["movie_image"] = shape.imageBase + "/images/episodes/" + ep["id"].get<std::string>() + ".jpg";
            info["plot"] = "Episode " + std::to_string(e) + " plot.";
            info["duration_secs"] = 2700 + e * 30;
            info["duration"] = "00:45:" + std::to_string(10 + e);
            ep["info"] = info;
            ep["season"] = s;
            list.push_back(ep);
        }
        episodes[std::to_string(s)] = list;
    }
    answer["seasons"] = seasons;
    if (shape.loose && n % 4 == 0) {
        answer["info"] = J::array();
    } else {
        J info;
        info["name"] = "Series " + id;
        info["plot"] = "The plot of series " + id + ".";
        info["cast"] = "Actor E, Actor F";
        info["director"] = "Director " + id;
        info["backdrop_path"] = J::array({shape.imageBase + "/images/series/" + id + "-b.jpg"});
        answer["info"] = info;
    }
    answer["episodes"] = episodes;
    return answer.dump();
}

std::string epg(const CatalogueShape& shape, const std::string& streamId, int count, long long now, int pastSlots) {
    J listings = J::array();
    const long long start0 = now - (now % 1800) - pastSlots * 1800LL;
    for (int i = 0; i < count; ++i) {
        const long long start = start0 + i * 1800LL;
        const long long stop = start + 1800;
        char startText[32], stopText[32];
        std::time_t st = static_cast<std::time_t>(start), sp = static_cast<std::time_t>(stop);
        std::tm a{}, b{};
        gmtime_r(&st, &a);
        gmtime_r(&sp, &b);
        std::strftime(startText, sizeof startText, "%Y-%m-%d %H:%M:%S", &a);
        std::strftime(stopText, sizeof stopText, "%Y-%m-%d %H:%M:%S", &b);
        J item;
        item["id"] = std::to_string(i + 1);
        item["epg_id"] = streamId;
        if (shape.plainGuide)
            item["title"] = "Programme <b>" + std::to_string(i + 1) + "</b> of " + streamId + " " + hostileName(i);
        else
            item["title"] = shape.loose && i == 3 ? std::string("%%not base64%%")
                                                   : base64("Programme " + std::to_string(i + 1) + " of " + streamId);
        item["lang"] = "";
        item["start"] = startText;
        item["end"] = std::to_string(stop);
        item["description"] = shape.plainGuide ? "About <i>programme</i> " + std::to_string(i + 1) + ".\t\x07"
                                               : base64("About programme " + std::to_string(i + 1) + ".");
        item["channel_id"] = streamId + ".example";
        item["start_timestamp"] = std::to_string(start);
        item["stop_timestamp"] = std::to_string(stop);
        item["stop"] = stopText;
        listings.push_back(item);
    }
    J answer;
    answer["epg_listings"] = listings;
    return answer.dump();
}

Fault parseFault(const std::string& text) {
    Fault f;
    std::string t = text;
    if (const auto x = t.rfind('x'); x != std::string::npos && x + 1 < t.size() &&
                                     t.find_first_not_of("0123456789", x + 1) == std::string::npos) {
        f.times = std::stoi(t.substr(x + 1));
        t = t.substr(0, x);
    }
    if (t == "malformed") f.kind = Fault::malformed;
    else if (t == "wrongtype") f.kind = Fault::wrongType;
    else if (t == "notjson") f.kind = Fault::notJson;
    else if (t == "drop") f.kind = Fault::drop;
    else if (t == "hang") f.kind = Fault::hang;
    else if (t == "end") f.kind = Fault::end;
    else if (t == "trickle") f.kind = Fault::trickle;
    else if (t.rfind("delay:", 0) == 0) {
        f.kind = Fault::delay;
        f.delayMs = std::stoi(t.substr(6));
    } else if (!t.empty() && t.find_first_not_of("0123456789") == std::string::npos) {
        f.kind = Fault::status;
        f.code = std::stoi(t);
    } else {
        throw std::invalid_argument("unknown fault: " + text);
    }
    return f;
}

}  // namespace sample_provider
