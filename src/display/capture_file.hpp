// The capture log: while it is on, every byte of terminal text is appended
// to a file the user named, an LF stored as CR LF (a DOS text file).
//  - toggle_capture(): off -> asks for "Capture filename" and creates the
//    file anew ("IO Error" / "Error creating file" when it cannot); on ->
//    closes it and says "Capture Log Closed" under "File Status".
//  - A write that fails (the disk is full, the file went away) ends the
//    capture: the file is closed and the next idle pass (take_failure) tells
//    the user, since a message box must not hold up the Dragon's output.
//  - Writes are buffered; flush() hands them to the system (the main loop
//    calls it when idle) and the file is closed at shut-down.
#pragma once

#include <cstdint>

#include "display/terminal_hooks.hpp"
#include "platform/host/user_file.hpp"

namespace mk {

class file_prompts;

class capture_file final : public capture_log {
  public:
    explicit capture_file(file_prompts& prompts) : prompts_(prompts) {}

    void toggle_capture();
    bool capturing() const { return file_ != nullptr; }
    void capture_byte(std::uint8_t byte) override;
    // Nothing to do while the log is closed, whatever the run's length.
    void capture_run(std::span<const std::uint8_t> run) override;
    // Hands buffered bytes to the system; a failure ends the capture.
    void flush();
    // Shows the message of a capture that a failed write ended, once.
    void report_failure();
    void close() { file_.reset(); }

  private:
    void fail();

    file_prompts& prompts_;
    file_handle file_;
    bool failed_ = false;
};

} // namespace mk
