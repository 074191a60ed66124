// The file service protocol: each request's parameters are taken out of the
// packet (and a write's data off the link), handed to one file table
// operation, and the result turned into the reply.
#include "services/file_service.hpp"

#include <algorithm>

namespace mk {

namespace {

// Request codes.
constexpr std::uint8_t cmd_create = 8;
constexpr std::uint8_t cmd_open = 9;
constexpr std::uint8_t cmd_change_dir = 10;
constexpr std::uint8_t cmd_close = 11;
constexpr std::uint8_t cmd_delete_file = 12;
constexpr std::uint8_t cmd_make_dir = 13;
constexpr std::uint8_t cmd_read_block = 14;
constexpr std::uint8_t cmd_read_line = 15;
constexpr std::uint8_t cmd_seek = 16;
constexpr std::uint8_t cmd_write_block = 17;
constexpr std::uint8_t cmd_write_line = 18;
constexpr std::uint8_t cmd_file_size = 19;
constexpr std::uint8_t cmd_file_posn = 20;
constexpr std::uint8_t cmd_end_of_file = 25;
constexpr std::uint8_t cmd_set_file_size = 26;
constexpr std::uint8_t cmd_delete_dir = 27;
constexpr std::uint8_t cmd_dir_entry = 28;
constexpr std::uint8_t cmd_input_ready = 31;
constexpr std::uint8_t cmd_serial_settings = 32;

// Status bytes.
constexpr std::uint8_t status_done = 0;
constexpr std::uint8_t status_name_failed = 1;
constexpr std::uint8_t status_no_buffer = 2;
constexpr std::uint8_t status_read_failed = 3;
constexpr std::uint8_t status_write_failed = 4;
constexpr std::uint8_t status_end = 5;
constexpr std::uint8_t status_not_applicable = 6;
constexpr std::uint8_t status_no_input = 7;

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

// Packet offsets: fcb first, then its 2- or 4-byte number.
constexpr std::uint8_t fcb_offset = 0;
constexpr std::uint8_t number_offset = 1;
constexpr std::uint8_t serial_settings_size = 5;

// The access modes of create and open.
constexpr std::uint8_t mode_read = 1;
constexpr std::uint8_t mode_write = 2;
constexpr std::uint8_t mode_update = 3;
constexpr std::uint8_t mode_directory = 0x81;

// A block number that is never handed out: what a packet without its fcb
// byte addresses, so the request meets a free block.
constexpr std::int8_t no_block = -1;

// The C stream mode for a create or open, or nullptr when the code does not
// take acc_mode.
const char* access_string(std::uint8_t command, std::uint8_t acc_mode) {
    if (command == cmd_create) {
        if (acc_mode == mode_write) return "wb";
        if (acc_mode == mode_update) return "w+b";
        return nullptr;
    }
    switch (acc_mode) {
    case mode_read:
        return "rb";
    case mode_write:
    case mode_update:
        return "r+b";
    case mode_directory:
        return "rdir";
    default:
        return nullptr;
    }
}

// The name that starts at offset: up to its first CR (or NUL), or to the end
// of the parameters when it has none.
std::string packet_name(const std::uint8_t* file_packet, std::uint8_t param_count,
                        std::uint8_t offset) {
    std::string name;
    for (std::size_t i = offset; i < param_count; ++i) {
        if (file_packet[i] == cr || file_packet[i] == 0) break;
        name.push_back(static_cast<char>(file_packet[i]));
    }
    return name;
}

std::int8_t packet_fcb(const std::uint8_t* file_packet, std::uint8_t param_count) {
    return param_count > fcb_offset ? static_cast<std::int8_t>(file_packet[fcb_offset]) : no_block;
}

bool has_word(std::uint8_t param_count) {
    return param_count >= number_offset + 2;
}
bool has_long(std::uint8_t param_count) {
    return param_count >= number_offset + 4;
}

} // namespace

file_service::file_service(message_io& io, file_table& files)
    : io_(io), files_(files), data_buffer_(data_buffer_size, 0) {}

void file_service::handle(std::uint8_t command, std::uint8_t* packet, std::uint8_t param_count) {
    process_file_handler_message(command, packet, param_count);
}

void file_service::process_file_handler_message(std::uint8_t command, std::uint8_t* file_packet,
                                                std::uint8_t param_count) {
    const std::int8_t fcb = packet_fcb(file_packet, param_count);
    // A size that the packet does not hold is 0: nothing is transferred.
    const std::uint16_t block_size =
        has_word(param_count) ? message_io::fetch_word(file_packet + number_offset) : 0;

    switch (command) {
    case cmd_create:
    case cmd_open:
        create_or_open(command, file_packet, param_count);
        return;
    case cmd_change_dir:
        change_directory(file_packet, param_count);
        return;
    case cmd_close:
        io_.output_message();
        files_.close_file(fcb);
        io_.WRITE_DATA(status_done);
        return;
    case cmd_delete_file:
    case cmd_make_dir:
    case cmd_delete_dir:
        name_operation(command, file_packet, param_count);
        return;
    case cmd_read_block:
    case cmd_read_line:
        read_block_or_line(command, fcb, block_size);
        return;
    case cmd_write_block:
    case cmd_write_line:
        write_block_or_line(command, fcb, block_size);
        return;
    case cmd_seek:
    case cmd_set_file_size: {
        io_.output_message();
        // Without its four bytes the request has no position or length to
        // act on, and fails rather than use what an earlier packet left.
        bool done = false;
        if (has_long(param_count)) {
            const std::uint32_t value = message_io::fetch_long(file_packet + number_offset);
            done = (command == cmd_seek ? files_.seek_file(fcb, value)
                                        : files_.set_file_size(fcb, value)) == 1;
        }
        io_.WRITE_DATA(done ? status_done : status_not_applicable);
        return;
    }
    case cmd_file_size:
    case cmd_file_posn: {
        io_.output_message();
        std::uint32_t value = 0;
        const char done = command == cmd_file_size ? files_.get_file_size(fcb, value)
                                                   : files_.get_file_posn(fcb, value);
        if (done == 1) {
            io_.WRITE_DATA(status_done);
            io_.write_long(value);
        } else {
            io_.WRITE_DATA(status_not_applicable);
        }
        return;
    }
    case cmd_end_of_file:
        io_.output_message();
        io_.WRITE_DATA(files_.end_of_file(fcb) == 1 ? status_end : status_done);
        return;
    case cmd_dir_entry:
        read_entry(fcb, file_packet, param_count);
        return;
    case cmd_input_ready:
        io_.output_message();
        io_.WRITE_DATA(files_.device_ready(fcb) == 1 ? status_done : status_no_input);
        return;
    case cmd_serial_settings:
        // No reply. A packet without all five settings changes nothing.
        if (param_count >= serial_settings_size) {
            const auto setting = [&](int i) { return static_cast<std::int8_t>(file_packet[i]); };
            files_.set_com_config(setting(0), setting(1), setting(2), setting(3), setting(4));
        }
        return;
    default:
        return;
    }
}

void file_service::create_or_open(std::uint8_t command, const std::uint8_t* file_packet,
                                  std::uint8_t param_count) {
    const std::string name = packet_name(file_packet, param_count, 1);
    const char* mode = param_count > 0 ? access_string(command, file_packet[0]) : nullptr;
    std::int8_t fcb = no_block;
    const bool opened = mode != nullptr && files_.open_file(name, mode, fcb) == 1;
    io_.output_message();
    if (opened) {
        io_.WRITE_DATA(status_done);
        io_.WRITE_DATA(static_cast<std::uint8_t>(fcb));
    } else {
        io_.WRITE_DATA(status_name_failed);
    }
}

void file_service::change_directory(const std::uint8_t* file_packet, std::uint8_t param_count) {
    const std::string name = packet_name(file_packet, param_count, 0);
    io_.output_message();
    std::string current;
    if (files_.change_dir(name) != 1 || files_.get_current_dir(current) != 1) {
        io_.WRITE_DATA(status_name_failed);
        return;
    }
    send_name(current);
}

void file_service::name_operation(std::uint8_t command, const std::uint8_t* file_packet,
                                  std::uint8_t param_count) {
    const std::string name = packet_name(file_packet, param_count, 0);
    io_.output_message();
    char done = 0;
    if (command == cmd_delete_file)
        done = files_.delete_file(name);
    else if (command == cmd_make_dir)
        done = files_.make_dir(name);
    else
        done = files_.delete_dir(name);
    io_.WRITE_DATA(done == 1 ? status_done : status_name_failed);
}

void file_service::read_block_or_line(std::uint8_t command, std::int8_t fcb,
                                      std::uint16_t block_size) {
    const bool line = command == cmd_read_line;
    std::uint8_t status = status_done;
    std::uint16_t count = 0;
    if (files_.end_of_file(fcb) == 1) {
        status = status_end;
    } else if (!line && block_size == 0) {
        // A block read of no bytes gets no buffer, as the Dragon expects.
        status = status_no_buffer;
    } else {
        // The buffer holds block_size bytes, and a line's NUL after them.
        count = block_size;
        if (files_.read_file(fcb, data_buffer_.data(), count, line ? 0 : 1) != 1) {
            const bool at_end = files_.end_of_file(fcb) == 1;
            if (line)
                status = at_end ? status_end : status_read_failed;
            else if (!at_end)
                status = status_read_failed;
            else if (count == 0)
                status = status_end;
            // else: a file's last, short block, delivered with status 0.
        }
    }
    io_.output_message();
    io_.WRITE_DATA(status);
    if (status != status_done) return;
    io_.write_word(count);
    io_.transfer_output_buffer(count, data_buffer_.data());
}

void file_service::write_block_or_line(std::uint8_t command, std::int8_t fcb,
                                       std::uint16_t block_size) {
    const bool line = command == cmd_write_line;
    std::uint8_t status = status_done;
    std::uint16_t count = 0;
    if (!line && block_size == 0) {
        // No buffer for a block of no bytes; there is no data to take either.
        status = status_no_buffer;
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
        if (files_.write_file(fcb, data, count, line ? 0 : 1) != 1) status = status_write_failed;
    }
    io_.output_message();
    io_.WRITE_DATA(status);
    if (status == status_done) io_.write_word(count);
}

void file_service::read_entry(std::int8_t fcb, const std::uint8_t* file_packet,
                              std::uint8_t param_count) {
    io_.output_message();
    std::string name;
    // A packet without its entry number asks for no entry.
    if (!has_word(param_count) ||
        files_.read_dir_entry(fcb, message_io::fetch_word(file_packet + number_offset), name) !=
            1) {
        io_.WRITE_DATA(status_end);
        return;
    }
    send_name(name);
}

void file_service::send_name(const std::string& name) {
    // The length byte counts the CR, so a name has room for 254 characters;
    // the table never reports longer ones.
    const std::size_t length = std::min<std::size_t>(name.size(), 254);
    io_.WRITE_DATA(status_done);
    io_.WRITE_DATA(static_cast<std::uint8_t>(length + 1));
    io_.transfer_output_buffer(static_cast<std::uint16_t>(length),
                               reinterpret_cast<const std::uint8_t*>(name.data()));
    io_.WRITE_DATA(cr);
}

} // namespace mk
