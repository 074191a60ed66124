/*
 * Copies terminal text to a file while one is open; the open handle itself is the on/off state. A
 * failed write or flush closes the file and sets a flag, which report_failure() later turns into
 * one message.
 */
#include "display/capture_file.hpp"

#include "display/file_prompts.hpp"

namespace mk {

void capture_file::toggle_capture() {
    if (!file_) {
        file_ = prompts_.open_save_file("Capture filename", "wt");
        if (!file_) prompts_.message_box("IO Error", "Error creating file");
        return;
    }
    close();
    prompts_.message_box("File Status", "Capture Log Closed");
}

void capture_file::fail() {
    close();
    failed_ = true;
}

void capture_file::capture_byte(std::uint8_t byte) {
    if (!file_) return;
    const bool ok =
        byte == 0x0A ? std::fputs("\r\n", file_.get()) >= 0 : std::fputc(byte, file_.get()) != EOF;
    if (!ok) fail();
}

void capture_file::capture_run(std::span<const std::uint8_t> run) {
    if (!file_) return;
    for (std::uint8_t b : run) {
        capture_byte(b);
        // Without this check capture_byte would be called in vain for the rest of the run.
        if (!file_) return; // a failed write closed the log
    }
}

void capture_file::flush() {
    if (file_ && std::fflush(file_.get()) != 0) fail();
}

void capture_file::report_failure() {
    if (!failed_) return;
    // Cleared before the box opens, so a call made while it is shown does not report the failure
    // again.
    failed_ = false;
    prompts_.message_box("IO Error", "Capture Log Write Failed - Closed");
}

} // namespace mk
