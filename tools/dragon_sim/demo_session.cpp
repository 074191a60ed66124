// The demo session's parts, each a handful of requests and some text.
#include "dragon_sim/demo_session.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "dragon_sim/byte_text.hpp"
#include "dragon_sim/drawing_session.hpp"

namespace mk::sim {
namespace {

// Plays a fixed show over one client connection: each part sends requests and positioned text,
// waits so that a person can read it, and logs its progress. The parts run in order and share the
// screen, so each one leaves the colours, emulation and mode that the next relies on. A failed
// request ends the part and with it the whole session, while a service that merely answers with
// another status, such as an unserved drive, is skipped with success. The key echo comes last
// because it may run until the link closes.
constexpr std::uint8_t black = 0, blue = 1, light_grey = 7, light_green = 10, light_cyan = 11,
                       light_red = 12, light_magenta = 13, yellow = 14, white = 15;
// Emulation numbers for select_emulation; the cursor strings built by at() are for the first, and
// the second needs its own.
constexpr std::uint8_t vt100 = 1, go51 = 2;

// Stops at the first failed request of a part.
#define DEMO_TRY(expr)                                                                             \
    do {                                                                                           \
        if (auto r_ = (expr); !r_.ok()) return ::mk::sim::pass_error<done>(r_);                    \
    } while (0)

// The row is inner + 2 characters wide: an inner width of 44 gives 46. inner must not be negative,
// since the cast to size_t would make it huge.
std::string box_row(char left, char fill, char right, int inner) {
    std::string s(1, left);
    s.append(static_cast<std::size_t>(inner), fill);
    s += right;
    return s;
}

} // namespace

demo_session::demo_session(dragon_client& client, std::ostream& log, const demo_step& options,
                           std::uint16_t sector_size)
    : client_(client), log_(log), options_(options), sector_size_(sector_size) {}

std::string demo_session::at(int row, int col) {
    return "\x1b[" + std::to_string(row) + ";" + std::to_string(col) + "H";
}

// The bytes go out as they are, so escape sequences and CP437 characters can be mixed with plain
// text in one string.
result<done> demo_session::say(std::string_view text) {
    return client_.send_text(text);
}

// Takes two requests, colours first and then cursor move and text together. The colour and the
// cursor stay where this leaves them, so a plain say() afterwards carries on in the same place.
result<done> demo_session::say_at(int row, int col, std::uint8_t colour, std::string_view text) {
    DEMO_TRY(client_.set_colours(colour, black));
    return say(at(row, col) + std::string(text));
}

void demo_session::pause(int ms) const {
    if (!options_.fast) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Flushed at once, so the log keeps step with the screen during the long pauses.
void demo_session::note(const std::string& line) {
    log_ << "demo: " << line << '\n' << std::flush;
}

// DEMO_TRY returns at the first part that fails, so later parts are not started; the result of
// echo_keys is the result of the session.
result<done> demo_session::run() {
    DEMO_TRY(banner());
    DEMO_TRY(clock_part());
    DEMO_TRY(disk_part());
    DEMO_TRY(file_part());
    DEMO_TRY(forty_columns_part());
    DEMO_TRY(go51_part());
    DEMO_TRY(graphics_part());
    return echo_keys();
}

result<done> demo_session::banner() {
    note("VT100 banner");
    DEMO_TRY(client_.set_colours(white, black));
    DEMO_TRY(client_.select_emulation(vt100)); // clears the screen in those colours
    // A double-line box in the PC's character set (CP437).
    const int inner = 44;
    // The box spans columns 17 to 62: two corners and 44 characters between them.
    DEMO_TRY(say_at(1, 17, yellow, box_row('\xC9', '\xCD', '\xBB', inner)));
    DEMO_TRY(say_at(2, 17, yellow, "\xBA" + std::string(inner, ' ') + "\xBA"));
    // Written over the blank middle of the row just drawn; its 37 characters end at column 56,
    // inside the right edge.
    DEMO_TRY(say_at(2, 20, white, "Mi-Korda: hello from a virtual Dragon"));
    DEMO_TRY(say_at(3, 17, yellow, box_row('\xC8', '\xCD', '\xBC', inner)));
    DEMO_TRY(say_at(5, 4, light_cyan, "This text comes over the link from dragon-sim."));
    DEMO_TRY(say_at(6, 4, white,
                    "Attributes: \x1b[1mbold\x1b[0m, \x1b[4munderline\x1b[0m, "
                    "\x1b[7mreverse\x1b[0m; colours by request 29: "));
    const std::uint8_t rainbow[] = {light_red, yellow, light_green, light_cyan, light_magenta};
    // Each pair of blocks follows on from the cursor, so only the colour is changed between them
    // and no position is sent.
    for (std::uint8_t c : rainbow) {
        DEMO_TRY(client_.set_colours(c, black));
        DEMO_TRY(say("\xDB\xDB"));
    }
    // Tested by hand because DEMO_TRY drops the value, and the answer is needed for the log and
    // the screen.
    auto q = client_.query();
    if (!q.ok()) return pass_error<done>(q);
    note("query 48 answered " + to_hex(q.value));
    DEMO_TRY(
        say_at(7, 4, light_grey, "The server answered query 48 with " + to_hex(q.value) + "."));
    pause(2000);
    return result<done>::success({});
}

result<done> demo_session::clock_part() {
    note("clock");
    DEMO_TRY(say_at(9, 4, white, "The PC's clock, read by request 33: "));
    // Each reading overwrites the last at column 40, about a second apart unless pauses are off;
    // only the first goes to the log.
    for (int i = 0; i < 3; ++i) {
        auto c = client_.read_clock();
        if (!c.ok()) return pass_error<done>(c);
        if (i == 0) note("clock " + c.value.text() + " (raw " + to_hex(c.value.raw()) + ")");
        DEMO_TRY(say_at(9, 40, light_green, c.value.text()));
        pause(1000);
    }
    return result<done>::success({});
}

// Two kinds of failure are kept apart here: a result that is not ok means the request itself
// failed, while an ok result carries the status the server answered with.
result<done> demo_session::disk_part() {
    const std::string where =
        "drive " + std::to_string(options_.drive) + ", LSN " + std::to_string(options_.lsn);
    note("disk " + where);
    DEMO_TRY(say_at(11, 4, white, "Disk: " + where + " (its contents are put back afterwards)"));

    // Read before anything is written, as this is the copy the sector is restored from.
    std::vector<std::uint8_t> original(sector_size_);
    auto before = client_.read_sector_into(options_.drive, options_.lsn, original);
    if (!before.ok()) return pass_error<done>(before);
    // An unserved drive is no error for the demo: it is reported and the next part runs.
    if (before.value != reply_status::done) {
        note(where + " is not served (status " + std::to_string(before.value) + ")");
        DEMO_TRY(say_at(12, 6, yellow,
                        "This drive is not served by the server (status " +
                            std::to_string(before.value) + "); skipped."));
        pause(1500);
        return result<done>::success({});
    }

    // Bytes step by 7 from 0x5A and wrap at 256: 0x5A, 0x61, 0x68 and so on, with index 24 giving
    // 258, stored as 2. As 7 and 256 share no factor, a run of 256 bytes holds every value once,
    // so shifted or missing bytes show up in the comparison.
    std::vector<std::uint8_t> pattern(sector_size_);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + 0x5A);
    auto w = client_.write_sector(options_.drive, options_.lsn, pattern);
    if (!w.ok()) return pass_error<done>(w);
    std::vector<std::uint8_t> back(sector_size_);
    // After a refused write there is nothing to read back, so the write's status is carried on in
    // place of a read; the checks below look at the write first and name that as the cause.
    auto r = w.value == reply_status::done
                 ? client_.read_sector_into(options_.drive, options_.lsn, back)
                 : result<std::uint8_t>::success(w.value);
    if (!r.ok()) return pass_error<done>(r);
    // Put the sector back as it was before judging the result.
    auto restore = w.value == reply_status::done
                       ? client_.write_sector(options_.drive, options_.lsn, original)
                       : result<std::uint8_t>::success(reply_status::done);
    if (!restore.ok()) return pass_error<done>(restore);

    // The earliest problem is the one reported. A restore that was not needed counts as done, so a
    // refused write is not also blamed on the restore.
    std::string failure;
    if (w.value != reply_status::done)
        failure = "the write was refused (status " + std::to_string(w.value) + ")";
    else if (r.value != reply_status::done)
        failure = "the read-back failed (status " + std::to_string(r.value) + ")";
    else if (back != pattern)
        failure = "the sector read back differs from what was written";
    else if (restore.value != reply_status::done)
        failure =
            "putting the old contents back failed (status " + std::to_string(restore.value) + ")";
    // Unlike an unserved drive, this is shown on the screen and also returned as a failure, which
    // ends the session.
    if (!failure.empty()) {
        DEMO_TRY(say_at(12, 6, light_red, "Disk test failed: " + failure + "."));
        return result<done>::failure("demo disk test, " + where + ": " + failure);
    }
    note("disk test passed");
    DEMO_TRY(say_at(12, 6, light_green,
                    "Wrote " + std::to_string(sector_size_) +
                        " bytes, read them back: identical. Old contents restored."));
    pause(1500);
    return result<done>::success({});
}

result<done> demo_session::file_part() {
    note("file server");
    // The answer carries both a status and the directory's name, which is shown below.
    auto where = client_.change_dir("");
    if (!where.ok()) return pass_error<done>(where);
    if (where.value.status != reply_status::done) {
        DEMO_TRY(say_at(14, 4, yellow, "The file server did not answer change directory."));
        return result<done>::success({});
    }
    DEMO_TRY(say_at(14, 4, white, "Files: the current directory is "));
    DEMO_TRY(say_at(14, 36, light_cyan, where.value.name));
    note("current directory " + where.value.name);

    auto listing = client_.open(access_mode::directory, "");
    if (!listing.ok()) return pass_error<done>(listing);
    // Without a listing the part ends quietly, leaving the directory name on the screen.
    if (listing.value.status != reply_status::done) return result<done>::success({});
    // Entries in order, one take each; the first few are shown.
    constexpr int shown = 6;
    std::string names;
    int count = 0;
    // n stops at 0xFFFE: a 16-bit counter would wrap to 0 if the bound let 0xFFFF through, and the
    // loop could run forever. Normally the first status other than done ends it.
    for (std::uint16_t n = 0; n < 0xFFFF; ++n) {
        auto entry = client_.read_dir_entry(listing.value.fcb, n);
        if (!entry.ok()) return pass_error<done>(entry);
        if (entry.value.status != reply_status::done) break;
        const std::string& name = entry.value.name;
        if (name == "." || name == "..") continue;
        // count goes up for every entry, but only the first six add a name, each cut to 16
        // characters.
        if (count++ < shown) names += (names.empty() ? "" : "  ") + name.substr(0, 16);
    }
    DEMO_TRY(client_.close(listing.value.fcb));
    const std::string counted = std::to_string(count) + (count == 1 ? " entry" : " entries");
    note(counted + " in the directory");
    // Six names of 16 with two blanks between them can reach 106 characters; the cut at 70 keeps
    // them in columns 6 to 75, on one row.
    DEMO_TRY(say_at(15, 6, light_grey, names.substr(0, 70)));
    DEMO_TRY(say_at(16, 6, light_green, counted + ", listed with requests 9, 28 and 11."));
    pause(1500);
    return result<done>::success({});
}

result<done> demo_session::forty_columns_part() {
    note("40-column mode");
    DEMO_TRY(client_.set_colours(yellow, blue));
    DEMO_TRY(client_.set_text_mode(0)); // 40 by 25, cleared in the colours just set
    DEMO_TRY(say(at(10, 8) + "Text mode 0: 40 columns"));
    DEMO_TRY(say(at(12, 8) + "(request 30)"));
    pause(2000);
    DEMO_TRY(client_.set_colours(white, black));
    return client_.set_text_mode(1); // back to 80 by 25
}

result<done> demo_session::go51_part() {
    note("GO51 emulation");
    DEMO_TRY(client_.select_emulation(go51)); // 80 by 24 window, cleared
    // GO51 cursor address: ESC A, column byte, row byte, both from 0.
    auto go = [](int col, int row) {
        // The literal is split because a hex escape takes every hex digit after it, and A is one.
        // go(20, 4) gives the bytes 1B 41 14 04.
        return std::string("\x1b"
                           "A") +
               static_cast<char>(col) + static_cast<char>(row);
    };
    DEMO_TRY(say("\x0C" + go(20, 4) + "This screen is driven by GO51 codes,"));
    DEMO_TRY(say(go(20, 5) + "the Dragon's own OS-9 screen driver:"));
    DEMO_TRY(say(go(24, 8) + "\x1b"
                             "F reverse \x1b"
                             "G  \x1b"
                             "H underline \x1b"
                             "I  normal"));
    DEMO_TRY(say(go(24, 10) + "cursor addressing by ESC A col row"));
    DEMO_TRY(say(go(60, 20) + "bottom right" + go(2, 20) + "bottom left"));
    pause(2500);
    // Back to the emulation that the cursor strings of say_at() are written for.
    return client_.select_emulation(vt100);
}

result<done> demo_session::graphics_part() {
    note("graphics (mode 21, the Dragon's 256 by 192 on 640 by 480)");
    // The draw step's picture, checked by reading pixels back.
    drawing_session drawing(client_, log_, {21, options_.fast ? 0u : 3000u});
    // A failed drawing is only logged. Graphics mode 0 is requested either way, before echo_keys
    // writes text again, and that request alone decides the result of this part.
    auto drawn = drawing.run();
    if (!drawn.ok()) note("graphics: " + drawn.error);
    return client_.graphics_mode(0);
}

result<done> demo_session::echo_keys() {
    DEMO_TRY(client_.set_colours(white, black));
    DEMO_TRY(client_.select_emulation(vt100));
    DEMO_TRY(say_at(0, 0, yellow, "Mi-Korda demo"));
    DEMO_TRY(say_at(1, 0, white, "Type on the PC keyboard: the Dragon fetches the keys"));
    DEMO_TRY(say_at(2, 0, white, "(request 51) and echoes them here."));
    DEMO_TRY(
        say_at(3, 0, light_grey, "Alt-F10 opens the menu (Alt-F10 Q quits), Alt-F1 the help."));
    // No text is sent, only the colour and the cursor position where the echoed keys will start.
    DEMO_TRY(say_at(5, 0, light_green, ""));
    note(options_.seconds ? "echoing keys for " + std::to_string(*options_.seconds) + " s"
                          : std::string("echoing keys until the server closes the link"));
    // Without a limit this is simply now, but time_is_up tests for a limit first and so stays
    // false. A limit of 0 skips the loop and goes straight to the closing screen.
    const auto until = sim_clock::now() + std::chrono::seconds(options_.seconds.value_or(0));
    auto time_is_up = [&] { return options_.seconds && sim_clock::now() >= until; };
    while (!time_is_up()) {
        // Request and reply are handled separately so that the wait between them can be cut into
        // slices and given up. A closed link is a normal end here and counts as success; other
        // errors are passed on.
        if (auto sent = client_.send_packet(request_code::read_keyboard_buffer, {}); !sent.ok()) {
            if (!client_.link_closed()) return sent;
            note("the server closed the link");
            return result<done>::success({});
        }
        // The reply may be long in coming while a menu or dialog is open on
        // the PC; keep waiting for it, but not beyond --seconds.
        bool ready = false;
        while (!ready && !time_is_up()) {
            // Waits of 200 ms let the time limit be checked in between, so it is overrun by about
            // one slice at most while waiting.
            auto r = client_.reply_ready(std::chrono::milliseconds(200));
            if (!r.ok()) return pass_error<done>(r);
            ready = r.value;
        }
        // Reached only when the time ran out before a reply came; the closing screen follows.
        if (!ready) break;
        auto keys = client_.read_keyboard_reply();
        if (!keys.ok()) {
            if (client_.link_closed()) {
                note("the server closed the link");
                return result<done>::success({});
            }
            return pass_error<done>(keys);
        }
        if (!keys.value.empty()) {
            note("keys " + to_hex(keys.value) + " \"" + to_escaped(keys.value) + "\"");
            std::string echo;
            // Enter becomes CR LF so that the next key starts a new line. Backspace and 0x7F step
            // back, write a blank and step back again, which wipes the last character. Other
            // control codes, 0xAA and 0xFF appear as hex, Escape for example as <1b>.
            for (std::uint8_t k : keys.value) {
                if (k == '\r')
                    echo += "\r\n";
                else if (k == 8 || k == 0x7F)
                    echo += "\b \b";
                else if (k >= 0x20 && k != 0xAA && k != 0xFF)
                    echo += static_cast<char>(k);
                else
                    echo += "<" + to_hex(std::span(&k, 1)) + ">";
            }
            DEMO_TRY(say(echo));
        }
        // Without this pause, empty replies would make the loop send requests as fast as the link
        // allows.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    note("time is up");
    return closing_screen();
}

// Shown only when the time limit ends the echo; after a closed link echo_keys returns without it,
// as nothing could be sent.
result<done> demo_session::closing_screen() {
    note("closing screen");
    DEMO_TRY(client_.set_colours(white, black));
    DEMO_TRY(client_.select_emulation(vt100)); // a clear screen
    DEMO_TRY(say_at(0, 0, yellow, "Mi-Korda demo"));
    DEMO_TRY(say_at(2, 0, white, "The demo session is over; the server keeps running."));
    DEMO_TRY(say_at(4, 0, light_green, "To quit: Alt-F10 Q (Alt-F10 opens the menu, Q is Quit)."));
    DEMO_TRY(say_at(5, 0, light_grey, "Or close the terminal or the window it runs in.\r\n"));
    return result<done>::success({});
}

} // namespace mk::sim
