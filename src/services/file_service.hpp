// The file service protocol: requests 8-20, 25-28, 31 and 32 turned into
// operations of the file table, and their replies. Every reply is the header
// 0xAA 0xFF 0xFF, a status byte and, for status 0, the request's results:
//
//   code request          params (core/request_layouts.hpp)  data after   reply after header
//   8    create           acc_mode, name                     -            0 fcb | 1
//   9    open             acc_mode, name                     -            0 fcb | 1
//   10   change dir       name                               -            0 len dir CR | 1
//   11   close            fcb                                -            0
//   12   delete file      name                               -            0 | 1
//   13   make dir         name                               -            0 | 1
//   14   read block       fcb, block_size                    -            0 count(2) bytes | 2 3 5
//   15   read line        fcb, block_size                    -            0 count(2) bytes | 2 3 5
//   16   seek             fcb, file_posn                     -            0 | 6
//   17   write block      fcb, block_size                    block_size   0 count(2) | 2 4
//   18   write line       fcb, block_size                    block_size   0 count(2) | 2 4
//   19   file size        fcb                                -            0 size(4) | 6
//   20   file position    fcb                                -            0 posn(4) | 6
//   25   end of file      fcb                                -            5 (at end) | 0
//   26   set file size    fcb, file_size                     -            0 | 6
//   27   delete dir       name                               -            0 | 1
//   28   dir entry        fcb, entry_no                      -            0 len name CR | 5
//   31   input ready      fcb                                -            0 | 7
//   32   serial settings  port_id, baud_id, data_bits,       -            no reply
//                         parity_id, stop_bits
//
// acc_mode: create 2 "wb", 3 "w+b"; open 1 "rb", 2 and 3 "r+b", 0x81 a
// directory listing; anything else is status 1. Names end at their first CR
// (or NUL, or the end of the parameters). Numbers are big-endian. The header
// goes out after the operation (and so after a write's data has been read)
// for 8, 9, 14, 15, 17, 18, before it for the others.
//
// Packets too short for their fields: a missing fcb is a free block, a
// missing size is 0, a missing position, length or entry number fails the
// request, and settings (32) without all five bytes change nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/message_io.hpp"
#include "core/packet_view.hpp"
#include "core/request_handler.hpp"
#include "services/file_table.hpp"

namespace mk {

class file_service final : public request_handler {
  public:
    file_service(message_io& io, file_table& files);

    void process_file_handler_message(std::uint8_t command, packet_view file_packet);
    void handle(std::uint8_t command, packet_view packet) override;

  private:
    // The largest block (16-bit count) plus the two bytes a line write adds
    // after it (the LF after its CR, and a NUL).
    static constexpr std::size_t data_buffer_size = 65535 + 2;

    void create_or_open(std::uint8_t command, packet_view file_packet);
    void change_directory(packet_view file_packet);
    void name_operation(std::uint8_t command, packet_view file_packet);
    void read_block_or_line(std::uint8_t command, std::int8_t fcb, std::uint16_t block_size);
    void write_block_or_line(std::uint8_t command, std::int8_t fcb, std::uint16_t block_size);
    void read_entry(packet_view file_packet);
    // Status 0, then a name with CR appended, after its one-byte length.
    void send_name(const std::string& name);

    message_io& io_;
    file_table& files_;
    // Every read and write request's data goes through this one buffer,
    // taken once for the life of the service.
    std::vector<std::uint8_t> data_buffer_;
};

} // namespace mk
