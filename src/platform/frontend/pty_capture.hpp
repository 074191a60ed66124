// A pseudo-terminal whose master side is read by a thread of its own and
// kept, so that a terminal front-end can be run on the slave side and what it
// writes measured, by tests and benchmarks. collect() returns exactly what was
// written since the last call: it writes a marker to the slave behind the
// front-end's output and waits until the marker has come through.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace mk {

class pty_capture {
  public:
    pty_capture(int cols, int rows);
    ~pty_capture();
    pty_capture(const pty_capture&) = delete;
    pty_capture& operator=(const pty_capture&) = delete;

    bool ok() const { return slave_fd_ >= 0; }
    int slave_fd() const { return slave_fd_; }
    // Bytes arriving from the terminal's side, as if typed (keys, mouse reports).
    bool type(const std::string& bytes);
    // Changes the terminal size (the slave's process group gets SIGWINCH).
    void resize(int cols, int rows);
    // Everything written to the slave since the last call ("" after 5 s
    // without the marker coming through).
    std::string collect();

  private:
    void reader();

    int master_fd_ = -1;
    int slave_fd_ = -1;
    int wake_fd_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::string kept_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace mk
