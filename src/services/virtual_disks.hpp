// The Dragon's hard disks: up to ten image files, each a plain array of
// fixed-size sectors (sector 0 first, no header), named HDISK<n>.BIN after
// user_dir. Serves request 23 (read a sector) and 24 (write a sector).
//
// Request parameters: drive and lsn (core/request_layouts.hpp). Request 24
// is followed by sector_size raw bytes of data, outside param_count.
// Replies: header 0xAA 0xFF 0xFF, then status 0 + sector_size bytes, or 3
// (read failed); status 0 (written) or 4 (write failed).
//
// Guarantees beyond the plain protocol:
//  - a write answered with 0 has been written through to the image file
//    (fdatasync) before the status byte goes out;
//  - the part of a sector beyond the image's end reads as zero bytes;
//  - positions are LSN x sector_size in 64 bits;
//  - hard_drives and sector_size are read afresh at every request and used
//    only within sane ranges: hard_drives clamps to 0..10, and a sector_size
//    outside 1..512 is used as 256;
//  - a packet with fewer than its 5 parameter bytes fails (3, or 4 after
//    its data was taken from the link): it names no drive and sector;
//  - a write whose data was cut off by a broken link writes nothing and
//    gets no reply;
//  - an image held by another server or the disk tool is not served, so two
//    writers never corrupt one disk.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "config/disk_settings.hpp"
#include "core/message_io.hpp"
#include "core/packet_view.hpp"
#include "core/request_handler.hpp"
#include "platform/host/block_file.hpp"
#include "platform/host/drive_table.hpp"

namespace mk {

class virtual_disks final : public request_handler {
  public:
    static constexpr int max_disks = 10;
    static constexpr int max_sector_size = 512;
    static constexpr int fallback_sector_size = 256;

    virtual_disks(message_io& io, disk_settings settings, const drive_table& drives);

    // Opens (or creates, empty) the images of disks 0 .. hard_drives-1, each
    // held with an exclusive image lock while open. An image another program
    // holds locked is not served: its requests fail like an unopened one's.
    void open_hdisk();
    // One line for each image the last open_hdisk could not open, naming
    // it and the reason (its requests then fail with status 3 or 4): for an
    // image in use, the process holding it where it can be found. An image
    // that could be opened but not locked is served, and named here too.
    const std::vector<std::string>& open_problems() const { return open_problems_; }
    // Closes every image that is open.
    void close_hdisk();
    // 1 read, 0 failed. sector_buffer holds at least sector_size() bytes.
    int read_sector(std::uint8_t drive, std::uint32_t LSN, std::uint8_t* sector_buffer);
    // 1 written (and durable), 0 failed.
    int write_sector(std::uint8_t drive, std::uint32_t LSN, const std::uint8_t* sector_buffer);
    void process_hdisk_message(std::uint8_t command, packet_view hdisk_packet);
    void handle(std::uint8_t command, packet_view packet) override;

    // The settings as they are used now.
    int sector_size() const { return effective_sector_size(settings_.sector_size); }
    int hard_drives() const { return effective_hard_drives(settings_.hard_drives); }
    static int effective_sector_size(std::int16_t configured);
    static int effective_hard_drives(std::int16_t configured);
    // The DOS name of disk n's image: user_dir, "HDISK", n, ".BIN".
    std::string image_name(int drv_no) const;
    bool is_open(int drv_no) const;

  private:
    message_io& io_;
    disk_settings settings_;
    const drive_table& drives_;
    std::array<block_file, max_disks> hdisk_handle{};
    std::array<std::uint8_t, max_sector_size> sector_buffer_{};
    std::vector<std::string> open_problems_;
};

} // namespace mk
