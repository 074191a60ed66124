// Test helper: what a kitty terminal makes of the graphics commands in a
// byte stream. It follows the cursor (CUP), gathers each command's chunks,
// decodes their base64, inflates them (o=z) and keeps the images by id, with
// where each is placed; frame edits (a=f, r=1) change an image's pixels;
// a=d,d=A deletes every image. What the protocol forbids (a payload over
// 4096 bytes, keys other than m and q after a first chunk, a chunk without
// q=2, data that does not inflate to s x v pixels) is noted in errors.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace mk::test {

// Bytes go in through feed, which hands each graphics command to command; that joins the chunks
// and calls finish once the last has come, and finish alone draws into images. The cursor and a
// half-gathered command outlive a feed call, but an escape sequence has to lie whole within one.
// Broken protocol rules are added to errors and parsing goes on where it can, so a test should
// look at errors as well as at the pictures.
class kitty_stream {
  public:
    struct image {
        int width = 0, height = 0;
        std::vector<std::uint32_t> rgb; // 0xRRGGBB, row by row
        int col = 0, row = 0;           // placement: the top-left cell (0-based)
        int cols = 0, rows = 0;         // and the cells it is scaled onto
        std::uint32_t at(int x, int y) const {
            // There is no bounds check: x must be below width and y below height.
            return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
        }
    };

    std::map<unsigned, image> images;
    std::vector<std::string> errors;
    // Transmits and edits count finished commands, not chunks. Deletes counts each a=d command,
    // including one that removes nothing.
    int transmits = 0, edits = 0, deletes = 0;

    // Scans for ESC and skips every other byte, so ordinary text does not move the tracked cursor;
    // only cursor addressing does.
    void feed(std::string_view bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (bytes[i] != '\033' || i + 1 >= bytes.size()) continue;
            if (bytes[i + 1] == '[') {
                int row = 0, col = 0;
                char final = 0;
                // A short copy gives sscanf the terminating NUL that a string_view lacks, and
                // keeps it from running over the rest of the stream.
                const std::string rest(bytes.substr(i, 24));
                // Both numbers and the final H are needed. "ESC[5;10H" gives row 4, column 9, as
                // the terminal counts from 1 and the placements here from 0.
                if (std::sscanf(rest.c_str(), "\033[%d;%d%c", &row, &col, &final) == 3 &&
                    final == 'H') {
                    cursor_row_ = row - 1;
                    cursor_col_ = col - 1;
                }
            } else if (bytes[i + 1] == '_' && i + 2 < bytes.size() && bytes[i + 2] == 'G') {
                const std::size_t end = bytes.find("\033\\", i);
                if (end == std::string_view::npos) {
                    errors.push_back("a graphics command without its end");
                    return;
                }
                // The body lies between the three bytes ESC _ G and the closing ESC \. Afterwards
                // i is set to the backslash, and the loop's own step moves past it.
                command(bytes.substr(i + 3, end - i - 3));
                i = end + 1;
            }
        }
    }

  private:
    using keys = std::map<std::string, std::string>;

    // Splits "a=T,s=8" into a map from a to T and s to 8. A repeated key keeps its last value, and
    // a piece without an equals sign is dropped.
    static keys parse_keys(std::string_view text) {
        keys k;
        std::size_t at = 0;
        while (at < text.size()) {
            std::size_t comma = text.find(',', at);
            if (comma == std::string_view::npos) comma = text.size();
            const std::string_view pair = text.substr(at, comma - at);
            const std::size_t eq = pair.find('=');
            if (eq != std::string_view::npos)
                k[std::string(pair.substr(0, eq))] = std::string(pair.substr(eq + 1));
            at = comma + 1;
        }
        return k;
    }

    // An absent key reads as 0 unless the caller says otherwise; the checks on m, s, v, x and y
    // rely on that.
    static int number(const keys& k, const char* name, int otherwise = 0) {
        const auto it = k.find(name);
        return it == k.end() ? otherwise : std::stoi(it->second);
    }

    // Each character adds six bits, and count tells how many are not yet written out. For "TWE=",
    // T and W give 12 bits: 'M' goes out and 4 stay. E makes 10: 'a' goes out, and the last 2 are
    // dropped as filler.
    static std::string unbase64(std::string_view text) {
        std::string out;
        unsigned bits = 0;
        int count = 0;
        for (char ch : text) {
            int v = -1;
            if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
            if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
            if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
            if (ch == '+') v = 62;
            if (ch == '/') v = 63;
            if (v < 0) continue; // padding
            bits = bits << 6 | static_cast<unsigned>(v);
            count += 6;
            if (count >= 8) {
                count -= 8;
                out += static_cast<char>(bits >> count & 0xFF);
            }
        }
        return out;
    }

    void command(std::string_view body) {
        const std::size_t semi = body.find(';');
        const keys k = parse_keys(body.substr(0, semi));
        const std::string_view payload =
            semi == std::string_view::npos ? std::string_view{} : body.substr(semi + 1);
        if (payload.size() > 4096) errors.push_back("a payload of more than 4096 bytes");
        // Deletes are dealt with first: they need no q=2 and leave a command that is still being
        // gathered untouched.
        if (k.count("a") != 0 && k.at("a") == "d") {
            if (k.count("d") != 0 && k.at("d") == "A") images.clear();
            ++deletes;
            return;
        }
        if (k.count("q") == 0 || k.at("q") != "2") errors.push_back("a chunk that asks an answer");
        if (loading_) {
            for (const auto& [name, value] : k)
                if (name != "m" && name != "q")
                    errors.push_back("key " + name + " after the first chunk");
        } else {
            // The first chunk's keys describe the whole command, so they are kept until finish;
            // later chunks may bring only m and q.
            first_ = k;
            data_.clear();
            loading_ = true;
        }
        data_ += payload;
        // A missing m counts as 0, so a command sent in one piece is finished at once.
        if (number(k, "m") == 1) return;
        // Cleared before finish, whose early returns would otherwise make the next command look
        // like a further chunk.
        loading_ = false;
        finish();
    }

    void finish() {
        const keys& k = first_;
        const int w = number(k, "s"), h = number(k, "v");
        if (number(k, "f") != 24 || k.count("o") == 0 || k.at("o") != "z" || w <= 0 || h <= 0) {
            errors.push_back("a command that is not zlib RGB of a given size");
            return;
        }
        // The chunks are decoded as one text, so a base64 group may straddle two of them.
        const std::string packed = unbase64(data_);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) *
                                         3);
        // Going in, size is the room in the buffer; coming out, the bytes written. Too much data
        // makes uncompress fail, while too little still returns Z_OK and is caught by comparing
        // the sizes.
        uLongf size = static_cast<uLongf>(pixels.size());
        if (uncompress(pixels.data(), &size, reinterpret_cast<const Bytef*>(packed.data()),
                       static_cast<uLong>(packed.size())) != Z_OK ||
            size != pixels.size()) {
            errors.push_back("data that does not inflate to s x v RGB pixels");
            return;
        }
        const auto rgb = [&](int x, int y) {
            const std::size_t o = (static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                   static_cast<std::size_t>(x)) *
                                  3;
            // Red is the high byte: 0x12, 0x34, 0x56 become 0x123456.
            return static_cast<std::uint32_t>(pixels[o] << 16 | pixels[o + 1] << 8 | pixels[o + 2]);
        };
        const unsigned id = static_cast<unsigned>(number(k, "i"));
        // A command without a is taken as "t", which neither branch below handles, so it ends up
        // in errors.
        const std::string action = k.count("a") != 0 ? k.at("a") : "t";
        if (action == "T") {
            // A known id has its entry reused, with size, pixels and placement all replaced.
            image& img = images[id];
            img.width = w;
            img.height = h;
            img.rgb.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img.rgb[static_cast<std::size_t>(y * w + x)] = rgb(x, y);
            // The placement is the cursor's position when the last chunk has been read.
            img.col = cursor_col_;
            img.row = cursor_row_;
            img.cols = number(k, "c");
            img.rows = number(k, "r");
            ++transmits;
        } else if (action == "f") {
            const auto it = images.find(id);
            // In an edit r is the frame number and must be 1; in a transmit the same key gives the
            // rows to scale onto.
            if (it == images.end() || number(k, "r") != 1) {
                errors.push_back("an edit of an image that is not there");
                return;
            }
            image& img = it->second;
            const int x0 = number(k, "x"), y0 = number(k, "y");
            // Touching the edge is allowed: in an image 8 wide, an edit 2 wide fits at x = 6 but
            // not at x = 7. The check comes before any pixel is written, so a refused edit changes
            // nothing.
            if (x0 < 0 || y0 < 0 || x0 + w > img.width || y0 + h > img.height) {
                errors.push_back("an edit outside the image");
                return;
            }
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    img.rgb[static_cast<std::size_t>((y0 + y) * img.width + x0 + x)] = rgb(x, y);
            ++edits;
        } else {
            errors.push_back("an action " + action);
        }
    }

    int cursor_col_ = 0, cursor_row_ = 0;
    bool loading_ = false;
    keys first_;
    std::string data_;
};

} // namespace mk::test
