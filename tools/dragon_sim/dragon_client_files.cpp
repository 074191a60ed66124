// The file service requests of the virtual Dragon (codes 8-20, 25-28, 31,
// 32): names sent with their CR, numbers big-endian, and each reply checked
// against the statuses its request can answer.
#include <cstdio>

#include "core/request_encoder.hpp"
#include "dragon_sim/dragon_client.hpp"

namespace mk::sim {
namespace {

// An fcb and the number after it, in the layout of request `code` (14,
// 15, 17, 18, 28: fcb and a word; 16, 26: fcb and a long).
request_params fcb_and_number(std::uint8_t code, std::uint8_t fcb, std::uint32_t n) {
    // The request table gives the fcb field first and the number's field second, so one helper
    // serves both widths. The requests with a word get n from a 16-bit value: read_data and
    // read_dir_entry take one as a parameter, and write_data casts after its size check. Only seek
    // and set_file_size pass a full 32-bit number.
    const auto fields = request_info_of(code).fields;
    request_params p;
    p.set(fields[0], fcb);
    p.set(fields[1], n);
    return p;
}

// Close, file_size, file_position, end_of_file and input_ready all borrow close_file's field here.
// That holds only while the fcb sits at the same place in each of their layouts; a request with a
// different layout needs its own helper.
request_params fcb_only(std::uint8_t fcb) {
    request_params p;
    p.set(layout::close_file::fcb, fcb);
    return p;
}

// An empty list allows nothing, so each caller has to name at least reply_status::done.
bool allowed_status(std::uint8_t status, std::initializer_list<std::uint8_t> allowed) {
    for (std::uint8_t a : allowed)
        if (a == status) return true;
    return false;
}

} // namespace

// The request code matters because the same status byte reads differently from one request to
// another: end_of_file after read_dir_entry gives "no such entry", after a block read "end of
// file". A status outside the table still gets a text, so the result can go straight into a
// message.
std::string status_meaning(std::uint8_t code, std::uint8_t status) {
    switch (status) {
    case reply_status::done:
        return "done";
    case reply_status::name_failed:
        // Every path of this inner switch returns, its default included, so control cannot fall
        // through into the no_buffer case.
        switch (code) {
        case request_code::create_file:
            return "cannot create the file";
        case request_code::open_file:
        case request_code::delete_file:
            return "no such file";
        case request_code::change_dir:
            return "no such directory";
        case request_code::make_dir:
            return "cannot make the directory";
        case request_code::delete_dir:
            return "cannot remove the directory";
        default:
            return "the name operation failed";
        }
    case reply_status::no_buffer:
        return "the server has no buffer for the block";
    case reply_status::read_failed:
        return "read error";
    case reply_status::write_failed:
        return "write error";
    case reply_status::end_of_file:
        return code == request_code::read_dir_entry ? "no such entry" : "end of file";
    case reply_status::not_applicable:
        return "not possible on this handle";
    case reply_status::no_input:
        return "no input waiting";
    default:
        return "unknown status";
    }
}

// Reads the reply's header and then its one status byte. Success means only that the status is one
// the request can answer, not that the server did the work: name_failed or end_of_file also arrive
// as successes. Callers must look at the value, and must read on in the body only where the reply
// has more to give.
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

// Only sends; the caller must read the reply next, as open_request, change_dir and name_request
// do. A name that is refused here fails before a packet goes out, so there is then no reply to
// wait for.
result<done> dragon_client::send_named(std::uint8_t code, std::optional<std::uint8_t> acc_mode,
                                       std::string_view name) {
    // The length 2 is needed: built from the literal alone, the view would stop at the zero byte
    // and search for CR only. A CR inside the name would end it early, as CR is its terminator.
    if (name.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos)
        return reply_failure<done>(code, "a name cannot contain a CR or a zero byte");
    // Create and open carry acc_mode before the name; the others the name alone.
    const request_field* name_field = find_field(code, "name");
    // The pointer is null for a code whose layout has no name, and it is dereferenced below.
    if (!name_field) return reply_failure<done>(code, "the request carries no name");
    request_params params;
    // The mode is set only if the layout has the field and the caller gave a value; requests with
    // the name alone pass nullopt.
    if (const request_field* mode_field = find_field(code, "acc_mode"); mode_field && acc_mode)
        params.set(*mode_field, *acc_mode);
    const std::size_t room = request_params::text_room(*name_field); // the CR takes one byte
    if (!params.set_text(*name_field, name))
        return reply_failure<done>(code, "name of " + std::to_string(name.size()) +
                                             " bytes; at most " + std::to_string(room) +
                                             " fit in the packet");
    return send_packet(code, params.bytes());
}

// Create and open share this exchange. The fcb byte follows the status only when that is done;
// after name_failed the reply is over, so nothing more is read and reply.fcb keeps its initial
// value.
result<fcb_reply> dragon_client::open_request(std::uint8_t code, std::uint8_t mode,
                                              std::string_view name) {
    auto s = send_named(code, mode, name);
    if (!s.ok()) return pass_error<fcb_reply>(s);
    auto st = read_file_status(code, {reply_status::done, reply_status::name_failed});
    if (!st.ok()) return pass_error<fcb_reply>(st);
    fcb_reply reply;
    reply.status = st.value;
    if (reply.status == reply_status::done) {
        auto f = read_body(code, std::span(&reply.fcb, 1));
        if (!f.ok()) return pass_error<fcb_reply>(f);
    }
    return result<fcb_reply>::success(reply);
}

result<fcb_reply> dragon_client::create(std::uint8_t mode, std::string_view name) {
    return open_request(request_code::create_file, mode, name);
}

result<fcb_reply> dragon_client::open(std::uint8_t mode, std::string_view name) {
    return open_request(request_code::open_file, mode, name);
}

// Reads a length byte and then that many bytes, the closing CR counted in. A length of 5 with
// "ABCD" and CR gives "ABCD"; a length of 1 with just the CR gives an empty name, which is a
// success.
result<std::string> dragon_client::read_cr_name(std::uint8_t code) {
    using R = result<std::string>;
    std::uint8_t length = 0;
    auto l = read_body(code, std::span(&length, 1));
    if (!l.ok()) return pass_error<std::string>(l);
    // Refusing 0 here also keeps name.back() below from being called on an empty vector, which is
    // undefined.
    if (length == 0) return reply_failure<std::string>(code, "name of length 0 (no CR)");
    std::vector<std::uint8_t> name(length);
    auto n = read_body(code, name);
    if (!n.ok()) return pass_error<std::string>(n);
    if (name.back() != name_end) return reply_failure<std::string>(code, "name does not end in CR");
    return R::success(std::string(name.begin(), name.end() - 1));
}

result<name_reply> dragon_client::change_dir(std::string_view name) {
    auto s = send_named(request_code::change_dir, std::nullopt, name);
    if (!s.ok()) return pass_error<name_reply>(s);
    auto st =
        read_file_status(request_code::change_dir, {reply_status::done, reply_status::name_failed});
    if (!st.ok()) return pass_error<name_reply>(st);
    name_reply reply;
    reply.status = st.value;
    // The server sends a name back only with done, so on name_failed reply.name stays empty.
    if (reply.status == reply_status::done) {
        auto n = read_cr_name(request_code::change_dir);
        if (!n.ok()) return pass_error<name_reply>(n);
        reply.name = std::move(n.value);
    }
    return result<name_reply>::success(std::move(reply));
}

// Stops after the status byte. For requests whose reply goes on, number_request and read_dir_entry
// read the rest themselves straight after this call, with nothing sent in between.
result<std::uint8_t> dragon_client::status_request(std::uint8_t code,
                                                   std::span<const std::uint8_t> params,
                                                   std::initializer_list<std::uint8_t> allowed) {
    auto s = send_packet(code, params);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    return read_file_status(code, allowed);
}

result<std::uint8_t> dragon_client::name_request(std::uint8_t code, std::string_view name) {
    auto s = send_named(code, std::nullopt, name);
    if (!s.ok()) return pass_error<std::uint8_t>(s);
    return read_file_status(code, {reply_status::done, reply_status::name_failed});
}

result<std::uint8_t> dragon_client::close(std::uint8_t fcb) {
    // The temporary from fcb_only lives until the end of the full expression, so its bytes stay
    // valid for the whole call.
    return status_request(request_code::close_file, fcb_only(fcb).bytes(), {reply_status::done});
}

result<std::uint8_t> dragon_client::delete_file(std::string_view name) {
    return name_request(request_code::delete_file, name);
}

result<std::uint8_t> dragon_client::make_dir(std::string_view name) {
    return name_request(request_code::make_dir, name);
}

result<std::uint8_t> dragon_client::delete_dir(std::string_view name) {
    return name_request(request_code::delete_dir, name);
}

result<done> dragon_client::read_data(std::uint8_t code, std::uint8_t fcb, std::uint16_t n,
                                      data_reply& into) {
    // Clearing first means a reused reply never shows bytes of an earlier read, whichever way this
    // returns. The status is set only once a valid one has arrived, so after a failure into.status
    // may still be the old one.
    into.data.clear();
    const auto params = fcb_and_number(code, fcb, n);
    auto s = send_packet(code, params.bytes());
    if (!s.ok()) return s;
    auto st = read_file_status(code, {reply_status::done, reply_status::no_buffer,
                                      reply_status::read_failed, reply_status::end_of_file});
    if (!st.ok()) return pass_error<done>(st);
    into.status = st.value;
    // no_buffer, read_failed and end_of_file end the reply: no count follows, and the caller gets
    // a success with empty data and the status to look at.
    if (into.status != reply_status::done) return result<done>::success({});
    std::uint8_t count_bytes[2] = {};
    auto c = read_body(code, count_bytes);
    if (!c.ok()) return c;
    // High byte first: 0x01 and 0x02 give 1 * 256 + 2 = 258.
    const std::uint16_t count = static_cast<std::uint16_t>(count_bytes[0] << 8 | count_bytes[1]);
    // Fewer bytes than asked for is a normal answer, more is not: for n = 128 a count of 100 is
    // accepted and 200 fails. The test comes before the resize, so data never grows beyond the
    // request.
    if (count > n)
        return reply_failure<done>(code, "count " + std::to_string(count) + " for a request of " +
                                             std::to_string(n) + " bytes");
    into.data.resize(count);
    return read_body(code, into.data);
}

result<done> dragon_client::read_block_into(std::uint8_t fcb, std::uint16_t n, data_reply& into) {
    return read_data(request_code::read_block, fcb, n, into);
}

result<done> dragon_client::read_line_into(std::uint8_t fcb, std::uint16_t n, data_reply& into) {
    return read_data(request_code::read_line, fcb, n, into);
}

// The form for a single read, with a fresh reply moved out to the caller; read_block_into lets a
// loop keep using one data_reply.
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
    const auto params = fcb_and_number(request_code::seek_file, fcb, position);
    return status_request(request_code::seek_file, params.bytes(),
                          {reply_status::done, reply_status::not_applicable});
}

result<count_reply> dragon_client::write_data(std::uint8_t code, std::uint8_t fcb,
                                              std::span<const std::uint8_t> data) {
    // The limit is tested on the full size, before the cast to 16 bits below, where 65537 would
    // turn into 1.
    if (data.size() > max_file_block)
        return reply_failure<count_reply>(code, std::to_string(data.size()) +
                                                    " bytes; a block holds at most " +
                                                    std::to_string(max_file_block));
    const auto params = fcb_and_number(code, fcb, static_cast<std::uint16_t>(data.size()));
    auto s = send_packet(code, params.bytes(), data);
    if (!s.ok()) return pass_error<count_reply>(s);
    auto st = read_file_status(
        code, {reply_status::done, reply_status::no_buffer, reply_status::write_failed});
    if (!st.ok()) return pass_error<count_reply>(st);
    count_reply reply;
    reply.status = st.value;
    if (reply.status == reply_status::done) {
        std::uint8_t count_bytes[2] = {};
        auto c = read_body(code, count_bytes);
        if (!c.ok()) return pass_error<count_reply>(c);
        // The count is handed on as the server sent it, without a comparison with data.size(); a
        // caller who must know that everything was written compares the two.
        reply.count = static_cast<std::uint16_t>(count_bytes[0] << 8 | count_bytes[1]);
    }
    return result<count_reply>::success(reply);
}

result<count_reply> dragon_client::write_block(std::uint8_t fcb,
                                               std::span<const std::uint8_t> data) {
    return write_data(request_code::write_block, fcb, data);
}

result<count_reply> dragon_client::write_line(std::uint8_t fcb,
                                              std::span<const std::uint8_t> data) {
    return write_data(request_code::write_line, fcb, data);
}

// Serves file_size and file_position, whose replies have the same form: a status and, only after
// done, a four-byte number. With not_applicable the value keeps its initial state and means
// nothing.
result<number_reply> dragon_client::number_request(std::uint8_t code, std::uint8_t fcb) {
    auto st = status_request(code, fcb_only(fcb).bytes(),
                             {reply_status::done, reply_status::not_applicable});
    if (!st.ok()) return pass_error<number_reply>(st);
    number_reply reply;
    reply.status = st.value;
    if (reply.status == reply_status::done) {
        std::uint8_t v[4] = {};
        auto b = read_body(code, v);
        if (!b.ok()) return pass_error<number_reply>(b);
        // The casts come before the shifts because a byte promotes to signed int, where a first
        // byte of 0x80 or more would reach the sign bit. The bytes 0, 1, 2, 3 give 65536 + 512 + 3
        // = 66051.
        reply.value = static_cast<std::uint32_t>(v[0]) << 24 |
                      static_cast<std::uint32_t>(v[1]) << 16 |
                      static_cast<std::uint32_t>(v[2]) << 8 | v[3];
    }
    return result<number_reply>::success(reply);
}

result<number_reply> dragon_client::file_size(std::uint8_t fcb) {
    return number_request(request_code::get_file_size, fcb);
}

result<number_reply> dragon_client::file_position(std::uint8_t fcb) {
    return number_request(request_code::get_file_posn, fcb);
}

// Both statuses are ordinary answers to the question, so reaching the end is a success result
// whose value is end_of_file.
result<std::uint8_t> dragon_client::end_of_file(std::uint8_t fcb) {
    return status_request(request_code::end_of_file, fcb_only(fcb).bytes(),
                          {reply_status::done, reply_status::end_of_file});
}

result<std::uint8_t> dragon_client::set_file_size(std::uint8_t fcb, std::uint32_t size) {
    const auto params = fcb_and_number(request_code::set_file_size, fcb, size);
    return status_request(request_code::set_file_size, params.bytes(),
                          {reply_status::done, reply_status::not_applicable});
}

result<name_reply> dragon_client::read_dir_entry(std::uint8_t fcb, std::uint16_t entry_no) {
    const auto params = fcb_and_number(request_code::read_dir_entry, fcb, entry_no);
    auto st = status_request(request_code::read_dir_entry, params.bytes(),
                             {reply_status::done, reply_status::end_of_file});
    if (!st.ok()) return pass_error<name_reply>(st);
    name_reply reply;
    reply.status = st.value;
    // An entry number the directory lacks comes back as end_of_file with no name after it, which
    // is a success with an empty name. A caller stepping through entries has to test the status to
    // know when to stop.
    if (reply.status == reply_status::done) {
        auto n = read_cr_name(request_code::read_dir_entry);
        if (!n.ok()) return pass_error<name_reply>(n);
        reply.name = std::move(n.value);
    }
    return result<name_reply>::success(std::move(reply));
}

result<std::uint8_t> dragon_client::input_ready(std::uint8_t fcb) {
    return status_request(request_code::input_ready, fcb_only(fcb).bytes(),
                          {reply_status::done, reply_status::no_input});
}

// Sends without reading a reply, so success says only that the packet was sent. The values go out
// as given, with no range check here.
result<done> dragon_client::set_serial(std::uint8_t port, std::uint8_t baud_id, std::uint8_t bits,
                                       std::uint8_t parity, std::uint8_t stops) {
    namespace f = layout::set_serial_parameters;
    request_params p;
    p.set(f::port_id, port);
    p.set(f::baud_id, baud_id);
    p.set(f::data_bits, bits);
    p.set(f::parity_id, parity);
    p.set(f::stop_bits, stops);
    return send_packet(request_code::set_serial_parameters, p.bytes());
}

} // namespace mk::sim
