// Framing of requests and parsing of replies for the virtual Dragon.
#include "dragon_sim/dragon_client.hpp"

#include <cstdio>
#include <cstring>

namespace mk::sim {
namespace {

void put_word(std::vector<std::uint8_t>& v, std::uint16_t w) {
    v.push_back(static_cast<std::uint8_t>(w >> 8));
    v.push_back(static_cast<std::uint8_t>(w));
}

std::array<std::uint8_t, 5> disk_params(std::uint8_t drive, std::uint32_t lsn) {
    return {drive, static_cast<std::uint8_t>(lsn >> 24), static_cast<std::uint8_t>(lsn >> 16),
            static_cast<std::uint8_t>(lsn >> 8), static_cast<std::uint8_t>(lsn)};
}

std::string hex_byte(std::uint8_t b) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

} // namespace

std::string clock_reading::text() const {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", full_year(), month, day, hours,
                  minutes, seconds);
    return buf;
}

std::string request_name(std::uint8_t code) {
    switch (code) {
    case request::graphics_mode:
        return "set graphics mode";
    case request::graphics_cursor:
        return "move the graphics cursor";
    case request::graphics_colour:
        return "set the drawing colour";
    case request::graphics_point:
        return "set a point";
    case request::graphics_clear:
        return "clear the graphics screen";
    case request::graphics_line:
        return "draw a line";
    case request::graphics_circle:
        return "draw a circle";
    case request::read_pixel:
        return "read a pixel";
    case request::create_file:
        return "create a file";
    case request::open_file:
        return "open a file";
    case request::change_dir:
        return "change directory";
    case request::close_file:
        return "close";
    case request::delete_file:
        return "delete a file";
    case request::make_dir:
        return "make a directory";
    case request::read_block:
        return "read a block";
    case request::read_line:
        return "read a line";
    case request::seek:
        return "seek";
    case request::write_block:
        return "write a block";
    case request::write_line:
        return "write a line";
    case request::file_size:
        return "get the file size";
    case request::file_position:
        return "get the file position";
    case request::end_of_file:
        return "test for end of file";
    case request::set_file_size:
        return "set the file size";
    case request::delete_dir:
        return "delete a directory";
    case request::read_dir_entry:
        return "read a directory entry";
    case request::input_ready:
        return "test for input";
    case request::set_serial:
        return "set serial port parameters";
    case request::run_command:
        return "run a command line";
    case request::select_emulation:
        return "select the terminal emulation";
    case request::read_sector:
        return "read a sector";
    case request::write_sector:
        return "write a sector";
    case request::set_colours:
        return "set the text colours";
    case request::set_text_mode:
        return "set the text mode";
    case request::read_clock:
        return "read the date and time";
    case request::query:
    case request::query_alt:
        return "query";
    case request::keyboard:
        return "read the keyboard buffer";
    default:
        return "request";
    }
}

dragon_client::dragon_client(stream_connection& link, std::chrono::milliseconds reply_timeout)
    : link_(link), reply_timeout_(reply_timeout) {
    frame_.reserve(5 + 255 + 512);
}

std::string dragon_client::waited(const char* what, int code) const {
    char secs[32];
    std::snprintf(secs, sizeof secs, "%g", reply_timeout_.count() / 1000.0);
    // The server answers at once unless something holds it: it reads nothing
    // while its banner or a menu or dialog waits for the PC user, and a read
    // from a serial port waits for the device's bytes.
    const bool may_read_serial =
        code < 0 || code == request::read_block || code == request::read_line;
    return std::string(what) + " within " + secs +
           " s: the server may be waiting on its start-up banner (for a key at the PC)" +
           (may_read_serial ? ", on a menu or dialog open on the PC, or on a serial device that "
                              "sends nothing"
                            : " or on a menu or dialog open on the PC") +
           "; --timeout SECONDS waits longer";
}

std::string dragon_client::read_error(const std::string& error, int code) const {
    return error == timed_out_error ? waited("no reply", code) : error;
}

std::string dragon_client::reply_error(std::uint8_t code, const std::string& error) const {
    return "request " + std::to_string(code) + " (" + request_name(code) +
           "): " + read_error(error, code);
}

result<done> dragon_client::send_text(std::string_view text) {
    return send_text(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

result<done> dragon_client::send_text(std::span<const std::uint8_t> text) {
    // Follow the server's stream reader over the text; the escape must not
    // appear, not even across the boundary with the text sent before.
    int state = text_state_;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (state == 2 && b == 0xFF)
            return result<done>::failure("text would contain 0xAA 0xFF 0xFF (at byte " +
                                         std::to_string(i) +
                                         "), which always starts a packet; nothing was sent");
        if (b == 0xAA)
            state = 1;
        else if (state == 1 && b == 0xFF)
            state = 2;
        else
            state = 0;
    }
    auto w = link_.write_all(text, deadline());
    if (!w.ok())
        return result<done>::failure("sending text: " + (w.error == timed_out_error
                                                             ? waited("the server took nothing", -1)
                                                             : w.error));
    text_state_ = state;
    return w;
}

result<done> dragon_client::send_packet(std::uint8_t code, std::span<const std::uint8_t> params,
                                        std::span<const std::uint8_t> data) {
    if (params.size() > 255)
        return result<done>::failure("request " + std::to_string(code) + ": " +
                                     std::to_string(params.size()) +
                                     " parameter bytes; a packet carries at most 255");
    // Laid out by hand into the reused buffer: escape, code, count, params, data.
    frame_.resize(5 + params.size() + data.size());
    std::uint8_t* p = frame_.data();
    std::memcpy(p, packet_escape, 3);
    p[3] = code;
    p[4] = static_cast<std::uint8_t>(params.size());
    if (!params.empty()) std::memcpy(p + 5, params.data(), params.size());
    if (!data.empty()) std::memcpy(p + 5 + params.size(), data.data(), data.size());
    // One write per packet: the server sees the whole request in one burst.
    auto w = link_.write_all(frame_, deadline());
    if (!w.ok())
        return result<done>::failure(
            "request " + std::to_string(code) + " (" + request_name(code) + "): sending: " +
            (w.error == timed_out_error ? waited("the server took nothing", code) : w.error));
    text_state_ = 0; // after a packet the server's reader is back in plain text
    return w;
}

result<done> dragon_client::read_reply_header() {
    std::array<std::uint8_t, 3> got{};
    auto r = link_.read_exact(got, deadline());
    if (!r.ok()) return r;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != packet_escape[i])
            return result<done>::failure("expected the reply header 0xAA 0xFF 0xFF, got " +
                                         hex_byte(got[0]) + " " + hex_byte(got[1]) + " " +
                                         hex_byte(got[2]));
    return r;
}

result<done> dragon_client::read_bytes(std::span<std::uint8_t> out) {
    return link_.read_exact(out, deadline());
}

result<done> dragon_client::read_body(std::uint8_t code, std::span<std::uint8_t> out) {
    auto r = read_bytes(out);
    if (!r.ok()) return reply_failure<done>(code, r.error);
    return r;
}

result<std::vector<std::uint8_t>> dragon_client::read_reply(std::size_t n) {
    using R = result<std::vector<std::uint8_t>>;
    auto h = read_reply_header();
    if (!h.ok()) return R::failure("reading the reply: " + read_error(h.error));
    std::vector<std::uint8_t> body(n);
    auto r = read_bytes(body);
    if (!r.ok()) return R::failure("reading the reply: " + read_error(r.error));
    return R::success(std::move(body));
}

result<std::uint8_t> dragon_client::read_sector_into(std::uint8_t drive, std::uint32_t lsn,
                                                     std::span<std::uint8_t> out) {
    using R = result<std::uint8_t>;
    const auto params = disk_params(drive, lsn);
    auto s = send_packet(request::read_sector, params);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::uint8_t>(request::read_sector, h.error);
    std::uint8_t status = 0;
    auto st = read_body(request::read_sector, std::span(&status, 1));
    if (!st.ok()) return pass_error<std::uint8_t>(st);
    if (status == status_ok) {
        auto d = read_body(request::read_sector, out);
        if (!d.ok()) return pass_error<std::uint8_t>(d);
    } else if (status != status_read_failed) {
        return reply_failure<std::uint8_t>(request::read_sector,
                                           "unexpected status " + std::to_string(status));
    }
    return R::success(status);
}

result<sector_reply> dragon_client::read_sector(std::uint8_t drive, std::uint32_t lsn,
                                                std::uint16_t sector_size) {
    sector_reply reply;
    reply.data.resize(sector_size);
    auto r = read_sector_into(drive, lsn, reply.data);
    if (!r.ok()) return pass_error<sector_reply>(r);
    reply.status = r.value;
    if (reply.status != status_ok) reply.data.clear();
    return result<sector_reply>::success(std::move(reply));
}

result<std::uint8_t> dragon_client::write_sector(std::uint8_t drive, std::uint32_t lsn,
                                                 std::span<const std::uint8_t> data) {
    const auto params = disk_params(drive, lsn);
    auto s = send_packet(request::write_sector, params, data);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::uint8_t>(request::write_sector, h.error);
    std::uint8_t status = 0;
    auto st = read_body(request::write_sector, std::span(&status, 1));
    if (!st.ok()) return pass_error<std::uint8_t>(st);
    if (status != status_ok && status != status_write_failed)
        return reply_failure<std::uint8_t>(request::write_sector,
                                           "unexpected status " + std::to_string(status));
    return result<std::uint8_t>::success(status);
}

result<clock_reading> dragon_client::read_clock() {
    auto s = send_packet(request::read_clock, {});
    if (!s.ok()) return pass_error<clock_reading>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<clock_reading>(request::read_clock, h.error);
    std::array<std::uint8_t, 7> body{};
    auto b = read_body(request::read_clock, body);
    if (!b.ok()) return pass_error<clock_reading>(b);
    if (body[0] != 6)
        return reply_failure<clock_reading>(
            request::read_clock, "record length " + std::to_string(body[0]) + ", expected 6");
    clock_reading c;
    c.year = body[1];
    c.month = body[2];
    c.day = body[3];
    c.hours = body[4];
    c.minutes = body[5];
    c.seconds = body[6];
    return result<clock_reading>::success(c);
}

result<std::vector<std::uint8_t>> dragon_client::keyboard() {
    auto s = send_packet(request::keyboard, {});
    if (!s.ok()) return pass_error<std::vector<std::uint8_t>>(s);
    return read_keyboard_reply();
}

result<std::vector<std::uint8_t>> dragon_client::read_keyboard_reply() {
    using R = result<std::vector<std::uint8_t>>;
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::vector<std::uint8_t>>(request::keyboard, h.error);
    std::uint8_t count = 0;
    auto c = read_body(request::keyboard, std::span(&count, 1));
    if (!c.ok()) return pass_error<std::vector<std::uint8_t>>(c);
    std::vector<std::uint8_t> keys(count);
    auto k = read_body(request::keyboard, keys);
    if (!k.ok()) return pass_error<std::vector<std::uint8_t>>(k);
    return R::success(std::move(keys));
}

result<bool> dragon_client::reply_ready(std::chrono::milliseconds wait) {
    return link_.wait_readable(sim_clock::now() + wait);
}

result<done> dragon_client::run_command(std::string_view line) {
    if (line.size() > max_command_line)
        return result<done>::failure("command line of " + std::to_string(line.size()) +
                                     " bytes; at most " + std::to_string(max_command_line) +
                                     " fit in a packet");
    if (line.find('\0') != std::string_view::npos)
        return result<done>::failure("a command line cannot contain a zero byte");
    std::vector<std::uint8_t> params(line.begin(), line.end());
    params.push_back(0);
    return send_packet(request::run_command, params);
}

result<done> dragon_client::select_emulation(std::uint8_t code) {
    const std::uint8_t p[] = {code};
    return send_packet(request::select_emulation, p);
}

result<done> dragon_client::set_colours(std::uint8_t foreground, std::uint8_t background) {
    const std::uint8_t p[] = {foreground, background};
    return send_packet(request::set_colours, p);
}

result<done> dragon_client::set_text_mode(std::uint8_t mode) {
    const std::uint8_t p[] = {mode};
    return send_packet(request::set_text_mode, p);
}

result<std::array<std::uint8_t, 2>> dragon_client::query(std::uint8_t code) {
    using R = result<std::array<std::uint8_t, 2>>;
    if (code != request::query && code != request::query_alt)
        return R::failure("request " + std::to_string(code) + " is not a query (48 or 52)");
    auto s = send_packet(code, {});
    if (!s.ok()) return pass_error<std::array<std::uint8_t, 2>>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::array<std::uint8_t, 2>>(code, h.error);
    std::array<std::uint8_t, 2> body{};
    auto b = read_body(code, body);
    if (!b.ok()) return pass_error<std::array<std::uint8_t, 2>>(b);
    return R::success(body);
}

result<done> dragon_client::graphics_mode(std::uint8_t mode_id) {
    const std::uint8_t p[] = {mode_id};
    return send_packet(request::graphics_mode, p);
}

result<done> dragon_client::graphics_clear(std::uint8_t colour) {
    const std::uint8_t p[] = {colour};
    return send_packet(request::graphics_clear, p);
}

result<done> dragon_client::graphics_colour(std::uint8_t colour) {
    const std::uint8_t p[] = {colour};
    return send_packet(request::graphics_colour, p);
}

result<done> dragon_client::graphics_cursor(std::uint16_t x, std::uint16_t y) {
    std::vector<std::uint8_t> p;
    put_word(p, x);
    put_word(p, y);
    return send_packet(request::graphics_cursor, p);
}

result<done> dragon_client::graphics_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    std::vector<std::uint8_t> p;
    put_word(p, x);
    put_word(p, y);
    p.push_back(colour);
    return send_packet(request::graphics_point, p);
}

result<done> dragon_client::graphics_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                          std::uint16_t y2, std::uint8_t colour) {
    std::vector<std::uint8_t> p;
    put_word(p, x1);
    put_word(p, y1);
    put_word(p, x2);
    put_word(p, y2);
    p.push_back(colour);
    return send_packet(request::graphics_line, p);
}

result<done> dragon_client::graphics_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius,
                                            std::uint8_t colour) {
    // The request carries the radius first, then the centre.
    std::vector<std::uint8_t> p;
    put_word(p, radius);
    put_word(p, x);
    put_word(p, y);
    p.push_back(colour);
    return send_packet(request::graphics_circle, p);
}

result<std::uint8_t> dragon_client::read_pixel(std::uint16_t x, std::uint16_t y) {
    std::vector<std::uint8_t> p;
    put_word(p, x);
    put_word(p, y);
    auto s = send_packet(request::read_pixel, p);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::uint8_t>(request::read_pixel, h.error);
    std::array<std::uint8_t, 2> body{};
    auto b = read_body(request::read_pixel, body);
    if (!b.ok()) return pass_error<std::uint8_t>(b);
    if (body[0] != 0x01)
        return reply_failure<std::uint8_t>(
            request::read_pixel, "reply starts with " + hex_byte(body[0]) + ", expected 0x01");
    return result<std::uint8_t>::success(body[1]);
}

} // namespace mk::sim
