// The server as a systemd service sees it: with NOTIFY_SOCKET set, it sends
// READY=1 (with a status naming the link) once it serves the Dragon, and
// STOPPING=1 when SIGTERM ends it; a service manager that waits for the
// ready notice therefore starts the next unit only when the link is open.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "e2e_support.hpp"

namespace mk::e2e {
namespace {

// A datagram socket in the role of systemd's notification socket.
class notify_socket {
  public:
    explicit notify_socket(const fs::path& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~notify_socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    // The next message, or empty when none came within the timeout.
    std::string next(std::chrono::milliseconds timeout) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(timeout.count())) != 1) return {};
        char buffer[512];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

  private:
    fs::path path_;
    int fd_ = -1;
};

TEST(service_notify_e2e, ready_once_the_link_is_served_and_stopping_at_sigterm) {
    temp_dir root;
    ASSERT_TRUE(root.ok());
    fs::create_directories(root.path() / "home");
    notify_socket systemd(root.path() / "notify");
    ASSERT_TRUE(systemd.ok());
    server_process server({MIKORDA_LPT_BIN,
                           {"--ui=headless", "--no-banner", "--link=tcp-listen:127.0.0.1:0"},
                           root.path() / "home",
                           {},
                           root.path() / "stderr.txt",
                           {},
                           {"NOTIFY_SOCKET=" + (root.path() / "notify").string()}});
    ASSERT_TRUE(server.started()) << server.spawn_error();
    const std::string ready = systemd.next(10s);
    EXPECT_NE(ready.find("READY=1"), std::string::npos) << ready;
    EXPECT_NE(ready.find("STATUS=listening on 127.0.0.1:"), std::string::npos) << ready;
    // Ready means served: the Dragon is answered at once.
    dragon d(tcp_endpoint_of(server));
    ASSERT_TRUE(d.ok()) << d.error;
    EXPECT_TRUE(d.client->query().ok());
    stop_cleanly(server);
    EXPECT_EQ(systemd.next(1s), "STOPPING=1");
}

} // namespace
} // namespace mk::e2e
