// The file service requests of the virtual Dragon (codes 8-20, 25-28, 31,
// 32): names sent with their CR, numbers big-endian, and each reply checked
// against the statuses its request can answer.
#include <cstdio>

#include "dragon_sim/dragon_client.hpp"

namespace mk::sim {
namespace {

constexpr std::uint8_t cr = 0x0D;

std::array<std::uint8_t, 3> fcb_and_word(std::uint8_t fcb, std::uint16_t w) {
    return {fcb, static_cast<std::uint8_t>(w >> 8), static_cast<std::uint8_t>(w)};
}

std::array<std::uint8_t, 5> fcb_and_long(std::uint8_t fcb, std::uint32_t v) {
    return {fcb, static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

bool allowed_status(std::uint8_t status, std::initializer_list<std::uint8_t> allowed) {
    for (std::uint8_t a : allowed)
        if (a == status) return true;
    return false;
}

} // namespace

std::string status_meaning(std::uint8_t code, std::uint8_t status) {
    switch (status) {
    case file_status::ok:
        return "done";
    case file_status::name_failed:
        switch (code) {
        case request::create_file:
            return "cannot create the file";
        case request::open_file:
        case request::delete_file:
            return "no such file";
        case request::change_dir:
            return "no such directory";
        case request::make_dir:
            return "cannot make the directory";
        case request::delete_dir:
            return "cannot remove the directory";
        default:
            return "the name operation failed";
        }
    case file_status::no_memory:
        return "the server has no buffer for the block";
    case file_status::read_failed:
        return "read error";
    case file_status::write_failed:
        return "write error";
    case file_status::end_of_file:
        return code == request::read_dir_entry ? "no such entry" : "end of file";
    case file_status::wrong_block:
        return "not possible on this handle";
    case file_status::no_input:
        return "no input waiting";
    default:
        return "unknown status";
    }
}

result<std::uint8_t> dragon_client::read_file_status(std::uint8_t code,
                                                     std::initializer_list<std::uint8_t> allowed) {
    auto h = read_reply_header();
    if (!h.ok()) return reply_failure<std::uint8_t>(code, h.error);
    std::uint8_t status = 0;
    auto st = read_body(code, std::span(&status, 1));
    if (!st.ok()) return pass_error<std::uint8_t>(st);
    if (!allowed_status(status, allowed))
        return reply_failure<std::uint8_t>(code, "unexpected status " + std::to_string(status));
    return result<std::uint8_t>::success(status);
}

result<done> dragon_client::send_named(std::uint8_t code, std::span<const std::uint8_t> prefix,
                                       std::string_view name) {
    if (name.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
        return reply_failure<done>(code, "a name cannot contain a CR or a zero byte");
    const std::size_t room = 255 - prefix.size() - 1; // the CR takes one byte
    if (name.size() > room)
        return reply_failure<done>(code, "name of " + std::to_string(name.size()) +
                                             " bytes; at most " + std::to_string(room) +
                                             " fit in the packet");
    std::vector<std::uint8_t> params(prefix.begin(), prefix.end());
    params.insert(params.end(), name.begin(), name.end());
    params.push_back(cr);
    return send_packet(code, params);
}

result<fcb_reply> dragon_client::open_request(std::uint8_t code, std::uint8_t mode,
                                              std::string_view name) {
    const std::uint8_t prefix[] = {mode};
    auto s = send_named(code, prefix, name);
    if (!s.ok()) return pass_error<fcb_reply>(s);
    auto st = read_file_status(code, {file_status::ok, file_status::name_failed});
    if (!st.ok()) return pass_error<fcb_reply>(st);
    fcb_reply reply;
    reply.status = st.value;
    if (reply.status == file_status::ok) {
        auto f = read_body(code, std::span(&reply.fcb, 1));
        if (!f.ok()) return pass_error<fcb_reply>(f);
    }
    return result<fcb_reply>::success(reply);
}

result<fcb_reply> dragon_client::create(std::uint8_t mode, std::string_view name) {
    return open_request(request::create_file, mode, name);
}

result<fcb_reply> dragon_client::open(std::uint8_t mode, std::string_view name) {
    return open_request(request::open_file, mode, name);
}

result<std::string> dragon_client::read_cr_name(std::uint8_t code) {
    using R = result<std::string>;
    std::uint8_t length = 0;
    auto l = read_body(code, std::span(&length, 1));
    if (!l.ok()) return pass_error<std::string>(l);
    if (length == 0) return reply_failure<std::string>(code, "name of length 0 (no CR)");
    std::vector<std::uint8_t> name(length);
    auto n = read_body(code, name);
    if (!n.ok()) return pass_error<std::string>(n);
    if (name.back() != cr) return reply_failure<std::string>(code, "name does not end in CR");
    return R::success(std::string(name.begin(), name.end() - 1));
}

result<name_reply> dragon_client::change_dir(std::string_view name) {
    auto s = send_named(request::change_dir, {}, name);
    if (!s.ok()) return pass_error<name_reply>(s);
    auto st = read_file_status(request::change_dir, {file_status::ok, file_status::name_failed});
    if (!st.ok()) return pass_error<name_reply>(st);
    name_reply reply;
    reply.status = st.value;
    if (reply.status == file_status::ok) {
        auto n = read_cr_name(request::change_dir);
        if (!n.ok()) return pass_error<name_reply>(n);
        reply.name = std::move(n.value);
    }
    return result<name_reply>::success(std::move(reply));
}

result<std::uint8_t> dragon_client::status_request(std::uint8_t code,
                                                   std::span<const std::uint8_t> params,
                                                   std::initializer_list<std::uint8_t> allowed) {
    auto s = send_packet(code, params);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    return read_file_status(code, allowed);
}

result<std::uint8_t> dragon_client::name_request(std::uint8_t code, std::string_view name) {
    auto s = send_named(code, {}, name);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    return read_file_status(code, {file_status::ok, file_status::name_failed});
}

result<std::uint8_t> dragon_client::close(std::uint8_t fcb) {
    const std::uint8_t p[] = {fcb};
    return status_request(request::close_file, p, {file_status::ok});
}

result<std::uint8_t> dragon_client::delete_file(std::string_view name) {
    return name_request(request::delete_file, name);
}

result<std::uint8_t> dragon_client::make_dir(std::string_view name) {
    return name_request(request::make_dir, name);
}

result<std::uint8_t> dragon_client::delete_dir(std::string_view name) {
    return name_request(request::delete_dir, name);
}

result<done> dragon_client::read_data(std::uint8_t code, std::uint8_t fcb, std::uint16_t n,
                                      data_reply& into) {
    into.data.clear();
    const auto params = fcb_and_word(fcb, n);
    auto s = send_packet(code, params);
    if (!s.ok()) return s;
    auto st = read_file_status(code, {file_status::ok, file_status::no_memory,
                                      file_status::read_failed, file_status::end_of_file});
    if (!st.ok()) return pass_error<done>(st);
    into.status = st.value;
    if (into.status != file_status::ok) return result<done>::success({});
    std::uint8_t count_bytes[2] = {};
    auto c = read_body(code, count_bytes);
    if (!c.ok()) return c;
    const std::uint16_t count = static_cast<std::uint16_t>(count_bytes[0] << 8 | count_bytes[1]);
    if (count > n)
        return reply_failure<done>(code, "count " + std::to_string(count) + " for a request of " +
                                             std::to_string(n) + " bytes");
    into.data.resize(count);
    return read_body(code, into.data);
}

result<done> dragon_client::read_block_into(std::uint8_t fcb, std::uint16_t n, data_reply& into) {
    return read_data(request::read_block, fcb, n, into);
}

result<done> dragon_client::read_line_into(std::uint8_t fcb, std::uint16_t n, data_reply& into) {
    return read_data(request::read_line, fcb, n, into);
}

result<data_reply> dragon_client::read_block(std::uint8_t fcb, std::uint16_t n) {
    data_reply reply;
    auto r = read_block_into(fcb, n, reply);
    if (!r.ok()) return pass_error<data_reply>(r);
    return result<data_reply>::success(std::move(reply));
}

result<data_reply> dragon_client::read_line(std::uint8_t fcb, std::uint16_t n) {
    data_reply reply;
    auto r = read_line_into(fcb, n, reply);
    if (!r.ok()) return pass_error<data_reply>(r);
    return result<data_reply>::success(std::move(reply));
}

result<std::uint8_t> dragon_client::seek(std::uint8_t fcb, std::uint32_t position) {
    const auto params = fcb_and_long(fcb, position);
    return status_request(request::seek, params, {file_status::ok, file_status::wrong_block});
}

result<count_reply> dragon_client::write_data(std::uint8_t code, std::uint8_t fcb,
                                              std::span<const std::uint8_t> data) {
    if (data.size() > max_file_block)
        return reply_failure<count_reply>(code, std::to_string(data.size()) +
                                                    " bytes; a block holds at most " +
                                                    std::to_string(max_file_block));
    const auto params = fcb_and_word(fcb, static_cast<std::uint16_t>(data.size()));
    auto s = send_packet(code, params, data);
    if (!s.ok()) return pass_error<count_reply>(s);
    auto st = read_file_status(
        code, {file_status::ok, file_status::no_memory, file_status::write_failed});
    if (!st.ok()) return pass_error<count_reply>(st);
    count_reply reply;
    reply.status = st.value;
    if (reply.status == file_status::ok) {
        std::uint8_t count_bytes[2] = {};
        auto c = read_body(code, count_bytes);
        if (!c.ok()) return pass_error<count_reply>(c);
        reply.count = static_cast<std::uint16_t>(count_bytes[0] << 8 | count_bytes[1]);
    }
    return result<count_reply>::success(reply);
}

result<count_reply> dragon_client::write_block(std::uint8_t fcb,
                                               std::span<const std::uint8_t> data) {
    return write_data(request::write_block, fcb, data);
}

result<count_reply> dragon_client::write_line(std::uint8_t fcb,
                                              std::span<const std::uint8_t> data) {
    return write_data(request::write_line, fcb, data);
}

result<number_reply> dragon_client::number_request(std::uint8_t code, std::uint8_t fcb) {
    const std::uint8_t p[] = {fcb};
    auto st = status_request(code, p, {file_status::ok, file_status::wrong_block});
    if (!st.ok()) return pass_error<number_reply>(st);
    number_reply reply;
    reply.status = st.value;
    if (reply.status == file_status::ok) {
        std::uint8_t v[4] = {};
        auto b = read_body(code, v);
        if (!b.ok()) return pass_error<number_reply>(b);
        reply.value = static_cast<std::uint32_t>(v[0]) << 24 |
                      static_cast<std::uint32_t>(v[1]) << 16 |
                      static_cast<std::uint32_t>(v[2]) << 8 | v[3];
    }
    return result<number_reply>::success(reply);
}

result<number_reply> dragon_client::file_size(std::uint8_t fcb) {
    return number_request(request::file_size, fcb);
}

result<number_reply> dragon_client::file_position(std::uint8_t fcb) {
    return number_request(request::file_position, fcb);
}

result<std::uint8_t> dragon_client::end_of_file(std::uint8_t fcb) {
    const std::uint8_t p[] = {fcb};
    return status_request(request::end_of_file, p, {file_status::ok, file_status::end_of_file});
}

result<std::uint8_t> dragon_client::set_file_size(std::uint8_t fcb, std::uint32_t size) {
    const auto params = fcb_and_long(fcb, size);
    return status_request(request::set_file_size, params,
                          {file_status::ok, file_status::wrong_block});
}

result<name_reply> dragon_client::read_dir_entry(std::uint8_t fcb, std::uint16_t entry_no) {
    const auto params = fcb_and_word(fcb, entry_no);
    auto st = status_request(request::read_dir_entry, params,
                             {file_status::ok, file_status::end_of_file});
    if (!st.ok()) return pass_error<name_reply>(st);
    name_reply reply;
    reply.status = st.value;
    if (reply.status == file_status::ok) {
        auto n = read_cr_name(request::read_dir_entry);
        if (!n.ok()) return pass_error<name_reply>(n);
        reply.name = std::move(n.value);
    }
    return result<name_reply>::success(std::move(reply));
}

result<std::uint8_t> dragon_client::input_ready(std::uint8_t fcb) {
    const std::uint8_t p[] = {fcb};
    return status_request(request::input_ready, p, {file_status::ok, file_status::no_input});
}

result<done> dragon_client::set_serial(std::uint8_t port, std::uint8_t baud_id, std::uint8_t bits,
                                       std::uint8_t parity, std::uint8_t stops) {
    const std::uint8_t p[] = {port, baud_id, bits, parity, stops};
    return send_packet(request::set_serial, p);
}

} // namespace mk::sim
