#include "core/trace_log.hpp"

#include <cstdio>

#include "core/request_layouts.hpp"

namespace mk {

namespace {

constexpr std::size_t text_preview = 48;
constexpr std::size_t reply_preview = 24;

std::string hex_bytes(const std::uint8_t* p, std::size_t n, std::size_t limit) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    if (n > limit) s += " ...";
    return s;
}

std::string printable(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char buf[6];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

// The bytes up to the first terminator (or n), quoted and made printable.
std::string quoted_until(const std::uint8_t* p, std::size_t n, bool stop_at_cr) {
    std::size_t len = 0;
    while (len < n && p[len] != 0 && !(stop_at_cr && p[len] == '\r'))
        ++len;
    return "\"" + printable(p, len) + "\"";
}

// A file service name: it ends at its CR (or a NUL, or the parameters' end).
std::string quoted_name(const std::uint8_t* p, std::size_t n) {
    return quoted_until(p, n, true);
}

} // namespace

const char* trace_log::request_name(std::uint8_t command) {
    return request_info_of(command).name;
}

std::string trace_log::decode_fields(std::uint8_t command, packet_view params) {
    namespace code = request_code;
    const auto all = params.from();
    const auto count = all.size();
    const auto* p = all.data();
    const auto undecoded = [&] {
        return count ? "params " + hex_bytes(p, count, reply_preview) : std::string();
    };
    // Short of the request's fields: show what did arrive, undecoded.
    if (!params.has(request_info_of(command).min_params)) return undecoded();
    // From here on every field the request needs has arrived.
    auto u8 = [&](std::size_t at) -> unsigned { return params.byte(at).value_or(0); };
    auto word = [&](std::size_t at) -> unsigned { return params.word(at).value_or(0); };
    auto long_word = [&](std::size_t at) -> unsigned { return params.long_word(at).value_or(0); };
    auto s8 = [&](std::size_t at) { return static_cast<int>(static_cast<std::int8_t>(u8(at))); };
    char buf[160];
    switch (command) {
    case code::read_sector:
    case code::write_sector:
        std::snprintf(buf, sizeof buf, "drive %u lsn %u", u8(0), long_word(1));
        return buf;
    case code::run_command:
        return quoted_until(p, count, false);
    case code::set_graphics_mode:
    case code::set_text_mode:
        std::snprintf(buf, sizeof buf, "mode %d", s8(0));
        return buf;
    case code::select_emulation:
        std::snprintf(buf, sizeof buf, "emulation %u", u8(0));
        return buf;
    case code::set_text_colours:
        std::snprintf(buf, sizeof buf, "fore %d back %d", s8(0), s8(1));
        return buf;
    case code::move_graphics_cursor:
    case code::read_pixel:
        std::snprintf(buf, sizeof buf, "x %u y %u", word(0), word(2));
        return buf;
    case code::set_drawing_colour:
    case code::clear_graphics_screen:
        std::snprintf(buf, sizeof buf, "colour %u", u8(0));
        return buf;
    case code::set_point:
        std::snprintf(buf, sizeof buf, "x %u y %u colour %u", word(0), word(2), u8(4));
        return buf;
    case code::draw_line:
        std::snprintf(buf, sizeof buf, "from %u,%u to %u,%u colour %u", word(0), word(2), word(4),
                      word(6), u8(8));
        return buf;
    case code::draw_circle:
        std::snprintf(buf, sizeof buf, "radius %u at %u,%u colour %u", word(0), word(2), word(4),
                      u8(6));
        return buf;
    case code::create_file:
    case code::open_file:
        std::snprintf(buf, sizeof buf, "mode 0x%02X ", u8(0));
        return buf + quoted_name(p + 1, count - 1);
    case code::change_dir:
    case code::delete_file:
    case code::make_dir:
    case code::delete_dir:
        return quoted_name(p, count);
    case code::close_file:
    case code::get_file_size:
    case code::get_file_posn:
    case code::end_of_file:
    case code::input_ready:
        std::snprintf(buf, sizeof buf, "fcb %d", s8(0));
        return buf;
    case code::read_block:
    case code::read_line:
    case code::write_block:
    case code::write_line:
        std::snprintf(buf, sizeof buf, "fcb %d size %u", s8(0), word(1));
        return buf;
    case code::seek_file:
    case code::set_file_size:
        std::snprintf(buf, sizeof buf, "fcb %d %s %u", s8(0),
                      command == code::seek_file ? "position" : "size", long_word(1));
        return buf;
    case code::read_dir_entry:
        std::snprintf(buf, sizeof buf, "fcb %d entry %u", s8(0), word(1));
        return buf;
    case code::set_serial_parameters:
        std::snprintf(buf, sizeof buf, "port %d baud %d bits %d parity %d stops %d", s8(0), s8(1),
                      s8(2), s8(3), s8(4));
        return buf;
    default:
        return undecoded();
    }
}

void trace_log::text_byte(std::uint8_t b) {
    if (text_start_.size() < text_preview) text_start_ += static_cast<char>(b);
    ++text_count_;
}

void trace_log::end_text_run() {
    if (text_count_ == 0) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text_start_.data());
    out_ << "text   " << text_count_ << " bytes: \"" << printable(p, text_start_.size())
         << (text_count_ > text_start_.size() ? "\"..." : "\"") << '\n';
    text_count_ = 0;
    text_start_.clear();
}

void trace_log::awaiting_parameters(std::uint8_t command, std::uint8_t count) {
    end_text_run();
    char line[80];
    std::snprintf(line, sizeof line, "header %3u %-22s count %3u  parameters awaited", command,
                  request_name(command), count);
    out_ << line << '\n';
    out_.flush();
}

void trace_log::request(std::uint8_t command, packet_view params) {
    end_text_run();
    char head[64];
    std::snprintf(head, sizeof head, "packet %3u %-22s count %3u", command, request_name(command),
                  static_cast<unsigned>(params.size()));
    const std::string fields = decode_fields(command, params);
    out_ << head << (fields.empty() ? "" : "  ") << fields << '\n';
    // Out at once: a service that then waits (for a serial port, a command)
    // shows in the log which request it is serving.
    out_.flush();
    in_request_ = true;
    command_ = command;
    reply_.clear();
}

void trace_log::end_of_request() {
    if (!in_request_) return;
    in_request_ = false;
    if (reply_.empty()) {
        out_ << "reply  " << static_cast<unsigned>(command_) << " none\n";
    } else {
        out_ << "reply  " << static_cast<unsigned>(command_) << ' ' << reply_.size()
             << " bytes: " << hex_bytes(reply_.data(), reply_.size(), reply_preview) << '\n';
    }
    out_.flush();
    reply_.clear();
}

void trace_log::link_break(bool stopping, bool packet_cut_off,
                           std::optional<std::uint8_t> command) {
    end_text_run();
    out_ << "link   " << (stopping ? "stopping" : "disconnected");
    if (packet_cut_off) {
        if (command)
            out_ << ": packet " << static_cast<unsigned>(*command) << " (" << request_name(*command)
                 << ") cut off and dropped";
        else
            out_ << ": a packet cut off after its escape and dropped";
        out_ << ", reading plain text again";
    }
    out_ << '\n';
    in_request_ = false;
    out_.flush();
}

} // namespace mk
