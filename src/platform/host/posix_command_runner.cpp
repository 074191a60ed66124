// Runs one command line through /bin/sh in its own process group, passing its
// output on as it comes and keeping the program's event pump running.
#include "platform/host/posix_command_runner.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

extern char** environ;

namespace mk {
namespace {

int status_of(int wait_status) {
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

// waitpid without blocking; true once the child has been reaped.
bool reap(pid_t pid, int& wait_status, bool block) {
    for (;;) {
        const pid_t r = ::waitpid(pid, &wait_status, block ? 0 : WNOHANG);
        if (r == pid) return true;
        if (r == 0) return false;
        if (errno == EINTR) continue;
        wait_status = 0;
        return true; // ECHILD: nothing left to wait for
    }
}

void sleep_ms(int ms) {
    ::poll(nullptr, 0, ms);
}

// Reads what the pipe holds now; false at end of file or on an error.
bool drain(int fd, const command_runner::output_sink& output) {
    std::array<std::uint8_t, 4096> buffer{};
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n > 0) {
            if (output)
                output(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        return false;
    }
}

// Ends the child's process group: SIGTERM, then SIGKILL after grace_ms.
void stop_group(pid_t pid, int grace_ms) {
    int wait_status = 0;
    ::kill(-pid, SIGTERM);
    for (int waited = 0; waited < grace_ms; waited += 10) {
        if (reap(pid, wait_status, false)) {
            ::kill(-pid, SIGKILL); // anything the shell left behind in the group
            return;
        }
        sleep_ms(10);
    }
    ::kill(-pid, SIGKILL);
    reap(pid, wait_status, true);
}

struct spawn_setup {
    posix_spawn_file_actions_t actions{};
    posix_spawnattr_t attr{};
    bool ok = false;

    explicit spawn_setup(int pipe_write) {
        if (posix_spawn_file_actions_init(&actions) != 0) return;
        if (posix_spawnattr_init(&attr) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return;
        }
        sigset_t empty;
        sigemptyset(&empty);
        sigset_t all;
        sigfillset(&all);
        ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
             posix_spawn_file_actions_adddup2(&actions, pipe_write, 1) == 0 &&
             posix_spawn_file_actions_adddup2(&actions, pipe_write, 2) == 0 &&
             posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                 POSIX_SPAWN_SETPGROUP) == 0 &&
             posix_spawnattr_setsigmask(&attr, &empty) == 0 &&
             posix_spawnattr_setsigdefault(&attr, &all) == 0 &&
             posix_spawnattr_setpgroup(&attr, 0) == 0;
    }
    ~spawn_setup() {
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
    }
    spawn_setup(const spawn_setup&) = delete;
    spawn_setup& operator=(const spawn_setup&) = delete;
};

} // namespace

int posix_command_runner::run(const std::string& command_line, const output_sink& output) {
    if (pump_.stop_requested()) return -1;
    int fds[2] = {-1, -1};
    if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
    const int read_fd = fds[0];
    const int write_fd = fds[1];

    pid_t pid = -1;
    int spawn_rc = -1;
    {
        spawn_setup setup(write_fd);
        if (setup.ok) {
            std::string line = command_line;
            char sh[] = "/bin/sh";
            char dash_c[] = "-c";
            char* argv[] = {sh, dash_c, line.data(), nullptr};
            spawn_rc = posix_spawn(&pid, "/bin/sh", &setup.actions, &setup.attr, argv, environ);
        }
    }
    ::close(write_fd);
    if (spawn_rc != 0) {
        ::close(read_fd);
        return -1;
    }
    ::fcntl(read_fd, F_SETFL, ::fcntl(read_fd, F_GETFL) | O_NONBLOCK);

    bool pipe_open = true;
    int wait_status = 0;
    int result = -1;
    for (;;) {
        if (pipe_open) {
            pollfd p{read_fd, POLLIN, 0};
            const int n = ::poll(&p, 1, slice_ms);
            if (n > 0) pipe_open = drain(read_fd, output);
        } else {
            sleep_ms(slice_ms);
        }
        pump_.pump();
        if (pump_.stop_requested()) {
            stop_group(pid, kill_grace_ms);
            break;
        }
        if (reap(pid, wait_status, false)) {
            // The shell is done: pass on what it left in the pipe. Output of
            // background jobs that outlive it is not waited for.
            if (pipe_open) drain(read_fd, output);
            result = status_of(wait_status);
            break;
        }
    }
    ::close(read_fd);
    return result;
}

} // namespace mk
