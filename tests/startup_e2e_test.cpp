// The programs' start-up as a new user meets it, run for real: relative paths
// taken where the program was started, a configuration file that is not a
// regular file, headless runs without the banner's waits, a user directory
// or disk image that cannot be used, command-line mistakes found before
// anything is opened, and a background job that runs without a display.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "dragon_sim/dragon_client.hpp"
#include "e2e_support.hpp"
#include "tmux_support.hpp"

namespace mk::e2e {
namespace {

using bytes = std::vector<std::uint8_t>;

constexpr const char* lpt_program = MIKORDA_LPT_BIN;
constexpr const char* pio_program = MIKORDA_PIO_BIN;
constexpr auto start_timeout = 10s;
constexpr auto exit_timeout = 3s;

struct program_case {
    const char* name;
    const char* path;
};
const program_case both_programs[] = {{"lpt", lpt_program}, {"pio", pio_program}};

std::string program_name_of(const std::string& path) {
    return fs::path(path).filename().string();
}

void write_config(const fs::path& dir, const std::string& user_dir) {
    config_info_type config;
    config.load_defaults();
    config.set_user_dir(user_dir);
    const auto image = config_record::encode(config);
    fs::create_directories(dir);
    std::ofstream(dir / config_file::file_name, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()),
               static_cast<std::streamsize>(image.size()));
}

std::string text_of(const fs::path& file) {
    const bytes b = read_file(file);
    return {b.begin(), b.end()};
}

// A scratch root with home/ (drive C:) and the servers started in it.
class startup_e2e : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(root_.ok());
        home_ = root_.path() / "home";
        fs::create_directories(home_);
    }

    const fs::path& root() const { return root_.path(); }
    const fs::path& home() const { return home_; }

    // Starts program with exactly these arguments.
    server_process& start(const std::string& program, std::vector<std::string> args,
                          fs::path cwd = {}, std::vector<std::string> env = {}) {
        spawn_options o{program, std::move(args), home_, std::move(cwd),
                        root() / ("server" + std::to_string(servers_.size()) + ".err")};
        o.env = std::move(env);
        servers_.push_back(std::make_unique<server_process>(std::move(o)));
        return *servers_.back();
    }

    // The Dragon's endpoint from the server's "listening on" notice.
    static std::string tcp_endpoint(server_process& s) { return tcp_endpoint_of(s, start_timeout); }

    static void stop(server_process& s) { stop_cleanly(s, exit_timeout); }

  private:
    temp_dir root_;
    fs::path home_;
    std::vector<std::unique_ptr<server_process>> servers_;
};

// ---------------------------------------------------------------------------
// Started from a directory outside every mapped drive: the configuration
// file, a relative MIKORDA, --trace and a socket path all mean that
// directory, though the program then moves to C:.

struct start_dir_case {
    const char* name;
    const char* mikorda;    // empty: unset
    const char* config_sub; // where under the start directory the file lies
};

TEST_F(startup_e2e, relative_paths_mean_the_directory_the_program_was_started_in) {
    const start_dir_case cases[] = {{"no MIKORDA", "", "."}, {"relative MIKORDA", "cfg", "cfg"}};
    int run = 0;
    for (const auto& program : both_programs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(program.name) + ", " + c.name);
            const fs::path outside = root() / ("outside" + std::to_string(++run));
            const std::string user_dir = std::string("C:\\FROM_") + program.name + "_" +
                                         (c.mikorda[0] != '\0' ? "ENV" : "CWD") + "\\";
            write_config(outside / c.config_sub, user_dir);
            std::vector<std::string> env;
            if (c.mikorda[0] != '\0') env.push_back(std::string("MIKORDA=") + c.mikorda);
            server_process& s = start(
                program.path,
                {"--ui=headless", "--no-banner", "--trace=t.log", "--link=unix-listen:rel.sock"},
                outside, env);
            ASSERT_TRUE(s.started()) << s.spawn_error();
            dragon d("unix:" + (outside / "rel.sock").string());
            ASSERT_TRUE(d.ok()) << d.error << "; stderr: " << s.stderr_text();
            const bytes data(256, 0x5C);
            const auto w = d.client->write_sector(0, 1, data);
            ASSERT_TRUE(w.ok()) << w.error;
            EXPECT_EQ(w.value, reply_status::done);
            const fs::path image = home() / user_dir.substr(3, user_dir.size() - 4) / "HDISK0.BIN";
            EXPECT_EQ(read_file(image).size(), 512u)
                << "the configuration's user_dir was not used: " << image;
            stop(s);
            EXPECT_NE(text_of(outside / "t.log").find("write sector"), std::string::npos)
                << "no trace beside the server";
            EXPECT_FALSE(fs::exists(home() / "t.log"));
            EXPECT_FALSE(fs::exists(home() / "rel.sock"));
        }
    }
}

// ---------------------------------------------------------------------------
// A configuration file that is a FIFO holds nothing up: it counts as not
// found, and the server serves and stops as usual.

TEST_F(startup_e2e, a_fifo_as_the_configuration_file_is_not_found_and_holds_nothing_up) {
    ASSERT_EQ(::mkfifo((home() / config_file::file_name).c_str(), 0644), 0);
    for (const auto& program : both_programs) {
        SCOPED_TRACE(program.name);
        server_process& s =
            start(program.path, {"--ui=headless", "--link=tcp-listen:127.0.0.1:0"}, home());
        ASSERT_TRUE(s.started()) << s.spawn_error();
        const std::string endpoint = tcp_endpoint(s);
        ASSERT_FALSE(endpoint.empty());
        dragon d(endpoint);
        ASSERT_TRUE(d.ok()) << d.error;
        ASSERT_TRUE(d.client->read_clock().ok());
        EXPECT_TRUE(s.wait_for_stderr("mikorda3.cfg not found", start_timeout).has_value())
            << s.stderr_text();
        stop(s);
    }
}

// ---------------------------------------------------------------------------
// Headless, nobody can press the banner's key: the first request is served
// at once, and the missing-file notice goes to stderr.

TEST_F(startup_e2e, headless_skips_the_banners_waits_and_tells_the_notice_on_stderr) {
    for (const auto& program : both_programs) {
        SCOPED_TRACE(program.name);
        server_process& s = start(program.path, {"--ui=headless", "--link=tcp-listen:127.0.0.1:0"});
        ASSERT_TRUE(s.started()) << s.spawn_error();
        const std::string endpoint = tcp_endpoint(s);
        ASSERT_FALSE(endpoint.empty());
        dragon d(endpoint);
        ASSERT_TRUE(d.ok()) << d.error;
        d.client->set_reply_timeout(5s); // far less than the banner's 30 s
        const auto clock = d.client->read_clock();
        ASSERT_TRUE(clock.ok()) << clock.error;
        const auto notice = s.wait_for_stderr(": mikorda3.cfg not found", start_timeout);
        ASSERT_TRUE(notice.has_value()) << s.stderr_text();
        // Looked for where it was started, then in the default user directory.
        EXPECT_EQ(*notice, " (" + (home() / "mikorda3.cfg").string() + " or " +
                               (home() / "mi_korda" / "mikorda3.cfg").string() +
                               "): loading defaults");
        stop(s);
    }
}

// ---------------------------------------------------------------------------
// A user directory or disk image that cannot be used is told on stderr (and
// the screen) by name and reason; the server still serves.

struct unusable_case {
    const char* name;
    void (*prepare)(const fs::path& home);
    std::vector<std::string> told; // "{HOME}" stands for the home directory
    bool needs_unprivileged;
};

const unusable_case unusable_cases[] = {
    {"user directory is a file",
     [](const fs::path& h) { std::ofstream(h / "mi_korda") << "x"; },
     {"the user directory c:\\mi_korda\\ ({HOME}/mi_korda) cannot be created: ",
      "disk image {HOME}/mi_korda/HDISK0.BIN cannot be opened: Not a directory"},
     false},
    {"disk image is a directory",
     [](const fs::path& h) { fs::create_directories(h / "mi_korda" / "HDISK0.BIN"); },
     {"disk image {HOME}/mi_korda/HDISK0.BIN cannot be opened: Is a directory"},
     false},
    {"user directory not writable",
     [](const fs::path& h) {
         fs::create_directories(h / "mi_korda");
         ::chmod((h / "mi_korda").c_str(), 0555);
     },
     {"the user directory c:\\mi_korda\\ ({HOME}/mi_korda) cannot be written: Permission denied",
      "disk image {HOME}/mi_korda/HDISK0.BIN cannot be opened: Permission denied"},
     true},
};

TEST_F(startup_e2e, an_unusable_user_directory_or_disk_image_is_told_and_the_server_serves) {
    for (const auto& program : both_programs) {
        for (const auto& c : unusable_cases) {
            SCOPED_TRACE(std::string(program.name) + ", " + c.name);
            if (c.needs_unprivileged && ::geteuid() == 0) continue; // root may write anyway
            std::error_code ec;
            fs::permissions(home() / "mi_korda", fs::perms::owner_all, fs::perm_options::add, ec);
            fs::remove_all(home() / "mi_korda", ec);
            c.prepare(home());
            server_process& s = start(
                program.path, {"--ui=headless", "--no-banner", "--link=tcp-listen:127.0.0.1:0"});
            ASSERT_TRUE(s.started()) << s.spawn_error();
            const std::string endpoint = tcp_endpoint(s);
            ASSERT_FALSE(endpoint.empty());
            dragon d(endpoint);
            ASSERT_TRUE(d.ok()) << d.error;
            ASSERT_TRUE(d.client->read_clock().ok()) << "the server stopped serving";
            const auto r = d.client->read_sector(0, 0, 256);
            ASSERT_TRUE(r.ok()) << r.error;
            EXPECT_EQ(r.value.status, reply_status::read_failed);
            const std::string name = program_name_of(program.path) + ": ";
            for (std::string line : c.told) {
                const auto at = line.find("{HOME}");
                if (at != std::string::npos) line.replace(at, 6, home().string());
                if (const auto again = line.find("{HOME}"); again != std::string::npos)
                    line.replace(again, 6, home().string());
                EXPECT_TRUE(s.wait_for_stderr(name + line, start_timeout).has_value())
                    << "not told: " << line << "\nstderr: " << s.stderr_text();
            }
            stop(s);
        }
    }
}

// ---------------------------------------------------------------------------
// Every mistake on the command line is one line and status 2, found before
// anything is opened: no link notice, no trace file.

struct mistake_case {
    const char* name;
    std::vector<std::string> args; // "{ROOT}" stands for the scratch root
    const char* says;
};

const mistake_case mistakes[] = {
    {"terminal without a terminal",
     {"--ui=terminal", "--trace={ROOT}/t1.log", "--link=tcp-listen:127.0.0.1:0"},
     ": --ui=terminal: the terminal display needs a terminal"},
    {"trace in a missing directory",
     {"--ui=headless", "--trace={ROOT}/no/such/t.log", "--link=tcp-listen:127.0.0.1:0"},
     "/no/such/t.log: cannot create the file: No such file or directory"},
    {"empty link", {"--link=", "--ui=headless"}, ": --link= needs a value"},
    {"drive given twice",
     {"--ui=headless", "--drive", "C:{ROOT}", "--drive", "c:/tmp"},
     "is already mapped to "},
    {"pty with more after it", {"--ui=headless", "--link=pty:extra"}, "pty takes nothing after it"},
    {"bad listening port", {"--ui=headless", "--link=tcp-listen:x"}, "(0 picks a free port)"},
};

TEST_F(startup_e2e, command_line_mistakes_are_one_line_before_anything_is_opened) {
    for (const auto& program : both_programs) {
        for (const auto& c : mistakes) {
            SCOPED_TRACE(std::string(program.name) + ", " + c.name);
            std::vector<std::string> args;
            for (std::string a : c.args) {
                if (const auto at = a.find("{ROOT}"); at != std::string::npos)
                    a.replace(at, 6, root().string());
                args.push_back(a);
            }
            server_process& s = start(program.path, args);
            ASSERT_TRUE(s.started()) << s.spawn_error();
            const auto e = s.wait_exit(start_timeout);
            ASSERT_TRUE(e.has_value()) << "still running";
            EXPECT_TRUE(e->exited_with(2)) << e->text();
            const std::string err = s.stderr_text();
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_TRUE(err.starts_with(program_name_of(program.path) + ": ")) << err;
            EXPECT_NE(err.find(c.says), std::string::npos) << err;
            EXPECT_FALSE(fs::exists(root() / "t1.log")) << "the trace was opened first";
        }
    }
}

// ---------------------------------------------------------------------------
// The README's `mikorda-lpt --link=... &` from an interactive shell: a
// background job on the terminal runs without a display instead of being
// stopped by the shell, says so, and serves the Dragon.

TEST_F(startup_e2e, a_background_job_runs_headless_and_serves_the_dragon) {
    if (!test::tmux_session::available()) GTEST_SKIP() << "tmux is not installed";
    const std::string socket = "mk-bg-" + std::to_string(::getpid());
    test::tmux_session session(socket, root());
    ASSERT_TRUE(session.start("env -i PATH=/usr/bin:/bin HOME=" + home().string() +
                                  " TERM=tmux-256color bash --norc --noprofile -i",
                              100, 30, "tmux-256color"));
    const std::string command =
        "cd " + home().string() + " && " + lpt_program + " --link=tcp-listen:127.0.0.1:0 &";
    ASSERT_TRUE(session.send_keys(test::tmux_session::quote(command) + " Enter"));
    std::string pane;
    std::optional<std::uint16_t> port;
    const bool listening = test::tmux_session::wait_until(
        [&] {
            pane = session.capture();
            const auto at = pane.find("listening on ");
            if (at == std::string::npos) return false;
            port = port_of(pane.substr(at + 13, pane.find('\n', at) - at - 13));
            return port.has_value();
        },
        start_timeout);
    ASSERT_TRUE(listening) << pane;
    dragon d("tcp:127.0.0.1:" + std::to_string(*port));
    ASSERT_TRUE(d.ok()) << d.error;
    const auto clock = d.client->read_clock();
    EXPECT_TRUE(clock.ok()) << clock.error << "\n" << session.capture();
    EXPECT_TRUE(test::tmux_session::wait_until([&] {
        return session.capture().find("started in the background") != std::string::npos;
    })) << session.capture();
    ASSERT_TRUE(session.send_keys(test::tmux_session::quote("kill %1") + " Enter"));
}

} // namespace
} // namespace mk::e2e
