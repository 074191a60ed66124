#include "display/capture_file.hpp"

#include "display/file_prompts.hpp"

namespace mk {

void capture_file::toggle_capture() {
    if (!file_.is_open()) {
        file_ = prompts_.open_save_file("Capture filename", "wt");
        if (!file_.is_open()) prompts_.message_box("IO Error", "Error creating file");
        return;
    }
    file_.close();
    prompts_.message_box("File Status", "Capture Log Closed");
}

void capture_file::fail() {
    file_.close();
    failed_ = true;
}

void capture_file::capture_byte(std::uint8_t byte) {
    if (!file_.is_open()) return;
    static constexpr std::uint8_t cr_lf[2] = {0x0D, 0x0A};
    const bool ok = byte == 0x0A ? file_.write(cr_lf, 2) == 2 : file_.write(&byte, 1) == 1;
    if (!ok) fail();
}

void capture_file::flush() {
    if (file_.is_open() && !file_.flush()) fail();
}

void capture_file::report_failure() {
    if (!failed_) return;
    failed_ = false;
    prompts_.message_box("IO Error", "Capture Log Write Failed - Closed");
}

} // namespace mk
