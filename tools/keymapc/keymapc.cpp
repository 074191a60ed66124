// keymapc: builds a key map file (the 300 raw bytes of the key map: byte
// 100 x state + 4 x key number + slot) from a readable source, one key and
// shift state per line:
//
//   # a comment
//   Up Arrow    normal  27 91 65
//   F1          shift   27 79 80
//
// The key is one of the 25 key names of the key table (case ignored), the
// state normal, shift or ctrl, then one to four codes 0-255. Keys not named
// send nothing (their first byte stays 0).
//
//   keymapc SOURCE OUTPUT
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "keyboard/key_tables.hpp"

namespace {

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

int key_number(const std::string& name) {
    for (int k = 0; k < mk::key_count; ++k)
        if (lower(mk::keystrs[static_cast<std::size_t>(k)]) == lower(name)) return k;
    return -1;
}

int state_number(const std::string& word) {
    const std::string w = lower(word);
    if (w == "normal") return 0;
    if (w == "shift") return 1;
    if (w == "ctrl") return 2;
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: keymapc SOURCE OUTPUT\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "keymapc: cannot read %s\n", argv[1]);
        return 2;
    }
    mk::keymap_type map{};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const auto hash = line.find('#');
        if (hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;)
            w.push_back(s);
        if (w.empty()) continue;
        // The key name may be two words ("Up Arrow"); the state follows it.
        std::size_t at = 1;
        int key = key_number(w[0]);
        if (key < 0 && w.size() > 1) {
            key = key_number(w[0] + " " + w[1]);
            at = 2;
        }
        const int state = at < w.size() ? state_number(w[at]) : -1;
        const std::size_t codes = w.size() - std::min(w.size(), at + 1);
        if (key < 0 || state < 0 || codes < 1 || codes > 4) {
            std::fprintf(stderr, "%s:%d: expected KEY STATE CODE [CODE...] (1 to 4 codes)\n",
                         argv[1], number);
            return 1;
        }
        for (std::size_t i = 0; i < codes; ++i) {
            const std::string& c = w[at + 1 + i];
            char* end = nullptr;
            const long v = std::strtol(c.c_str(), &end, 10);
            if (*end != 0 || v < 0 || v > 255) {
                std::fprintf(stderr, "%s:%d: %s is not a code 0-255\n", argv[1], number, c.c_str());
                return 1;
            }
            map.keys[state][key][i] = static_cast<std::uint8_t>(v);
        }
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(&map.keys[0][0][0]),
              static_cast<std::streamsize>(mk::keymap_type::size_bytes));
    if (!out) {
        std::fprintf(stderr, "keymapc: cannot write %s\n", argv[2]);
        return 2;
    }
    return 0;
}
