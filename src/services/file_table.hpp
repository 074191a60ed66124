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
// Every operation but set_com_config answers 1 done, 0 failed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/host/dir_listing.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_paths.hpp"
#include "platform/host/host_stream.hpp"
#include "services/serial_driver.hpp"

namespace mk {

struct dir_table_type {
    dir_listing entry;
    std::uint16_t entry_no = 0; // entries taken since the open or the last rewind
};

class file_table {
  public:
    static constexpr int max_blocks = 10;
    // in_use kinds.
    static constexpr int kind_free = 0;
    static constexpr int kind_file = 1;
    static constexpr int kind_serial = 2;
    static constexpr int kind_directory = 4;
    // The longest current directory name get_current_dir reports.
    static constexpr std::size_t max_dir_name = 254;

    file_table(drive_table& drives, serial_driver& serial);

    // Takes the lowest free block, writes its number to fcb at once (even if
    // the open then fails), and opens the serial port, a directory listing
    // ("rdir" in any case) or a file stream with access_string as its C mode.
    char open_file(const std::string& filename, const char* access_string, std::int8_t& fcb);
    // Closes what the block holds and frees it; always 1.
    char close_file(std::int8_t fcb);
    // byte_count: room on entry, bytes delivered on return. mode_flag 1
    // block, 0 line.
    char read_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                   int mode_flag);
    // byte_count: bytes offered on entry, written on return. In line mode a
    // file gets the NUL-terminated text in data_buffer, a serial port the
    // bytes up to and including the first CR.
    char write_file(std::int8_t fcb, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                    int mode_flag);
    char seek_file(std::int8_t fcb, std::uint32_t file_ptr);
    char get_file_size(std::int8_t fcb, std::uint32_t& file_size);
    char get_file_posn(std::int8_t fcb, std::uint32_t& file_posn);
    char end_of_file(std::int8_t fcb);
    char set_file_size(std::int8_t fcb, std::uint32_t file_size);
    // entryname gets the name (no path, at most 254 characters).
    char read_dir_entry(std::int8_t fcb, std::uint16_t entry_no, std::string& entryname);
    char device_ready(std::int8_t fcb);
    char delete_file(const std::string& filename);
    char make_dir(const std::string& dirname);
    char delete_dir(const std::string& dirname);
    // A name with ":" makes its drive current first (and that stays even if
    // the directory change then fails).
    char change_dir(const std::string& dirname);
    // "C:\DIR\SUB"; 0 when it would be longer than max_dir_name.
    char get_current_dir(std::string& dirname);
    // Ports 1-4; any other port_id changes nothing.
    void set_com_config(int port_id, int baud_id, int data_bits, int parity_id, int stop_bits);

    // Closes every block (at shut-down: buffered writes reach their files,
    // the serial port is let go).
    void close_all();

    int in_use(std::int8_t fcb) const;                 // kind_free for numbers outside 0-9
    const serial_232_t& com_config(int port_id) const; // port_id 1-4

  private:
    static constexpr int port_count = 4;

    static bool valid(std::int8_t fcb) { return fcb >= 0 && fcb < max_blocks; }
    char open_serial(const std::string& filename);
    char read_stream(int block, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                     int mode_flag);
    char write_stream(int block, std::uint8_t* data_buffer, std::uint16_t& byte_count,
                      int mode_flag);
    char read_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count, int mode_flag);
    char write_serial(std::uint8_t* data_buffer, std::uint16_t& byte_count, int mode_flag);
    // A mapped drive's root, or a drive's current directory: never removed.
    bool is_protected_dir(const std::string& host_path) const;

    drive_table& drives_;
    serial_driver& serial_;
    host_paths paths_;
    std::array<int, max_blocks> in_use_{};
    std::array<host_stream, max_blocks> access_table_;
    std::array<dir_table_type, max_blocks> dir_table_;
    std::array<serial_232_t, port_count> com_config_{};
};

} // namespace mk
