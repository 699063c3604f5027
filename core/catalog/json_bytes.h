#pragma once
// The byte scanning of the list cache's JSON texts: whether a text needs an escape, eight or
// sixteen bytes at a time, and the copy of the short pieces the cache is made of. Inline: they
// run for every text of a catalogue part.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace list_cache::detail {

// Whether any of eight bytes is below 0x20, a quote or a backslash.
inline bool needsEscape8(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    auto zeroByte = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t below20 = (v - ones * 0x20) & ~v & highs;
    return (below20 | zeroByte(v ^ (ones * '"')) | zeroByte(v ^ (ones * '\\'))) != 0;
}

// Whether a text holds a byte below 0x20, a quote or a backslash; *ascii tells whether all its
// bytes are below 0x80 (when it needs no escape).
inline bool needsEscape(std::string_view s, bool* ascii) {
    const char* p = s.data();
    const char* end = p + s.size();
    std::uint64_t high = 0;
    // Sixteen bytes at a time in the compiler's portable vectors (SSE2 or NEON).
    using Bytes = unsigned char __attribute__((vector_size(16)));
    Bytes any = {};
    Bytes highs = {};
    for (; end - p >= 16; p += 16) {
        Bytes v;
        std::memcpy(&v, p, 16);
        any |= (v < 0x20) | (v == '"') | (v == '\\');
        highs |= v;
    }
    std::uint64_t lanes[2];
    std::memcpy(lanes, &any, 16);
    if (lanes[0] | lanes[1]) return true;
    std::memcpy(lanes, &highs, 16);
    high = lanes[0] | lanes[1];
    for (; end - p >= 8; p += 8) {
        if (needsEscape8(p)) return true;
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        high |= v;
    }
    for (; p < end; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c == '"' || c == '\\') return true;
        high |= c;
    }
    *ascii = (high & 0x8080808080808080ULL) == 0;
    return false;
}

// Copies the first and the last w bytes of n (w <= n <= 2w): together they cover all n.
template <std::size_t w>
inline void copyEnds(char* d, const char* s, std::size_t n) {
    char first[w], last[w];
    std::memcpy(first, s, w);
    std::memcpy(last, s + n - w, w);
    std::memcpy(d, first, w);
    std::memcpy(d + n - w, last, w);
}

// memcpy for the short pieces the cache is made of, without a call.
inline void copyShort(char* d, const char* s, std::size_t n) {
    if (n > 32) std::memcpy(d, s, n);
    else if (n >= 16) copyEnds<16>(d, s, n);
    else if (n >= 8) copyEnds<8>(d, s, n);
    else if (n >= 4) copyEnds<4>(d, s, n);
    else
        for (std::size_t i = 0; i < n; ++i) d[i] = s[i];
}

}  // namespace list_cache::detail
