// The file service protocol: each request's parameters are taken out of the
// packet (and a write's data off the link), handed to one file table
// operation, and the result turned into the reply.
#include "services/file_service.hpp"

#include <algorithm>

#include "core/reply_status.hpp"
#include "core/request_layouts.hpp"

namespace mk {

namespace {

namespace code = request_code;

constexpr std::uint8_t cr = name_end;
constexpr std::uint8_t lf = 0x0A;

// A block number that is never handed out: what a packet without its fcb
// byte addresses, so the request meets a free block.
constexpr std::int8_t no_block = -1;

// The C stream mode for a create or open, or nullptr when the code does not
// take acc_mode.
const char* access_string(std::uint8_t command, std::uint8_t acc_mode) {
    if (command == code::create_file) {
        if (acc_mode == access_mode::write) return "wb";
        if (acc_mode == access_mode::update) return "w+b";
        return nullptr;
    }
    switch (acc_mode) {
    case access_mode::read:
        return "rb";
    case access_mode::write:
    case access_mode::update:
        return "r+b";
    case access_mode::directory:
        return "rdir";
    default:
        return nullptr;
    }
}

// A name field: up to its first CR (or NUL), or to the end of the
// parameters when it has none.
std::string packet_name(packet_view file_packet, const name_field& field) {
    const auto name = file_packet.field(field);
    return std::string(name.begin(), name.end());
}

std::int8_t packet_fcb(packet_view file_packet, const signed_field& field) {
    return file_packet.field(field).value_or(no_block);
}

} // namespace

file_service::file_service(message_io& io, file_table& files)
    : io_(io), files_(files), data_buffer_(data_buffer_size, 0) {}

void file_service::handle(std::uint8_t command, packet_view packet) {
    process_file_handler_message(command, packet);
}

void file_service::process_file_handler_message(std::uint8_t command, packet_view file_packet) {
    switch (command) {
    case code::create_file:
    case code::open_file:
        create_or_open(command, file_packet);
        return;
    case code::change_dir:
        change_directory(file_packet);
        return;
    case code::close_file:
        io_.output_message();
        files_.close_file(packet_fcb(file_packet, layout::close_file::fcb));
        io_.WRITE_DATA(reply_status::done);
        return;
    case code::delete_file:
    case code::make_dir:
    case code::delete_dir:
        name_operation(command, file_packet);
        return;
    case code::read_block:
    case code::read_line:
    case code::write_block:
    case code::write_line: {
        namespace f = layout::read_block; // the layout of all four
        const std::int8_t fcb = packet_fcb(file_packet, f::fcb);
        // A size that the packet does not hold is 0: nothing is transferred.
        const std::uint16_t block_size = file_packet.field(f::block_size).value_or(0);
        if (command == code::read_block || command == code::read_line)
            read_block_or_line(command, fcb, block_size);
        else
            write_block_or_line(command, fcb, block_size);
        return;
    }
    case code::seek_file:
    case code::set_file_size: {
        io_.output_message();
        // Without its four bytes the request has no position or length to
        // act on, and fails.
        bool done = false;
        if (command == code::seek_file) {
            const std::int8_t fcb = packet_fcb(file_packet, layout::seek_file::fcb);
            if (const auto file_posn = file_packet.field(layout::seek_file::file_posn))
                done = files_.seek_file(fcb, *file_posn);
        } else {
            const std::int8_t fcb = packet_fcb(file_packet, layout::set_file_size::fcb);
            if (const auto file_size = file_packet.field(layout::set_file_size::file_size))
                done = files_.set_file_size(fcb, *file_size);
        }
        io_.WRITE_DATA(done ? reply_status::done : reply_status::not_applicable);
        return;
    }
    case code::get_file_size:
    case code::get_file_posn: {
        const std::int8_t fcb = packet_fcb(file_packet, layout::get_file_size::fcb);
        io_.output_message();
        std::uint32_t value = 0;
        const bool done = command == code::get_file_size ? files_.get_file_size(fcb, value)
                                                         : files_.get_file_posn(fcb, value);
        if (done) {
            io_.WRITE_DATA(reply_status::done);
            io_.write_long(value);
        } else {
            io_.WRITE_DATA(reply_status::not_applicable);
        }
        return;
    }
    case code::end_of_file: {
        const std::int8_t fcb = packet_fcb(file_packet, layout::end_of_file::fcb);
        io_.output_message();
        io_.WRITE_DATA(files_.end_of_file(fcb) ? reply_status::end_of_file : reply_status::done);
        return;
    }
    case code::read_dir_entry:
        read_entry(file_packet);
        return;
    case code::input_ready: {
        const std::int8_t fcb = packet_fcb(file_packet, layout::input_ready::fcb);
        io_.output_message();
        io_.WRITE_DATA(files_.device_ready(fcb) ? reply_status::done : reply_status::no_input);
        return;
    }
    case code::set_serial_parameters: {
        // No reply. A packet without all five settings changes nothing.
        namespace f = layout::set_serial_parameters;
        const auto port_id = file_packet.field(f::port_id);
        const auto baud_id = file_packet.field(f::baud_id);
        const auto data_bits = file_packet.field(f::data_bits);
        const auto parity_id = file_packet.field(f::parity_id);
        const auto stop_bits = file_packet.field(f::stop_bits);
        if (port_id && baud_id && data_bits && parity_id && stop_bits)
            files_.set_com_config(*port_id, *baud_id, *data_bits, *parity_id, *stop_bits);
        return;
    }
    default:
        return;
    }
}

void file_service::create_or_open(std::uint8_t command, packet_view file_packet) {
    namespace f = layout::create_file; // open's layout too
    const std::string name = packet_name(file_packet, f::name);
    const auto acc_mode = file_packet.field(f::acc_mode);
    const char* mode = acc_mode ? access_string(command, *acc_mode) : nullptr;
    std::int8_t fcb = no_block;
    const bool opened = mode != nullptr && files_.open_file(name, mode, fcb);
    io_.output_message();
    if (opened) {
        io_.WRITE_DATA(reply_status::done);
        io_.WRITE_DATA(static_cast<std::uint8_t>(fcb));
    } else {
        io_.WRITE_DATA(reply_status::name_failed);
    }
}

void file_service::change_directory(packet_view file_packet) {
    const std::string name = packet_name(file_packet, layout::change_dir::name);
    io_.output_message();
    std::string current;
    if (!files_.change_dir(name) || !files_.get_current_dir(current)) {
        io_.WRITE_DATA(reply_status::name_failed);
        return;
    }
    send_name(current);
}

void file_service::name_operation(std::uint8_t command, packet_view file_packet) {
    // Delete file, make dir and delete dir share change dir's layout.
    const std::string name = packet_name(file_packet, layout::change_dir::name);
    io_.output_message();
    bool done = false;
    if (command == code::delete_file)
        done = files_.delete_file(name);
    else if (command == code::make_dir)
        done = files_.make_dir(name);
    else
        done = files_.delete_dir(name);
    io_.WRITE_DATA(done ? reply_status::done : reply_status::name_failed);
}

void file_service::read_block_or_line(std::uint8_t command, std::int8_t fcb,
                                      std::uint16_t block_size) {
    const bool line = command == code::read_line;
    const transfer_mode mode = line ? transfer_mode::line : transfer_mode::block;
    std::uint8_t status = reply_status::done;
    std::uint16_t count = 0;
    if (files_.end_of_file(fcb)) {
        status = reply_status::end_of_file;
    } else if (!line && block_size == 0) {
        // A block read of no bytes gets no buffer, as the Dragon expects.
        status = reply_status::no_buffer;
    } else {
        // The buffer holds block_size bytes, and a line's NUL after them.
        count = block_size;
        if (!files_.read_file(fcb, data_buffer_.data(), count, mode)) {
            const bool at_end = files_.end_of_file(fcb);
            if (line)
                status = at_end ? reply_status::end_of_file : reply_status::read_failed;
            else if (!at_end)
                status = reply_status::read_failed;
            else if (count == 0)
                status = reply_status::end_of_file;
            // else: a file's last, short block, delivered with status 0.
        }
    }
    io_.output_message();
    io_.WRITE_DATA(status);
    if (status != reply_status::done) return;
    io_.write_word(count);
    io_.transfer_output_buffer(count, data_buffer_.data());
}

void file_service::write_block_or_line(std::uint8_t command, std::int8_t fcb,
                                       std::uint16_t block_size) {
    const bool line = command == code::write_line;
    const transfer_mode mode = line ? transfer_mode::line : transfer_mode::block;
    std::uint8_t status = reply_status::done;
    std::uint16_t count = 0;
    if (!line && block_size == 0) {
        // No buffer for a block of no bytes; there is no data to take either.
        status = reply_status::no_buffer;
    } else {
        std::uint8_t* const data = data_buffer_.data();
        io_.buffer_input_data(block_size, data);
        // Cut off while the data came: the bytes are not the Dragon's, and
        // there is nobody to answer.
        if (io_.broken()) return;
        if (line) {
            data[block_size] = 0;
            // The Dragon's CR line end becomes the PC's CR LF; whatever
            // followed the first CR is dropped.
            const auto* end = data + block_size;
            const auto* first_cr = std::find(static_cast<const std::uint8_t*>(data), end, cr);
            if (first_cr != end) {
                const auto at = static_cast<std::size_t>(first_cr - data);
                data[at + 1] = lf;
                data[at + 2] = 0;
            }
        }
        count = block_size;
        // A file's line count is that of the text stored, LF included; the
        // table reports at most 65535 for a full-size line given its LF.
        if (!files_.write_file(fcb, data, count, mode)) status = reply_status::write_failed;
    }
    io_.output_message();
    io_.WRITE_DATA(status);
    if (status == reply_status::done) io_.write_word(count);
}

void file_service::read_entry(packet_view file_packet) {
    const std::int8_t fcb = packet_fcb(file_packet, layout::read_dir_entry::fcb);
    io_.output_message();
    std::string name;
    // A packet without its entry number asks for no entry.
    const auto entry_no = file_packet.field(layout::read_dir_entry::entry_no);
    if (!entry_no || !files_.read_dir_entry(fcb, *entry_no, name)) {
        io_.WRITE_DATA(reply_status::end_of_file);
        return;
    }
    send_name(name);
}

void file_service::send_name(const std::string& name) {
    // The length byte counts the CR, so a name has room for 254 characters;
    // the table never reports longer ones.
    const std::size_t length = std::min<std::size_t>(name.size(), 254);
    io_.WRITE_DATA(reply_status::done);
    io_.WRITE_DATA(static_cast<std::uint8_t>(length + 1));
    io_.transfer_output_buffer(static_cast<std::uint16_t>(length),
                               reinterpret_cast<const std::uint8_t*>(name.data()));
    io_.WRITE_DATA(cr);
}

} // namespace mk
