// The byte streams the console benchmarks feed, generated deterministically:
// plain 80-column text, VT100-heavy output (addressing, colours, erases,
// scrolling regions) and constant scrolling with short lines. None of them
// holds the byte 0xAA, so each is terminal text from end to end.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace mk::bench {

enum class text_stream { plain, vt100, scrolling };

inline const char* stream_name(text_stream s) {
    return s == text_stream::plain   ? "plain"
           : s == text_stream::vt100 ? "vt100-heavy"
                                     : "scrolling";
}

namespace detail {

inline void add(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

inline std::string printable_run(std::mt19937& rng, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        const unsigned r = rng() % 64;
        s += r < 10 ? ' ' : static_cast<char>('!' + r);
    }
    return s;
}

} // namespace detail

// At least bytes bytes of the stream.
inline std::vector<std::uint8_t> make_stream(text_stream which, std::size_t bytes) {
    using detail::add;
    using detail::printable_run;
    std::vector<std::uint8_t> out;
    out.reserve(bytes + 128);
    switch (which) {
    case text_stream::plain: { // lines of 40 to 79 printable characters and CR LF
        std::mt19937 rng(1);
        while (out.size() < bytes)
            add(out, printable_run(rng, 40 + static_cast<int>(rng() % 40)) + "\r\n");
        break;
    }
    case text_stream::vt100: {
        std::mt19937 rng(2);
        static const char* const sgr[] = {"\033[0m", "\033[1m", "\033[4;5m", "\033[7m",
                                          "\033[1;7m"};
        while (out.size() < bytes) {
            switch (rng() % 6) {
            case 0:
            case 1:
                add(out, "\033[" + std::to_string(rng() % 24) + ";" + std::to_string(rng() % 70) +
                             "H" + sgr[rng() % 5] +
                             printable_run(rng, 4 + static_cast<int>(rng() % 12)));
                break;
            case 2:
                add(out,
                    "\033[" + std::to_string(rng() % 24) + ";0H\033[K" + printable_run(rng, 30));
                break;
            case 3:
                add(out, "\033[2;20r\033[18;0H");
                for (int i = 0; i < 3; ++i)
                    add(out, printable_run(rng, 20) + "\r\n");
                add(out, "\033[r");
                break;
            case 4:
                add(out, "\033[" + std::to_string(rng() % 3) + "J\033[H" + printable_run(rng, 10));
                break;
            default:
                add(out, "\0337\033[24;60H\033[7m" + printable_run(rng, 12) + "\033[0m\0338");
                break;
            }
        }
        break;
    }
    case text_stream::scrolling: { // every few bytes the screen scrolls
        std::mt19937 rng(3);
        add(out, "\033[24;0H");
        while (out.size() < bytes)
            add(out, printable_run(rng, 1 + static_cast<int>(rng() % 6)) + "\r\n");
        break;
    }
    }
    return out;
}

} // namespace mk::bench
