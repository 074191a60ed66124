// The Dragon's hard disks as image files: opening, sector reads and writes,
// and the handler of requests 23 and 24.
#include "services/virtual_disks.hpp"

#include <algorithm>
#include <span>

#include "core/reply_status.hpp"
#include "core/request_layouts.hpp"

namespace mk {
namespace {

// "disk image HDISK0.BIN is in use by process 1234 (mikorda-lpt), not served
// (in /home/u/mi_korda)": the file and its holder first, so that they still
// show on an 80-column screen line, the directory last.
std::string in_use_line(const std::string& path, const std::string& holder) {
    const std::size_t slash = path.rfind('/');
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    return "disk image " + file + " is " + holder + ", not served (in " + dir + ")";
}

} // namespace

virtual_disks::virtual_disks(message_io& io, disk_settings settings, const drive_table& drives)
    : io_(io), settings_(settings), drives_(drives) {}

int virtual_disks::effective_sector_size(std::int16_t configured) {
    if (configured < 1 || configured > max_sector_size) return fallback_sector_size;
    return configured;
}

int virtual_disks::effective_hard_drives(std::int16_t configured) {
    return std::clamp<int>(configured, 0, max_disks);
}

std::string virtual_disks::image_name(int drv_no) const {
    return settings_.user_dir_text() + "HDISK" + std::to_string(drv_no) + ".BIN";
}

bool virtual_disks::is_open(int drv_no) const {
    return drv_no >= 0 && drv_no < max_disks && hdisk_handle[drv_no].is_open();
}

void virtual_disks::open_hdisk() {
    const int count = hard_drives();
    open_problems_.clear();
    for (int drv_no = 0; drv_no < count; ++drv_no) {
        block_file& image = hdisk_handle[drv_no];
        image.close();
        // An image that cannot be opened leaves its disk unopened: its
        // requests fail with status 3 or 4.
        const std::string name = image_name(drv_no);
        const auto path = drives_.translate(name);
        if (!path) {
            open_problems_.push_back("disk image " + name + " is on no mapped drive");
            continue;
        }
        std::string why;
        switch (image.open(*path, &why)) {
        case block_file::open_result::failed:
            open_problems_.push_back("disk image " + *path + " cannot be opened: " + why);
            break;
        case block_file::open_result::in_use:
            // Another server (or the disk tool) has it: serving it too would
            // let two writers corrupt it, so this disk fails its requests.
            open_problems_.push_back(in_use_line(*path, why));
            break;
        case block_file::open_result::opened:
            if (!image.locked())
                open_problems_.push_back("disk image " + *path + " is served unlocked: " + why);
            break;
        }
    }
}

void virtual_disks::close_hdisk() {
    for (block_file& image : hdisk_handle)
        image.close();
}

int virtual_disks::read_sector(std::uint8_t drive, std::uint32_t LSN, std::uint8_t* sector_buffer) {
    if (drive >= hard_drives() || !hdisk_handle[drive].is_open()) return 0;
    const auto size = static_cast<std::size_t>(sector_size());
    const std::uint64_t file_posn = static_cast<std::uint64_t>(LSN) * size;
    // What lies beyond the image's end reads as zeros.
    std::fill_n(sector_buffer, size, std::uint8_t{0});
    const std::int64_t got = hdisk_handle[drive].read_at(file_posn, {sector_buffer, size});
    return got < 0 ? 0 : 1;
}

int virtual_disks::write_sector(std::uint8_t drive, std::uint32_t LSN,
                                const std::uint8_t* sector_buffer) {
    if (drive >= hard_drives() || !hdisk_handle[drive].is_open()) return 0;
    const auto size = static_cast<std::size_t>(sector_size());
    const std::uint64_t file_posn = static_cast<std::uint64_t>(LSN) * size;
    return hdisk_handle[drive].write_at(file_posn, {sector_buffer, size}) ? 1 : 0;
}

void virtual_disks::process_hdisk_message(std::uint8_t command, packet_view hdisk_packet) {
    namespace fields = layout::read_sector; // request 24's too
    const auto drive = hdisk_packet.field(fields::drive);
    const auto LSN = hdisk_packet.field(fields::lsn);
    const bool complete = drive && LSN;
    const auto size = static_cast<std::uint16_t>(sector_size());

    if (command == request_code::write_sector) {
        // The data is taken from the link first, whatever happens next.
        io_.buffer_input_data(size, sector_buffer_.data());
        if (io_.broken()) return; // cut off: those bytes are not the Dragon's
        const int status = complete ? write_sector(*drive, *LSN, sector_buffer_.data()) : 0;
        io_.output_message();
        io_.WRITE_DATA(status == 1 ? reply_status::done : reply_status::write_failed);
        return;
    }
    if (command != request_code::read_sector) return;
    const int status = complete ? read_sector(*drive, *LSN, sector_buffer_.data()) : 0;
    io_.output_message();
    if (status == 1) {
        io_.WRITE_DATA(reply_status::done);
        io_.transfer_output_buffer(size, sector_buffer_.data());
    } else {
        io_.WRITE_DATA(reply_status::read_failed);
    }
}

void virtual_disks::handle(std::uint8_t command, packet_view packet) {
    process_hdisk_message(command, packet);
}

} // namespace mk
