// Terminal output: routing of terminal text and the text screen's set-up.
#include "display/terminal_output.hpp"

#include <new>

#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

terminal_output::terminal_output(console& con, terminal_settings settings, terminal_parts parts)
    : con_(con), settings_(settings), none_(con), vt100_(con, settings.colours()),
      go51_(con, settings.colours()), graphics_(parts.graphics), capture_(parts.capture),
      copy_region_(parts.copy_region), mouse_(parts.mouse),
      width_(parts.width != nullptr ? *parts.width : own_width_) {}

// The one place the kind becomes an emulation. f gets the emulation as its
// own final type, so what f calls on it is a direct call, inlined where it
// is small: a byte of plain text costs no more than before there was an
// interface.
template <class F> bool terminal_output::with_emulation_in_force(F&& f) {
    const std::optional<emulation_kind> kind = settings_.emulation_in_force();
    if (!kind) return false;
    switch (*kind) {
    case emulation_kind::none:
        f(none_);
        return true;
    case emulation_kind::vt100:
        f(vt100_);
        return true;
    case emulation_kind::go51:
        f(go51_);
        return true;
    }
    return false;
}

void terminal_output::take_highlight_off() {
    if (copy_region_ == nullptr) return;
    if (copy_region_->copying_selected())
        copy_region_->clear_copy_region();
    else if (copy_region_->copying_active())
        // Its highlight comes off while the cells are as it lit them: the
        // text may scroll them away, and the marking is over (the next key
        // or move starts afresh).
        copy_region_->abandon_marking();
}

void terminal_output::before_text() {
    if (mouse_ != nullptr) mouse_->hide_for_output();
    take_highlight_off();
}

void terminal_output::output_text(std::uint8_t textcr) {
    before_text();
    show_text(textcr);
    if (capture_ != nullptr) capture_->capture_byte(textcr);
}

void terminal_output::output_text_run(std::span<const std::uint8_t> run) {
    if (run.empty()) return;
    if (graphics_shown() || !settings_.emulation_in_force()) {
        for (std::uint8_t b : run)
            output_text(b);
        return;
    }
    // What output_text does before each byte matters only before the first:
    // after it the pointer is hidden and no region is selected.
    before_text();
    with_emulation_in_force([run](auto& emulation) { emulation.feed_run(run); });
    if (capture_ != nullptr) capture_->capture_run(run);
}

void terminal_output::show_text(std::uint8_t textcr) {
    if (graphics_shown()) {
        if (textcr == 10) graphics_->graphics_teletype(13);
        graphics_->graphics_teletype(textcr);
        return;
    }
    // A number that names no emulation shows nothing.
    with_emulation_in_force([textcr](auto& emulation) { emulation.feed(textcr); });
}

void terminal_output::apply_configured_colours() {
    con_.textcolor(settings_.fore_colour);
    con_.textbackground(settings_.back_colour);
}

void terminal_output::select_video_emulation(std::uint8_t emulation_code) {
    if (graphics_shown()) return;
    settings_.emulation = emulation_code;
    set_up_terminal_window(emulation_kind_of(emulation_code));
}

void terminal_output::before_layout() {
    // The highlight comes off while its cells are still there: once they
    // are cleared (or the mode has changed), the next text's clearing of the
    // region would toggle the new screen's cells instead.
    take_highlight_off();
}

void terminal_output::after_layout() {
    if (copy_region_ != nullptr) copy_region_->fit_to_screen();
}

void terminal_output::set_up_terminal_window(std::optional<emulation_kind> kind) {
    before_layout();
    if (kind == emulation_kind::go51) {
        con_.textmode(console::mode_80x25);
        con_.window(1, 1, 80, 24);
    } else {
        con_.textmode(-1);
    }
    apply_configured_colours();
    con_.clrscr();
    after_layout();
}

void terminal_output::set_text_attr(std::int16_t fore_colour, std::int16_t back_colour) {
    con_.textcolor(fore_colour);
    con_.textbackground(back_colour);
    settings_.fore_colour = fore_colour;
    settings_.back_colour = back_colour;
}

void terminal_output::set_text_mode(std::int16_t mode_id) {
    if (graphics_shown()) graphics_->graphics_mode_change(0);
    before_layout();
    switch (mode_id) {
    case 0:
        con_.textmode(console::mode_40x25);
        width_.set_columns(40);
        break;
    case 1:
        if (settings_.emulation_in_force() == emulation_kind::go51)
            set_up_terminal_window(emulation_kind::go51);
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
    after_layout();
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
    if (bytes.empty()) return;
    // The command's output changes the screen as the Dragon's text does.
    before_text();
    for (std::uint8_t b : bytes) {
        if (b == 10 && !raw_after_cr_) show_raw(13);
        show_raw(b);
        raw_after_cr_ = b == 13;
    }
}

} // namespace mk
