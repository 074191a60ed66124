// Pseudo-terminal capture: openpty, a raw slave, a reader thread on the master.
#include "platform/frontend/pty_capture.hpp"

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

namespace mk {

pty_capture::pty_capture(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_fd_, &slave_fd_, nullptr, nullptr, &ws) != 0) {
        // With both at -1, ok() is false; no reader thread starts, and the destructor finds
        // nothing to join or close.
        master_fd_ = slave_fd_ = -1;
        return;
    }
    termios t{};
    if (tcgetattr(slave_fd_, &t) == 0) {
        // Raw mode keeps the line discipline from altering the bytes measured (LF to CR LF) and
        // from echoing typed bytes or holding them until a line ends.
        cfmakeraw(&t);
        tcsetattr(slave_fd_, TCSANOW, &t);
    }
    // Without the pipe the reader still ends, as its poll times out every 100 ms and it then looks
    // at stop_.
    if (pipe(wake_fd_) != 0) wake_fd_[0] = wake_fd_[1] = -1;
    thread_ = std::thread([this] { reader(); });
}

pty_capture::~pty_capture() {
    // Set before the wake byte is written, so that the reader finds it true once woken.
    stop_ = true;
    if (wake_fd_[1] >= 0) {
        const char b = 0;
        [[maybe_unused]] const auto n = write(wake_fd_[1], &b, 1);
    }
    // The join comes before the closes, since the reader polls these descriptors until it ends.
    if (thread_.joinable()) thread_.join();
    for (int fd : {master_fd_, slave_fd_, wake_fd_[0], wake_fd_[1]})
        if (fd >= 0) close(fd);
}

bool pty_capture::type(const std::string& bytes) {
    return write(master_fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

void pty_capture::resize(int cols, int rows) {
    winsize ws{};
    ws.ws_col = static_cast<unsigned short>(cols);
    ws.ws_row = static_cast<unsigned short>(rows);
    ioctl(master_fd_, TIOCSWINSZ, &ws);
}

void pty_capture::reader() {
    char buf[65536];
    while (!stop_) {
        pollfd fds[2] = {{master_fd_, POLLIN, 0}, {wake_fd_[0], POLLIN, 0}};
        if (poll(fds, wake_fd_[0] >= 0 ? 2 : 1, 100) <= 0) continue;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
        // Locked only once poll has reported something, so that collect() can get at kept_ while
        // the reader waits for output.
        std::lock_guard<std::mutex> lock(mutex_);
        const ssize_t n = read(master_fd_, buf, sizeof buf);
        if (n <= 0) continue;
        kept_.append(buf, static_cast<std::size_t>(n));
    }
}

std::string pty_capture::collect() {
    // Bytes pass through the terminal in order, so all output written to the slave before this
    // marker reaches kept_ ahead of it.
    static constexpr std::string_view marker = "\033_mk-collect\033\\";
    if (write(slave_fd_, marker.data(), marker.size()) != static_cast<ssize_t>(marker.size()))
        return {};
    for (int i = 0; i < 5000; ++i) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The search covers all of kept_ because one read may end in the middle of the marker
            // and the next bring the rest.
            const auto at = kept_.find(marker);
            if (at != std::string::npos) {
                std::string out = kept_.substr(0, at);
                // Bytes behind the marker stay for the next call.
                kept_.erase(0, at + marker.size());
                return out;
            }
        }
        usleep(1000);
    }
    return {};
}

} // namespace mk
