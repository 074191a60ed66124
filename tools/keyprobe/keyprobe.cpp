// keyprobe: starts the terminal front-end, draws a known screen and writes
// every PC key it reads to a log file, one line each ("AA SS": character code
// and scan code in hex), and every change of the mouse ("mouse COL ROW
// BUTTONS LEFT-PRESSES RIGHT-PRESSES", PC cells from 0) with the pointer shown
// on screen. Ctrl+] ends it. Used by the end-to-end tests under tmux and
// handy for finding out what a terminal delivers. F2 switches between the
// text screen and a test picture (640 x 480: the left half red, the right
// half blue, a white band across the middle), drawn as GRAPHICS says.
//
//   keyprobe LOGFILE [MODE [GRAPHICS]]
//     MODE: 1 (40x25), 3 (80x25, default), 64 (80x50)
//     GRAPHICS: auto, sixel, kitty or symbols (default)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/display_state.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/screen/console.hpp"

namespace {

constexpr std::uint8_t quit_key = 0x1D;    // Ctrl+]
constexpr int idle_limit_ms = 120000;      // gives up when left running unattended
constexpr std::uint8_t picture_key = 0x3C; // F2

void draw_test_picture(mk::frame_buffer& fb) {
    static constexpr std::uint32_t palette[16] = {
        0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
        0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
    fb.resize(640, 480);
    fb.set_palette(palette);
    fb.fill_rect({0, 0, 320, 480}, 4);
    fb.fill_rect({320, 0, 320, 480}, 1);
    fb.fill_rect({0, 200, 640, 80}, 15);
}

void draw_test_screen(mk::console& con, int mode) {
    con.textmode(mode);
    con.textattr(0x1F);
    con.clrscr();
    con.textattr(0x1E); // yellow on blue
    for (char c : std::string("KEYPROBE"))
        con.cprintf(static_cast<std::uint8_t>(c));
    con.gotoxy(1, 2);
    con.textattr(0x4F); // white on red
    // Smileys, suits, house, shades, double frame, block, Greek, nbsp-free.
    const std::uint8_t glyphs[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x7F, 0xB0, 0xB1,
                                   0xB2, 0xC9, 0xCD, 0xBB, 0xDB, 0xE0, 0xE1, 0xE3, 0x9C};
    for (std::uint8_t g : glyphs)
        con.cprintf(g);
    con.gotoxy(1, 3);
    for (int c = 0; c < 16; ++c) {
        con.textattr(c);
        con.cprintf('0' + (c % 10));
    }
    con.textattr(0x87); // blinking light grey on black
    for (char c : std::string("BLINK"))
        con.cprintf(static_cast<std::uint8_t>(c));
    con.textattr(0x1F);
    con.gotoxy(1, con.info().screenheight);
    con.cprintf('E');
    con.cprintf('N');
    con.cprintf('D');
    con.gotoxy(1, 5);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: keyprobe LOGFILE [MODE]\n");
        return 2;
    }
    const int mode = argc > 2 ? std::atoi(argv[2]) : mk::console::mode_80x25;
    std::FILE* log = std::fopen(argv[1], "w");
    if (log == nullptr) {
        std::perror(argv[1]);
        return 2;
    }
    mk::terminal_options options;
    if (argc > 3) {
        const auto g = mk::graphics_mode_from_name(argv[3]);
        if (!g) {
            std::fprintf(stderr, "keyprobe: %s: expected auto, sixel, kitty or symbols\n", argv[3]);
            return 2;
        }
        options.graphics = *g;
    }
    std::string error;
    auto front = mk::terminal_frontend::open(options, error);
    if (!front) {
        std::fprintf(stderr, "keyprobe: %s\n", error.c_str());
        std::fprintf(log, "error %s\n", error.c_str());
        std::fclose(log);
        return 2;
    }
    mk::text_screen screen;
    mk::console con(screen);
    mk::display_state display(con);
    draw_test_screen(con, mode);
    draw_test_picture(display.frame());
    front->present(display);
    display.presented();
    std::fprintf(log, "ready\n");
    std::fflush(log);

    mk::input_queue input;
    mk::mouse_report last_mouse{};
    int idle_ms = 0;
    bool done = false;
    while (!done && idle_ms < idle_limit_ms && !front->lost()) {
        front->wait({}, 100);
        idle_ms += 100;
        front->read_input(input);
        const mk::mouse_report now{input.mouse.col(),
                                   input.mouse.row(),
                                   input.mouse.buttons(),
                                   static_cast<std::uint8_t>(input.mouse.take_presses(1)),
                                   static_cast<std::uint8_t>(input.mouse.take_presses(2)),
                                   false};
        if (input.mouse_available && !(now == last_mouse)) {
            idle_ms = 0;
            std::fprintf(log, "mouse %d %d %d %d %d\n", now.col, now.row, now.buttons,
                         now.left_presses, now.right_presses);
            last_mouse = now;
            last_mouse.left_presses = last_mouse.right_presses = 0;
            display.show_pointer(true);
            display.move_pointer(now.col, now.row);
        }
        auto& keys = input.keys;
        while (auto k = keys.pop()) {
            idle_ms = 0;
            if (k->ascii == quit_key) {
                done = true;
                break;
            }
            std::fprintf(log, "%02x %02x\n", k->ascii, k->scan);
            if (*k == mk::pc_key::extended_key(picture_key)) {
                const bool text = display.shown() == mk::shown_screen::text;
                display.show(text ? mk::shown_screen::graphics : mk::shown_screen::text);
                continue;
            }
            // Echo the key on screen, so the drawing of changes is exercised.
            con.textattr(0x1F);
            con.gotoxy(1, 5);
            char line[16];
            std::snprintf(line, sizeof line, "%02X %02X", k->ascii, k->scan);
            for (const char* p = line; *p != 0; ++p)
                con.cprintf(static_cast<std::uint8_t>(*p));
        }
        std::fflush(log);
        if (display.changed() || front->redraw_pending()) {
            front->present(display);
            display.presented();
        }
    }
    front->shutdown();
    std::fprintf(log, "bye\n");
    std::fclose(log);
    return 0;
}
