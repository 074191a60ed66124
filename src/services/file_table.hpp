// The ten file control blocks behind the Dragon's file handles, and the name
// operations that need no handle. A block is free, or holds an open file
// stream, the serial port, or a directory listing; the Dragon knows it only
// by its number (fcb 0-9). Any other number is treated as a free block.
//
// Names are DOS names ("C:\DIR\FILE.TXT", "..\X", "COM1:") and reach the host
// only through the drive table: drive prefixes select mapped drives, ".."
// never climbs above a drive's root, existing names are matched ignoring
// case, and an unmapped drive letter fails like a drive that does not exist.
// Symbolic links are followed while they stay inside the drive; a name that
// a link leads out of it fails like a name that does not exist. Removing a
// name that is itself a link removes the link.
//
// A name of five or more characters whose first three are "COM" (any case)
// and whose fifth is ":" names serial port 1-4 by its fourth character.
// Every operation but set_com_config answers true done, false failed (the
// file service turns that into the reply's status byte).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <variant>

#include "platform/host/dir_listing.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_paths.hpp"
#include "platform/host/host_stream.hpp"
#include "services/serial_driver.hpp"

namespace mk {

// What a file control block holds (its in_use value: 3 is never used).
enum class block_kind : std::uint8_t { free = 0, file = 1, serial = 2, directory = 4 };

// How read_file and write_file take their data (the mode_flag values).
enum class transfer_mode : std::uint8_t { line = 0, block = 1 };

// A directory block: the open listing and how far it has been read.
struct dir_table_type {
    dir_listing entry;
    std::uint16_t entry_no = 0; // entries taken since the open or the last rewind
};

class file_table {
  public:
    static constexpr int max_blocks = 10;
    // The longest current directory name get_current_dir reports.
    static constexpr std::size_t max_dir_name = 254;

    file_table(drive_table& drives, serial_driver& serial);

    // Takes the lowest free block, writes its number to fcb at once (even if
    // the open then fails), and opens the serial port, a directory listing
    // ("rdir" in any case) or a file stream with access_string as its C mode.
    bool open_file(const std::string& filename, const char* access_string, std::int8_t& fcb);
    // Closes what the block holds and frees it; always true.
    bool close_file(std::int8_t fcb);
    // byte_count: room on entry, bytes delivered on return.
    bool read_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                   transfer_mode mode);
    // byte_count: bytes offered on entry, written on return. A line write
    // gives a file the NUL-terminated text in data_buffer, a serial port the
    // bytes up to and including the first CR.
    bool write_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                    transfer_mode mode);
    bool seek_file(std::int8_t fcb, std::uint32_t file_ptr);
    bool get_file_size(std::int8_t fcb, std::uint32_t& file_size);
    bool get_file_posn(std::int8_t fcb, std::uint32_t& file_posn);
    // True when the block counts as at its end: a file after a read met its
    // end (until a seek), a directory, a free block; never a serial port.
    bool end_of_file(std::int8_t fcb);
    bool set_file_size(std::int8_t fcb, std::uint32_t file_size);
    // entryname gets the name (no path, at most 254 characters).
    bool read_dir_entry(std::int8_t fcb, std::uint16_t entry_no, std::string& entryname);
    bool device_ready(std::int8_t fcb);
    bool delete_file(const std::string& filename);
    bool make_dir(const std::string& dirname);
    bool delete_dir(const std::string& dirname);
    // A name with ":" makes its drive current first (and that stays even if
    // the directory change then fails).
    bool change_dir(const std::string& dirname);
    // "C:\DIR\SUB"; false when it would be longer than max_dir_name.
    bool get_current_dir(std::string& dirname);
    // Ports 1-4; any other port_id changes nothing.
    void set_com_config(int port_id, int baud_id, int data_bits, int parity_id, int stop_bits);

    // Closes every block (at shut-down: buffered writes reach their files,
    // the serial port is let go).
    void close_all();

    block_kind in_use(std::int8_t fcb) const;          // free for numbers outside 0-9
    const serial_232_t& com_config(int port_id) const; // port_id 1-4

  private:
    static constexpr int port_count = 4;

    // A block holds nothing, an open file stream, a use of the serial port
    // (the port itself is the serial driver's, so the block has nothing of
    // its own), or a directory listing; in the order of block_kind.
    struct free_block {};
    struct serial_block {};
    using block = std::variant<free_block, host_stream, serial_block, dir_table_type>;

    static bool valid(std::int8_t fcb) { return fcb >= 0 && fcb < max_blocks; }
    static block_kind kind_of(const block& b);
    // The block's stream or listing; nullptr for a number outside 0-9 or a
    // block of another kind.
    host_stream* stream_of(std::int8_t fcb);
    dir_table_type* listing_of(std::int8_t fcb);
    bool holds_serial(std::int8_t fcb) const;
    bool open_serial(const std::string& filename);
    static bool read_stream(host_stream& stream, std::uint8_t* data_buffer,
                            std::uint16_t& byte_count, transfer_mode mode);
    static bool write_stream(host_stream& stream, std::uint8_t* data_buffer,
                             std::uint16_t& byte_count, transfer_mode mode);
    bool read_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count, transfer_mode mode);
    bool write_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count, transfer_mode mode);
    // A mapped drive's root, or a drive's current directory: never removed.
    bool is_protected_dir(const std::string& host_path) const;

    drive_table& drives_;
    serial_driver& serial_;
    host_paths paths_;
    std::array<block, max_blocks> blocks_{};
    std::array<serial_232_t, port_count> com_config_{};
};

} // namespace mk
