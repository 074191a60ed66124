// Terminal output: routing of terminal text and the text screen's set-up.
#include "display/terminal_output.hpp"

#include <new>

#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

terminal_output::terminal_output(console& con, terminal_settings settings, terminal_parts parts)
    : con_(con), settings_(settings), vt100_(con, settings.colours()),
      go51_(con, settings.colours()), graphics_(parts.graphics), capture_(parts.capture),
      copy_region_(parts.copy_region), mouse_(parts.mouse),
      width_(parts.width != nullptr ? *parts.width : own_width_) {}

void terminal_output::before_text() {
    if (mouse_ != nullptr) mouse_->hide_for_output();
    if (copy_region_ != nullptr && copy_region_->copying_selected())
        copy_region_->clear_copy_region();
}

void terminal_output::output_text(std::uint8_t textcr) {
    before_text();
    show_text(textcr);
    if (capture_ != nullptr) capture_->capture_byte(textcr);
}

void terminal_output::output_text_run(std::span<const std::uint8_t> run) {
    if (run.empty()) return;
    if (graphics_shown() || settings_.emulation < 0 || settings_.emulation > 2) {
        for (std::uint8_t b : run)
            output_text(b);
        return;
    }
    // What output_text does before each byte matters only before the first:
    // after it the pointer is hidden and no region is selected.
    before_text();
    switch (settings_.emulation) {
    case 0:
        con_.cputs(run);
        break;
    case 1:
        vt100_.process_run(run);
        break;
    default:
        go51_.process_run(run);
        break;
    }
    if (capture_ != nullptr)
        for (std::uint8_t b : run)
            capture_->capture_byte(b);
}

void terminal_output::show_text(std::uint8_t textcr) {
    if (graphics_shown()) {
        if (textcr == 10) graphics_->graphics_teletype(13);
        graphics_->graphics_teletype(textcr);
        return;
    }
    switch (settings_.emulation) {
    case 0:
        con_.cprintf(textcr);
        break;
    case 1:
        if (vt100_.vt_in_progress() != 0 || vt100_.vt_detect(textcr) != 0)
            vt100_.process_vt_sequence(textcr);
        else
            con_.cprintf(textcr);
        break;
    case 2:
        if (go51_.go51_in_progress() != 0 || go51_.go51_detect(textcr) != 0)
            go51_.process_go51_sequence(textcr);
        else
            con_.cprintf(textcr);
        break;
    default: // an unknown emulation shows nothing
        break;
    }
}

void terminal_output::apply_configured_colours() {
    con_.textcolor(settings_.fore_colour);
    con_.textbackground(settings_.back_colour);
}

void terminal_output::select_video_emulation(std::uint8_t emulation_code) {
    if (graphics_shown()) return;
    settings_.emulation = emulation_code;
    if (emulation_code == 2) {
        con_.textmode(console::mode_80x25);
        con_.window(1, 1, 80, 24);
    } else {
        con_.textmode(-1);
    }
    apply_configured_colours();
    con_.clrscr();
}

void terminal_output::set_text_attr(std::int16_t fore_colour, std::int16_t back_colour) {
    con_.textcolor(fore_colour);
    con_.textbackground(back_colour);
    settings_.fore_colour = fore_colour;
    settings_.back_colour = back_colour;
}

void terminal_output::set_text_mode(std::int16_t mode_id) {
    if (graphics_shown()) graphics_->graphics_mode_change(0);
    switch (mode_id) {
    case 0:
        con_.textmode(console::mode_40x25);
        width_.set_columns(40);
        break;
    case 1:
        if (settings_.emulation == 2)
            select_video_emulation(2);
        else
            con_.textmode(console::mode_80x25);
        width_.set_columns(80);
        break;
    case 2:
        con_.textmode(console::mode_80x25);
        con_.textmode(console::mode_80x50);
        width_.set_columns(80);
        break;
    default:
        break;
    }
    apply_configured_colours();
    con_.clrscr();
}

std::int16_t terminal_output::save_screen() {
    if (graphics_shown()) return 0;
    text_info info = con_.info();
    const std::size_t size = static_cast<std::size_t>(info.screenheight) * info.screenwidth * 2;
    try {
        saved_screen_.assign(size, 0);
    } catch (const std::bad_alloc&) {
        saved_screen_.clear();
        return 0;
    }
    save_info_ = info;
    con_.gettext(1, 1, info.screenwidth, info.screenheight, saved_screen_.data());
    return 1;
}

void terminal_output::restore_screen() {
    if (graphics_shown() || saved_screen_.empty()) return;
    con_.textmode(save_info_.currmode);
    con_.window(save_info_.winleft, save_info_.wintop, save_info_.winright, save_info_.winbottom);
    con_.puttext(1, 1, save_info_.screenwidth, save_info_.screenheight, saved_screen_.data());
    con_.gotoxy(save_info_.curx, save_info_.cury);
    con_.textattr(save_info_.attribute);
    release_saved_screen();
}

void terminal_output::release_saved_screen() {
    saved_screen_.clear();
    saved_screen_.shrink_to_fit();
}

void terminal_output::close_video_ctrl() {
    if (copy_region_ != nullptr) copy_region_->release_clipboard();
}

void terminal_output::show_raw(std::uint8_t byte) {
    if (graphics_shown()) {
        graphics_->graphics_teletype(byte);
        return;
    }
    con_.cprintf(byte);
}

void terminal_output::write_raw(std::span<const std::uint8_t> bytes) {
    for (std::uint8_t b : bytes) {
        if (b == 10 && !raw_after_cr_) show_raw(13);
        show_raw(b);
        raw_after_cr_ = b == 13;
    }
}

} // namespace mk
