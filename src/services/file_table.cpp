// The ten file control blocks behind the Dragon's file handles: files,
// the shared serial port and directory listings, with the name operations
// that need no handle. DOS names reach the host only through the drive table.
#include "services/file_table.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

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

char file_table::open_file(const std::string& filename, const char* access_string,
                           std::int8_t& fcb) {
    int block = 0;
    while (block < max_blocks && in_use_[block] != kind_free)
        ++block;
    if (block == max_blocks) return 0;
    fcb = static_cast<std::int8_t>(block);

    if (has_nul(filename) || access_string == nullptr) return 0;
    if (names_serial_port(filename)) {
        if (open_serial(filename) == 0) return 0;
        in_use_[block] = kind_serial;
        return 1;
    }
    // Beneath the drive's root: a name a link leads out of does not exist.
    const auto host = drives_.locate(filename);
    if (!host) return 0;
    if (is_listing_mode(access_string)) {
        dir_table_type& d = dir_table_[block];
        if (!d.entry.open(*host)) return 0;
        d.entry_no = 0;
        in_use_[block] = kind_directory;
        return 1;
    }
    if (!access_table_[block].open(*host, access_string)) return 0;
    in_use_[block] = kind_file;
    return 1;
}

char file_table::open_serial(const std::string& filename) {
    const char digit = filename[3];
    if (digit < '1' || digit > '4') return 0;
    // The serial driver drives one port at a time: while it is installed,
    // this is one more use of that port, whatever this name's digit and
    // settings say. A copy, so the irq the driver fills in stays out of
    // the stored settings.
    serial_232_t settings = com_config_[digit - '1'];
    return serial_.init_232(settings) == 0 ? 1 : 0;
}

char file_table::close_file(std::int8_t fcb) {
    if (!valid(fcb)) return 1;
    switch (in_use_[fcb]) {
    case kind_file:
        access_table_[fcb].close();
        break;
    case kind_serial:
        serial_.deinit_232();
        break;
    case kind_directory:
        dir_table_[fcb].entry.close();
        dir_table_[fcb].entry_no = 0;
        break;
    default:
        break;
    }
    in_use_[fcb] = kind_free;
    return 1;
}

void file_table::close_all() {
    for (int block = 0; block < max_blocks; ++block)
        close_file(static_cast<std::int8_t>(block));
}

char file_table::read_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                           int mode_flag) {
    if (!valid(fcb)) return 0;
    switch (in_use_[fcb]) {
    case kind_file:
        return read_stream(fcb, data_buffer, byte_count, mode_flag);
    case kind_serial:
        return read_serial(data_buffer, byte_count, mode_flag);
    default:
        return 0;
    }
}

char file_table::read_stream(int block, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                             int mode_flag) {
    host_stream& stream = access_table_[block];
    if (mode_flag != 0) {
        const std::size_t wanted = byte_count;
        const std::size_t got = stream.read(data_buffer, wanted);
        byte_count = static_cast<std::uint16_t>(got);
        return got == wanted ? 1 : 0;
    }
    // Line: the count is of the bytes taken from the file, NULs within the
    // line included, so none of the line is lost behind a NUL.
    const long got = stream.read_line(data_buffer, byte_count);
    if (got < 0) {
        byte_count = 0;
        return 0;
    }
    byte_count = static_cast<std::uint16_t>(got);
    return 1;
}

char file_table::read_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count, int mode_flag) {
    bool cr_read = false;
    for (std::uint16_t i = 0; i < byte_count; ++i) {
        const int c = serial_.get_232_wait();
        if (c < 0) {
            // No byte will come (stopping, or the device has gone).
            byte_count = i;
            return 0;
        }
        data_buffer[i] = static_cast<std::uint8_t>(c);
        if (c == cr) cr_read = true;
        if (mode_flag == 0 && c == lf && cr_read) byte_count = static_cast<std::uint16_t>(i + 1);
    }
    return 1;
}

char file_table::write_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                            int mode_flag) {
    if (!valid(fcb)) return 0;
    switch (in_use_[fcb]) {
    case kind_file:
        return write_stream(fcb, data_buffer, byte_count, mode_flag);
    case kind_serial:
        return write_serial(data_buffer, byte_count, mode_flag);
    default:
        return 0;
    }
}

char file_table::write_stream(int block, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                              int mode_flag) {
    host_stream& stream = access_table_[block];
    std::size_t length = byte_count;
    if (mode_flag == 0) {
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
        return 0;
    }
    if (mode_flag == 0 && written != length) {
        byte_count = 0;
        return 0;
    }
    // A line of 65535 bytes ending in CR is stored with its LF as 65536
    // bytes; the count the Dragon gets back cannot say more than 65535.
    byte_count = static_cast<std::uint16_t>(std::min<std::size_t>(written, 0xFFFF));
    return written == length ? 1 : 0;
}

char file_table::write_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count, int mode_flag) {
    for (std::uint16_t i = 0; i < byte_count; ++i) {
        const std::uint8_t c = data_buffer[i];
        if (serial_.send_232(c) < 0) {
            byte_count = i;
            return 0;
        }
        if (mode_flag == 0 && c == cr) byte_count = static_cast<std::uint16_t>(i + 1);
    }
    return 1;
}

char file_table::seek_file(std::int8_t fcb, std::uint32_t file_ptr) {
    if (!valid(fcb) || in_use_[fcb] != kind_file) return 0;
    return access_table_[fcb].seek(file_ptr) ? 1 : 0;
}

char file_table::get_file_size(std::int8_t fcb, std::uint32_t& file_size) {
    if (!valid(fcb)) return 0;
    if (in_use_[fcb] == kind_serial) {
        file_size = static_cast<std::uint32_t>(serial_.char_ready_232());
        return 1;
    }
    if (in_use_[fcb] != kind_file) return 0;
    // A length that does not fit the Dragon's 32 bits cannot be told.
    const auto size = access_table_[fcb].stored_size();
    if (!size || !fits_32(*size)) return 0;
    file_size = static_cast<std::uint32_t>(*size);
    return 1;
}

char file_table::get_file_posn(std::int8_t fcb, std::uint32_t& file_posn) {
    if (!valid(fcb) || in_use_[fcb] != kind_file) return 0;
    const auto posn = access_table_[fcb].position();
    if (!posn || !fits_32(*posn)) return 0;
    file_posn = static_cast<std::uint32_t>(*posn);
    return 1;
}

char file_table::end_of_file(std::int8_t fcb) {
    if (!valid(fcb)) return 1;
    switch (in_use_[fcb]) {
    case kind_file:
        return access_table_[fcb].at_end() ? 1 : 0;
    case kind_serial:
        return 0;
    default:
        return 1;
    }
}

char file_table::set_file_size(std::int8_t fcb, std::uint32_t file_size) {
    if (!valid(fcb) || in_use_[fcb] != kind_file) return 0;
    return access_table_[fcb].set_size(file_size) ? 1 : 0;
}

char file_table::read_dir_entry(std::int8_t fcb, std::uint16_t entry_no, std::string& entryname) {
    if (!valid(fcb) || in_use_[fcb] != kind_directory) return 0;
    dir_table_type& d = dir_table_[fcb];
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
    if (!name) return 0;
    entryname = *name;
    return 1;
}

char file_table::device_ready(std::int8_t fcb) {
    if (!valid(fcb) || in_use_[fcb] != kind_serial) return 0;
    return serial_.char_ready_232() != 0 ? 1 : 0;
}

char file_table::delete_file(const std::string& filename) {
    const auto host = drives_.locate_entry(filename);
    return host && paths_.remove_file(*host) ? 1 : 0;
}

char file_table::make_dir(const std::string& dirname) {
    const auto host = drives_.locate_entry(dirname);
    return host && paths_.make_dir(*host) ? 1 : 0;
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

char file_table::delete_dir(const std::string& dirname) {
    const auto host = drives_.locate_entry(dirname);
    if (!host || is_protected_dir(host->full())) return 0;
    return paths_.remove_dir(*host) ? 1 : 0;
}

char file_table::change_dir(const std::string& dirname) {
    if (has_nul(dirname)) return 0;
    const std::size_t colon = dirname.find(':');
    std::size_t rest = 0;
    if (colon != std::string::npos) {
        if (!drives_.set_current_drive(upper(dirname[0]))) return 0;
        rest = colon + 1;
    }
    if (rest >= dirname.size()) return 1;
    return drives_.change_dir(dirname) == 1 ? 1 : 0;
}

char file_table::get_current_dir(std::string& dirname) {
    std::string current = drives_.get_current_dir();
    if (current.size() > max_dir_name) return 0;
    dirname = std::move(current);
    return 1;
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

int file_table::in_use(std::int8_t fcb) const {
    return valid(fcb) ? in_use_[fcb] : kind_free;
}

const serial_232_t& file_table::com_config(int port_id) const {
    static const serial_232_t never_configured{};
    if (port_id < 1 || port_id > port_count) return never_configured;
    return com_config_[port_id - 1];
}

} // namespace mk
