// The ten file control blocks behind the Dragon's file handles: files,
// the shared serial port and directory listings, with the name operations
// that need no handle. DOS names reach the host only through the drive table.
#include "services/file_table.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <limits>
#include <utility>

namespace mk {
namespace {

constexpr std::uint8_t cr = 0x0D;
constexpr std::uint8_t lf = 0x0A;

char upper(char c) {
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool has_nul(const std::string& name) {
    return name.find('\0') != std::string::npos;
}

// "COMn:..." in any case: five or more characters, the fifth a colon.
bool names_serial_port(const std::string& name) {
    return name.size() >= 5 && upper(name[0]) == 'C' && upper(name[1]) == 'O' &&
           upper(name[2]) == 'M' && name[4] == ':';
}

bool is_listing_mode(const char* access_string) {
    static constexpr char rdir[] = "RDIR";
    for (int i = 0; i < 4; ++i)
        if (access_string[i] == '\0' || upper(access_string[i]) != rdir[i]) return false;
    return true;
}

bool fits_32(std::uint64_t value) {
    return value <= std::numeric_limits<std::uint32_t>::max();
}

} // namespace

file_table::file_table(drive_table& drives, serial_driver& serial)
    : drives_(drives), serial_(serial) {}

block_kind file_table::kind_of(const block& b) {
    static constexpr block_kind kinds[] = {block_kind::free, block_kind::file, block_kind::serial,
                                           block_kind::directory};
    static_assert(std::size(kinds) == std::variant_size_v<block>);
    return kinds[b.index()];
}

host_stream* file_table::stream_of(std::int8_t fcb) {
    return valid(fcb) ? std::get_if<host_stream>(&blocks_[fcb]) : nullptr;
}

dir_table_type* file_table::listing_of(std::int8_t fcb) {
    return valid(fcb) ? std::get_if<dir_table_type>(&blocks_[fcb]) : nullptr;
}

bool file_table::holds_serial(std::int8_t fcb) const {
    return valid(fcb) && std::holds_alternative<serial_block>(blocks_[fcb]);
}

bool file_table::open_file(const std::string& filename, const char* access_string,
                           std::int8_t& fcb) {
    int slot = 0;
    while (slot < max_blocks && kind_of(blocks_[slot]) != block_kind::free)
        ++slot;
    if (slot == max_blocks) return false;
    fcb = static_cast<std::int8_t>(slot);

    if (has_nul(filename) || access_string == nullptr) return false;
    if (names_serial_port(filename)) {
        if (!open_serial(filename)) return false;
        blocks_[slot] = serial_block{};
        return true;
    }
    // Beneath the drive's root: a name a link leads out of does not exist.
    const auto host = drives_.locate(filename);
    if (!host) return false;
    if (is_listing_mode(access_string)) {
        dir_table_type listing;
        if (!listing.entry.open(*host)) return false;
        blocks_[slot] = std::move(listing);
        return true;
    }
    host_stream stream;
    if (!stream.open(*host, access_string)) return false;
    blocks_[slot] = std::move(stream);
    return true;
}

bool file_table::open_serial(const std::string& filename) {
    const char digit = filename[3];
    if (digit < '1' || digit > '4') return false;
    // The serial driver drives one port at a time: while it is installed,
    // this is one more use of that port, whatever this name's digit and
    // settings say. A copy, so the irq the driver fills in stays out of
    // the stored settings.
    serial_232_t settings = com_config_[digit - '1'];
    return serial_.init_232(settings) == 0;
}

bool file_table::close_file(std::int8_t fcb) {
    if (!valid(fcb)) return true;
    block& b = blocks_[fcb];
    if (auto* stream = std::get_if<host_stream>(&b))
        stream->close(); // its buffered writes reach the file
    else if (std::holds_alternative<serial_block>(b))
        serial_.deinit_232();
    else if (auto* listing = std::get_if<dir_table_type>(&b))
        listing->entry.close();
    b = free_block{};
    return true;
}

void file_table::close_all() {
    for (int fcb = 0; fcb < max_blocks; ++fcb)
        close_file(static_cast<std::int8_t>(fcb));
}

bool file_table::read_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                           transfer_mode mode) {
    if (host_stream* stream = stream_of(fcb))
        return read_stream(*stream, data_buffer, byte_count, mode);
    if (holds_serial(fcb)) return read_serial(data_buffer, byte_count, mode);
    return false;
}

bool file_table::read_stream(host_stream& stream, std::uint8_t* data_buffer,
                             std::uint16_t& byte_count, transfer_mode mode) {
    if (mode == transfer_mode::block) {
        const std::size_t wanted = byte_count;
        const std::size_t got = stream.read(data_buffer, wanted);
        byte_count = static_cast<std::uint16_t>(got);
        return got == wanted;
    }
    // Line: the count is of the bytes taken from the file, NULs within the
    // line included, so none of the line is lost behind a NUL.
    const long got = stream.read_line(data_buffer, byte_count);
    if (got < 0) {
        byte_count = 0;
        return false;
    }
    byte_count = static_cast<std::uint16_t>(got);
    return true;
}

bool file_table::read_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count,
                             transfer_mode mode) {
    bool cr_read = false;
    for (std::uint16_t i = 0; i < byte_count; ++i) {
        const int c = serial_.get_232_wait();
        if (c < 0) {
            // No byte will come (stopping, or the device has gone).
            byte_count = i;
            return false;
        }
        data_buffer[i] = static_cast<std::uint8_t>(c);
        if (c == cr) cr_read = true;
        if (mode == transfer_mode::line && c == lf && cr_read)
            byte_count = static_cast<std::uint16_t>(i + 1);
    }
    return true;
}

bool file_table::write_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                            transfer_mode mode) {
    if (host_stream* stream = stream_of(fcb))
        return write_stream(*stream, data_buffer, byte_count, mode);
    if (holds_serial(fcb)) return write_serial(data_buffer, byte_count, mode);
    return false;
}

bool file_table::write_stream(host_stream& stream, std::uint8_t* data_buffer,
                              std::uint16_t& byte_count, transfer_mode mode) {
    std::size_t length = byte_count;
    if (mode == transfer_mode::line) {
        // The text up to its NUL. A line ending in CR has had LF put after
        // it, so the text is at most one byte longer than the data offered;
        // the search never goes further than that.
        const std::size_t limit = std::size_t{byte_count} + 1;
        const void* nul = std::memchr(data_buffer, 0, limit);
        length = nul != nullptr
                     ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - data_buffer)
                     : limit;
    }
    const std::size_t written = stream.write(data_buffer, length);
    // An acknowledged write must be with the operating system, so it
    // survives the server being stopped.
    if (!stream.flush()) {
        byte_count = 0;
        return false;
    }
    if (mode == transfer_mode::line && written != length) {
        byte_count = 0;
        return false;
    }
    // A line of 65535 bytes ending in CR is stored with its LF as 65536
    // bytes; the count the Dragon gets back cannot say more than 65535.
    byte_count = static_cast<std::uint16_t>(std::min<std::size_t>(written, 0xFFFF));
    return written == length;
}

bool file_table::write_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count,
                              transfer_mode mode) {
    for (std::uint16_t i = 0; i < byte_count; ++i) {
        const std::uint8_t c = data_buffer[i];
        if (serial_.send_232(c) < 0) {
            byte_count = i;
            return false;
        }
        if (mode == transfer_mode::line && c == cr) byte_count = static_cast<std::uint16_t>(i + 1);
    }
    return true;
}

bool file_table::seek_file(std::int8_t fcb, std::uint32_t file_ptr) {
    host_stream* stream = stream_of(fcb);
    return stream != nullptr && stream->seek(file_ptr);
}

bool file_table::get_file_size(std::int8_t fcb, std::uint32_t& file_size) {
    if (holds_serial(fcb)) {
        file_size = static_cast<std::uint32_t>(serial_.char_ready_232());
        return true;
    }
    host_stream* stream = stream_of(fcb);
    if (stream == nullptr) return false;
    // A length that does not fit the Dragon's 32 bits cannot be told.
    const auto size = stream->stored_size();
    if (!size || !fits_32(*size)) return false;
    file_size = static_cast<std::uint32_t>(*size);
    return true;
}

bool file_table::get_file_posn(std::int8_t fcb, std::uint32_t& file_posn) {
    host_stream* stream = stream_of(fcb);
    if (stream == nullptr) return false;
    const auto posn = stream->position();
    if (!posn || !fits_32(*posn)) return false;
    file_posn = static_cast<std::uint32_t>(*posn);
    return true;
}

bool file_table::end_of_file(std::int8_t fcb) {
    if (host_stream* stream = stream_of(fcb)) return stream->at_end();
    return !holds_serial(fcb);
}

bool file_table::set_file_size(std::int8_t fcb, std::uint32_t file_size) {
    host_stream* stream = stream_of(fcb);
    return stream != nullptr && stream->set_size(file_size);
}

bool file_table::read_dir_entry(std::int8_t fcb, std::uint16_t entry_no, std::string& entryname) {
    dir_table_type* listing = listing_of(fcb);
    if (listing == nullptr) return false;
    dir_table_type& d = *listing;
    if (d.entry_no != entry_no) {
        d.entry_no = 0;
        d.entry.rewind();
        for (std::uint16_t i = 0; i < entry_no; ++i) {
            d.entry.next();
            ++d.entry_no;
        }
    }
    const auto name = d.entry.next();
    ++d.entry_no;
    if (d.entry_no == 0) {
        // The counter wrapped after entry 65535: rewind, so that a counter
        // of 0 still means the listing stands at its first entry.
        d.entry.rewind();
    }
    if (!name) return false;
    entryname = *name;
    return true;
}

bool file_table::device_ready(std::int8_t fcb) {
    return holds_serial(fcb) && serial_.char_ready_232() != 0;
}

bool file_table::delete_file(const std::string& filename) {
    const auto host = drives_.locate_entry(filename);
    return host && paths_.remove_file(*host);
}

bool file_table::make_dir(const std::string& dirname) {
    const auto host = drives_.locate_entry(dirname);
    return host && paths_.make_dir(*host);
}

bool file_table::is_protected_dir(const std::string& host_path) const {
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        if (!drives_.is_mapped(letter)) continue;
        if (drives_.root(letter) == host_path) return true;
        // Like DOS, a drive's current directory cannot be removed.
        const auto current = drives_.locate(std::string{letter, ':'});
        if (current && current->full() == host_path) return true;
    }
    return false;
}

bool file_table::delete_dir(const std::string& dirname) {
    const auto host = drives_.locate_entry(dirname);
    if (!host || is_protected_dir(host->full())) return false;
    return paths_.remove_dir(*host);
}

bool file_table::change_dir(const std::string& dirname) {
    if (has_nul(dirname)) return false;
    const std::size_t colon = dirname.find(':');
    std::size_t rest = 0;
    if (colon != std::string::npos) {
        if (!drives_.set_current_drive(upper(dirname[0]))) return false;
        rest = colon + 1;
    }
    if (rest >= dirname.size()) return true;
    return drives_.change_dir(dirname) == 1;
}

bool file_table::get_current_dir(std::string& dirname) {
    std::string current = drives_.get_current_dir();
    if (current.size() > max_dir_name) return false;
    dirname = std::move(current);
    return true;
}

void file_table::set_com_config(int port_id, int baud_id, int data_bits, int parity_id,
                                int stop_bits) {
    if (port_id < 1 || port_id > port_count) return;
    serial_232_t& r = com_config_[port_id - 1];
    r.comport = static_cast<std::int16_t>(port_id);
    r.irq = 0;
    r.baud = static_cast<std::int16_t>(baud_id);
    r.bits = static_cast<std::int16_t>(data_bits);
    r.parity = static_cast<std::int16_t>(parity_id);
    r.stops = static_cast<std::int16_t>(stop_bits);
}

block_kind file_table::in_use(std::int8_t fcb) const {
    return valid(fcb) ? kind_of(blocks_[fcb]) : block_kind::free;
}

const serial_232_t& file_table::com_config(int port_id) const {
    static const serial_232_t never_configured{};
    if (port_id < 1 || port_id > port_count) return never_configured;
    return com_config_[port_id - 1];
}

} // namespace mk
