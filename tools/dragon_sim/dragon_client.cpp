// Framing of requests and parsing of replies for the virtual Dragon.
#include "dragon_sim/dragon_client.hpp"

#include <cstdio>
#include <cstring>

#include "core/request_encoder.hpp"

namespace mk::sim {
namespace {

// Request 23's and 24's parameters.
request_params disk_params(std::uint8_t drive, std::uint32_t lsn) {
    // Both disk requests go through read_sector's layout, so write_sector depends on its own drive
    // and lsn fields having the same positions. If the two layouts ever differ, it needs a builder
    // of its own.
    request_params p;
    p.set(layout::read_sector::drive, drive);
    p.set(layout::read_sector::lsn, lsn);
    return p;
}

// The two coordinates of requests 1 and 7.
request_params xy_params(std::uint16_t x, std::uint16_t y) {
    // read_pixel borrows move_graphics_cursor's layout here, which holds only while both requests
    // take x and y in the same places.
    request_params p;
    p.set(layout::move_graphics_cursor::x, x);
    p.set(layout::move_graphics_cursor::y, y);
    return p;
}

// A request whose one field is a byte.
request_params one_byte(const request_field& field, std::uint8_t value) {
    // The field brings its own place in the packet, so the caller must pass one from the layout of
    // the very request it is about to send.
    request_params p;
    p.set(field, value);
    return p;
}

std::string hex_byte(std::uint8_t b) {
    // Two digits at least, so 10 becomes "0x0A"; with the final zero that takes five of the eight
    // bytes.
    char buf[8];
    std::snprintf(buf, sizeof buf, "0x%02X", b);
    return buf;
}

} // namespace

std::string clock_reading::text() const {
    // Room for any byte values, not just valid dates: with every field at three digits the text is
    // 24 characters and a zero. Year 26 prints as 2026, since full_year() adds the century.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02u:%02u:%02u", full_year(), month, day, hours,
                  minutes, seconds);
    return buf;
}

std::string request_name(std::uint8_t code) {
    return request_info_of(code).name;
}

dragon_client::dragon_client(stream_connection& link, std::chrono::milliseconds reply_timeout)
    : link_(link), reply_timeout_(reply_timeout) {
    // Room for the largest head there can be, so the resize in send_packet never has to allocate
    // again.
    frame_.reserve(protocol::packet_header_size + protocol::max_params);
}

// Builds the one time-out message that both the sending and the receiving side use. A code of -1,
// for plain text or a reply whose request is not known, counts as a possible serial read, so the
// message then names that cause too.
std::string dragon_client::waited(const char* what, int code) const {
    char secs[32];
    // Dividing by 1000.0 keeps fractions and %g drops trailing zeros: 5000 ms reads "5", 2500 ms
    // reads "2.5".
    std::snprintf(secs, sizeof secs, "%g", reply_timeout_.count() / 1000.0);
    // The server answers at once unless something holds it: it reads nothing
    // while its banner or a menu or dialog waits for the PC user, and a read
    // from a serial port waits for the device's bytes.
    const bool may_read_serial =
        code < 0 || code == request_code::read_block || code == request_code::read_line;
    return std::string(what) + " within " + secs +
           " s: the server may be waiting on its start-up banner (for a key at the PC)" +
           (may_read_serial ? ", on a menu or dialog open on the PC, or on a serial device that "
                              "sends nothing"
                            : " or on a menu or dialog open on the PC") +
           "; --timeout SECONDS waits longer";
}

std::string dragon_client::read_error(const std::string& error, int code) const {
    // The time-out is recognised by comparing the error text, so the functions below must hand it
    // up unaltered; a prefix added too early would lose the explanation. Other errors pass through
    // as they are.
    return error == timed_out_error ? waited("no reply", code) : error;
}

std::string dragon_client::reply_error(std::uint8_t code, const std::string& error) const {
    return "request " + std::to_string(code) + " (" + request_name(code) +
           "): " + read_error(error, code);
}

result<done> dragon_client::send_text(std::string_view text) {
    // Only a view of the same bytes as unsigned values; the check for the escape happens in the
    // overload called here.
    return send_text(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

result<done> dragon_client::send_text(std::span<const std::uint8_t> text) {
    // Follow the server's stream reader over the text; the escape must not
    // appear, not even across the boundary with the text sent before.
    int state = text_state_;
    // The whole text is checked before a byte goes out, so a refusal leaves both the link and
    // text_state_ as they were. Example: the last text ended in 0xAA and this one starts 0xFF
    // 0xFF; the state goes from 1 to 2 at byte 0, and byte 1 is refused.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::uint8_t b = text[i];
        if (state == 2 && b == 0xFF)
            return result<done>::failure("text would contain 0xAA 0xFF 0xFF (at byte " +
                                         std::to_string(i) +
                                         "), which always starts a packet; nothing was sent");
        // 0xAA starts a new match from whatever state, so in 0xAA 0xAA 0xFF 0xFF the second 0xAA
        // keeps state 1 and the sequence is still caught.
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
    // Stored only after a successful write, so text that failed to go out does not count towards
    // the next call's check.
    text_state_ = state;
    return w;
}

result<done> dragon_client::send_packet(std::uint8_t code, std::span<const std::uint8_t> params,
                                        std::span<const std::uint8_t> data) {
    // The count travels in a single byte, so a longer list would be cut to its low eight bits and
    // the server would take the remaining parameters for something else. The data block is not
    // part of this count.
    if (params.size() > protocol::max_params)
        return result<done>::failure("request " + std::to_string(code) + ": " +
                                     std::to_string(params.size()) +
                                     " parameter bytes; a packet carries at most 255");
    // The head (escape, code, count, params) laid out by hand into the reused
    // buffer; the data follows it in the same system call, not copied.
    constexpr std::size_t head = protocol::packet_header_size;
    // The size is set anew for each packet, so nothing of a longer earlier head is sent. Three
    // parameters, for example, give a head of 8 bytes: escape 0 to 2, code 3, count 4, parameters
    // 5 to 7.
    frame_.resize(head + params.size());
    std::uint8_t* p = frame_.data();
    std::memcpy(p, protocol::escape.data(), protocol::escape.size());
    p[3] = code;
    p[4] = static_cast<std::uint8_t>(params.size());
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!params.empty()) std::memcpy(p + head, params.data(), params.size());
    // One write per packet: the server sees the whole request in one burst.
    auto w = link_.write_all(frame_, data, deadline());
    if (!w.ok())
        return result<done>::failure(
            "request " + std::to_string(code) + " (" + request_name(code) + "): sending: " +
            (w.error == timed_out_error ? waited("the server took nothing", code) : w.error));
    text_state_ = 0; // after a packet the server's reader is back in plain text
    return w;
}

result<done> dragon_client::read_reply_header() {
    // Errors leave here without the request's name, because callers add it and write_sector first
    // compares the text with the time-out. On a mismatch the three bytes are already consumed and
    // no search for the next header follows.
    std::array<std::uint8_t, protocol::reply_header.size()> got{};
    auto r = link_.read_exact(got, deadline());
    if (!r.ok()) return r;
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != protocol::reply_header[i])
            return result<done>::failure("expected the reply header 0xAA 0xFF 0xFF, got " +
                                         hex_byte(got[0]) + " " + hex_byte(got[1]) + " " +
                                         hex_byte(got[2]));
    return r;
}

result<done> dragon_client::read_bytes(std::span<std::uint8_t> out) {
    // The deadline starts afresh with each call, so a reply read as header, status and data may
    // take up to three time-outs in all.
    return link_.read_exact(out, deadline());
}

result<done> dragon_client::read_body(std::uint8_t code, std::span<std::uint8_t> out) {
    // The version of read_bytes for typed requests: its error already carries the request's code
    // and name, so callers pass it on with pass_error instead of wrapping it again.
    auto r = read_bytes(out);
    if (!r.ok()) return reply_failure<done>(code, r.error);
    return r;
}

result<std::vector<std::uint8_t>> dragon_client::read_reply(std::size_t n) {
    using R = result<std::vector<std::uint8_t>>;
    // The request is not known here, so the messages carry no name, and a time-out is explained
    // with the code -1.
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
    // The status byte decides what follows: done brings the sector, read_failed brings nothing,
    // and waiting for data after it would run into the time-out. Both come back as successes, so
    // the caller has to look at the status.
    const auto params = disk_params(drive, lsn);
    auto s = send_packet(request_code::read_sector, params.bytes());
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::uint8_t>(request_code::read_sector, h.error);
    std::uint8_t status = 0;
    auto st = read_body(request_code::read_sector, std::span(&status, 1));
    if (!st.ok()) return pass_error<std::uint8_t>(st);
    if (status == reply_status::done) {
        // The server sends its own sector size's bytes: a --sector-size
        // that differs shows as a sector that stops short or runs over.
        const std::string size_hint =
            "; is --sector-size (" + std::to_string(out.size()) + ") the server's sector size?";
        // read_bytes rather than read_body, because the bare error is needed to tell a time-out,
        // which hints at a wrong sector size, from other failures.
        auto d = read_bytes(out);
        if (!d.ok() && d.error == timed_out_error)
            return reply_failure<std::uint8_t>(
                request_code::read_sector, "the sector's data stopped short of " +
                                               std::to_string(out.size()) + " bytes" + size_hint);
        if (!d.ok()) return reply_failure<std::uint8_t>(request_code::read_sector, d.error);
        // With an out of 256 bytes and a server sending 512, the first half fills out and the
        // second is left over for this check. The result is then a failure although out has been
        // written to; left unnoticed, the extra bytes would be read as the next reply's header.
        if (link_.buffered() > 0)
            return reply_failure<std::uint8_t>(request_code::read_sector,
                                               "more data came than " + std::to_string(out.size()) +
                                                   " bytes" + size_hint);
    } else if (status != reply_status::read_failed) {
        return reply_failure<std::uint8_t>(request_code::read_sector,
                                           "unexpected status " + std::to_string(status));
    }
    return R::success(status);
}

result<sector_reply> dragon_client::read_sector(std::uint8_t drive, std::uint32_t lsn,
                                                std::uint16_t sector_size) {
    sector_reply reply;
    // The vector's size tells read_sector_into how many bytes to expect, so it must be set before
    // the call.
    reply.data.resize(sector_size);
    auto r = read_sector_into(drive, lsn, reply.data);
    if (!r.ok()) return pass_error<sector_reply>(r);
    reply.status = r.value;
    // Without this a failed read would return sector_size zero bytes that look like a real sector.
    if (reply.status != reply_status::done) reply.data.clear();
    return result<sector_reply>::success(std::move(reply));
}

result<std::uint8_t> dragon_client::write_sector(std::uint8_t drive, std::uint32_t lsn,
                                                 std::span<const std::uint8_t> data) {
    const auto params = disk_params(drive, lsn);
    // The sector goes out as the packet's data block, behind the parameters, and its length is not
    // sent. Server and caller must therefore agree on the sector size beforehand.
    auto s = send_packet(request_code::write_sector, params.bytes(), data);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    auto h = read_reply_header();
    // A server with larger sectors still waits for the rest of the sector.
    if (!h.ok() && h.error == timed_out_error)
        return reply_failure<std::uint8_t>(
            request_code::write_sector, read_error(h.error, request_code::write_sector) +
                                            "; or --sector-size (" + std::to_string(data.size()) +
                                            ") is smaller than the server's sector size");
    if (!h.ok()) return reply_failure<std::uint8_t>(request_code::write_sector, h.error);
    std::uint8_t status = 0;
    auto st = read_body(request_code::write_sector, std::span(&status, 1));
    if (!st.ok()) return pass_error<std::uint8_t>(st);
    // write_failed is a proper answer of the server and is returned as a success holding that
    // status; only a byte outside these two is an error.
    if (status != reply_status::done && status != reply_status::write_failed)
        return reply_failure<std::uint8_t>(request_code::write_sector,
                                           "unexpected status " + std::to_string(status));
    return result<std::uint8_t>::success(status);
}

result<clock_reading> dragon_client::read_clock() {
    auto s = send_packet(request_code::read_clock, {});
    if (!s.ok()) return pass_error<clock_reading>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<clock_reading>(request_code::read_clock, h.error);
    // One length byte and the six fields it announces, read in one go.
    std::array<std::uint8_t, 7> body{};
    auto b = read_body(request_code::read_clock, body);
    if (!b.ok()) return pass_error<clock_reading>(b);
    // The length must be right before the fields are used, as their meaning comes from position
    // alone.
    if (body[0] != 6)
        return reply_failure<clock_reading>(
            request_code::read_clock, "record length " + std::to_string(body[0]) + ", expected 6");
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
    // Sending and reading are separate steps so that a caller may send request 51 itself, wait
    // with reply_ready, and then call read_keyboard_reply.
    auto s = send_packet(request_code::read_keyboard_buffer, {});
    if (!s.ok()) return pass_error<std::vector<std::uint8_t>>(s);
    return read_keyboard_reply();
}

result<std::vector<std::uint8_t>> dragon_client::read_keyboard_reply() {
    using R = result<std::vector<std::uint8_t>>;
    // Request 51 must already have been sent, with no other reply still unread before it;
    // otherwise this waits in vain or takes another request's bytes.
    auto h = read_reply_header();
    if (!h.ok())
        return reply_failure<std::vector<std::uint8_t>>(request_code::read_keyboard_buffer,
                                                        h.error);
    std::uint8_t count = 0;
    auto c = read_body(request_code::read_keyboard_buffer, std::span(&count, 1));
    if (!c.ok()) return pass_error<std::vector<std::uint8_t>>(c);
    // The count is one byte, so a reply holds at most 255 keys. A count of 0 gives an empty
    // vector, which is a success and means no key was typed.
    std::vector<std::uint8_t> keys(count);
    auto k = read_body(request_code::read_keyboard_buffer, keys);
    if (!k.ok()) return pass_error<std::vector<std::uint8_t>>(k);
    return R::success(std::move(keys));
}

result<bool> dragon_client::reply_ready(std::chrono::milliseconds wait) {
    // The limit comes from the caller's wait alone; reply_timeout_ plays no part here.
    return link_.wait_readable(sim_clock::now() + wait);
}

result<done> dragon_client::run_command(std::string_view line) {
    // 254 bytes and the terminating zero fill the 255 parameter bytes exactly; one more would not
    // fit.
    if (line.size() > max_command_line)
        return result<done>::failure("command line of " + std::to_string(line.size()) +
                                     " bytes; at most " + std::to_string(max_command_line) +
                                     " fit in a packet");
    // The string ends at its first zero, so one inside the line would cut the command short.
    if (line.find('\0') != std::string_view::npos)
        return result<done>::failure("a command line cannot contain a zero byte");
    request_params params;
    params.set_text(layout::run_command::command_string, line);
    // Success means that the packet was written. With no reply to read, it says nothing about
    // whether the command ran.
    return send_packet(request_code::run_command, params.bytes());
}

result<done> dragon_client::select_emulation(std::uint8_t code) {
    // As with the other setters for colours, text mode and graphics, nothing is read back, so
    // success only means that the request was sent.
    const auto p = one_byte(layout::select_emulation::emulation, code);
    return send_packet(request_code::select_emulation, p.bytes());
}

result<done> dragon_client::set_colours(std::uint8_t foreground, std::uint8_t background) {
    request_params p;
    p.set(layout::set_text_colours::foreground, foreground);
    p.set(layout::set_text_colours::background, background);
    return send_packet(request_code::set_text_colours, p.bytes());
}

result<done> dragon_client::set_text_mode(std::uint8_t mode) {
    const auto p = one_byte(layout::set_text_mode::mode_id, mode);
    return send_packet(request_code::set_text_mode, p.bytes());
}

result<std::array<std::uint8_t, 2>> dragon_client::query(std::uint8_t code) {
    using R = result<std::array<std::uint8_t, 2>>;
    // Checked before sending, because the code below reads exactly two bytes, and a request with
    // another reply, or none, would upset the reading of the stream.
    if (code != request_code::query_48 && code != request_code::query_52)
        return R::failure("request " + std::to_string(code) + " is not a query (48 or 52)");
    auto s = send_packet(code, {});
    if (!s.ok()) return pass_error<std::array<std::uint8_t, 2>>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::array<std::uint8_t, 2>>(code, h.error);
    std::array<std::uint8_t, 2> body{};
    auto b = read_body(code, body);
    if (!b.ok()) return pass_error<std::array<std::uint8_t, 2>>(b);
    // The two bytes are handed over without comparing them with a fixed value; that is left to the
    // caller.
    return R::success(body);
}

result<done> dragon_client::graphics_mode(std::uint8_t mode_id) {
    const auto p = one_byte(layout::set_graphics_mode::mode_id, mode_id);
    return send_packet(request_code::set_graphics_mode, p.bytes());
}

result<done> dragon_client::graphics_clear(std::uint8_t colour) {
    const auto p = one_byte(layout::clear_graphics_screen::colour, colour);
    return send_packet(request_code::clear_graphics_screen, p.bytes());
}

result<done> dragon_client::graphics_colour(std::uint8_t colour) {
    const auto p = one_byte(layout::set_drawing_colour::colour, colour);
    return send_packet(request_code::set_drawing_colour, p.bytes());
}

result<done> dragon_client::graphics_cursor(std::uint16_t x, std::uint16_t y) {
    // The temporary parameters live until the end of this full expression, so the bytes stay valid
    // while send_packet copies them.
    return send_packet(request_code::move_graphics_cursor, xy_params(x, y).bytes());
}

result<done> dragon_client::graphics_point(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
    namespace f = layout::set_point;
    // Fields are set by name and the layout fixes their places, so the order of these calls does
    // not matter. A coordinate takes two bytes, high byte first: 300 goes out as 0x01 0x2C.
    request_params p;
    p.set(f::x, x);
    p.set(f::y, y);
    p.set(f::colour, colour);
    return send_packet(request_code::set_point, p.bytes());
}

result<done> dragon_client::graphics_line(std::uint16_t x1, std::uint16_t y1, std::uint16_t x2,
                                          std::uint16_t y2, std::uint8_t colour) {
    namespace f = layout::draw_line;
    // Both end points go in the packet, so the line does not depend on an earlier graphics_cursor
    // call unless a coordinate is given as 0xFFFF.
    request_params p;
    p.set(f::x1, x1);
    p.set(f::y1, y1);
    p.set(f::x2, x2);
    p.set(f::y2, y2);
    p.set(f::colour, colour);
    return send_packet(request_code::draw_line, p.bytes());
}

result<done> dragon_client::graphics_circle(std::uint16_t x, std::uint16_t y, std::uint16_t radius,
                                            std::uint8_t colour) {
    // The layout puts the radius first, then the centre.
    namespace f = layout::draw_circle;
    request_params p;
    p.set(f::radius, radius);
    p.set(f::x, x);
    p.set(f::y, y);
    p.set(f::colour, colour);
    return send_packet(request_code::draw_circle, p.bytes());
}

result<std::uint8_t> dragon_client::read_pixel(std::uint16_t x, std::uint16_t y) {
    // Unlike the drawing requests this one is answered, so its reply must be read before the next
    // request's.
    auto s = send_packet(request_code::read_pixel, xy_params(x, y).bytes());
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::uint8_t>(request_code::read_pixel, h.error);
    std::array<std::uint8_t, 2> body{};
    auto b = read_body(request_code::read_pixel, body);
    if (!b.ok()) return pass_error<std::uint8_t>(b);
    // The first byte is a fixed marker and the pixel's value is the second. Another marker means
    // the bytes are not the expected reply, so the value is not used.
    if (body[0] != 0x01)
        return reply_failure<std::uint8_t>(
            request_code::read_pixel, "reply starts with " + hex_byte(body[0]) + ", expected 0x01");
    return result<std::uint8_t>::success(body[1]);
}

} // namespace mk::sim
