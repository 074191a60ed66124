// The settings record: its 633-byte file image, the defaults, where the file
// is read and saved, the mending of out-of-range values, and the start-up
// screen around the read: banner, notice and " Ready." line on the console.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_record.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/scripted_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/window_kit.hpp"
#include "screen_rows.hpp"
#include "temp_dir.hpp"
#include "ui/startup_screen.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

bytes pattern_image() {
    bytes image(config_record::size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return image;
}

TEST(config_record, decode_then_encode_is_byte_identical) {
    const bytes image = pattern_image();
    const config_info_type c = config_record::decode(image);
    const auto again = config_record::encode(c);
    EXPECT_EQ(bytes(again.begin(), again.end()), image);
}

TEST(config_record, fields_sit_at_their_offsets_little_endian) {
    config_info_type c;
    c.load_defaults();
    c.emulation = 2;
    c.reserved_1 = 0x04030201;
    c.keymap.keys[1][2][3] = 0x99; // 66 + (1*25 + 2)*4 + 3 = 177
    c.screen_saver = 1;
    const auto image = config_record::encode(c);
    struct row {
        std::size_t offset;
        std::uint8_t value;
    };
    const row rows[] = {
        {0, 2},     {1, 0},      {2, 0x01},  {5, 0x04},  {60, 0x10},  {61, 0x03},
        {62, 1},    {63, 0},     {64, 0x00}, {65, 0x01}, {177, 0x99}, {366, 'c'},
        {367, ':'}, {377, '\\'}, {378, 0},   {566, 15},  {567, 0},    {568, 0},
        {570, 1},   {571, 7},    {572, 1},   {632, 0},
    };
    for (const row& r : rows)
        EXPECT_EQ(image[r.offset], r.value) << "offset " << r.offset;
    config_info_type negative;
    negative.base_addr = -2;
    EXPECT_EQ(config_record::encode(negative)[60], 0xFE);
    EXPECT_EQ(config_record::encode(negative)[61], 0xFF);
}

TEST(config_record, short_input_fills_the_start_and_leaves_the_rest_zero) {
    bytes image = pattern_image();
    image.resize(65); // ends inside sector_size
    const config_info_type c = config_record::decode(image);
    EXPECT_EQ(c.emulation, static_cast<std::int16_t>(image[0] | (image[1] << 8)));
    EXPECT_EQ(c.hard_drives, static_cast<std::int16_t>(image[62] | (image[63] << 8)));
    EXPECT_EQ(c.sector_size, image[64]);
    EXPECT_EQ(c.user_dir_text(), "");
    EXPECT_EQ(c.fore_colour, 0);
    EXPECT_EQ(c.irq, 0);
    // A longer input: only the first 633 bytes count.
    bytes longer = pattern_image();
    longer.resize(700, 0xEE);
    const auto again = config_record::encode(config_record::decode(longer));
    EXPECT_EQ(bytes(again.begin(), again.end()), pattern_image());
}

TEST(config_info, defaults_and_user_dir_keep_what_they_do_not_own) {
    config_info_type c;
    c.keymap.keys[0][0][0] = 0x1B;
    c.reserved_4[59] = 0x42;
    c.set_user_dir(std::string(180, 'x'));
    c.load_defaults();
    EXPECT_EQ(c.user_dir_text(), "c:\\mi_korda\\");
    EXPECT_EQ(c.user_dir[20], 'x'); // behind the terminator: kept
    EXPECT_EQ(c.keymap.keys[0][0][0], 0x1B);
    EXPECT_EQ(c.reserved_4[59], 0x42);
    EXPECT_EQ(c.base_addr, 0x310);
    EXPECT_EQ(c.hard_drives, 1);
    EXPECT_EQ(c.sector_size, 256);
    EXPECT_EQ(c.fore_colour, 15);
    EXPECT_EQ(c.back_colour, 0);
    EXPECT_EQ(c.irq, 7);
    EXPECT_EQ(c.dma, 1);
    EXPECT_EQ(c.emulation, 0);
    EXPECT_EQ(c.screen_saver, 0);
    c.set_user_dir(std::string(300, 'y'));
    EXPECT_EQ(c.user_dir_text(), std::string(199, 'y'));
}

// A scratch directory as drive C: and the current directory.
class config_dir_test : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_cwd_ = fs::current_path();
        base_ = scratch_.path();
        fs::create_directories(base_ / "cfg");
        drives_.map('C', base_.string());
        fs::current_path(base_);
        drives_.start_at_working_directory();
    }
    void TearDown() override { fs::current_path(saved_cwd_); }
    config_file file_for(std::optional<std::string> mikorda) {
        return config_file(config_, drives_, files_, std::move(mikorda));
    }
    static void write(const fs::path& p, const bytes& b) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    }
    static bytes read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(in), {});
    }

    fs::path saved_cwd_;
    test::temp_dir scratch_{"mk_config"};
    fs::path base_;
    drive_table drives_{"/nonexistent-home"};
    host_files files_;
    config_info_type config_{};
};

using config_file_test = config_dir_test;

class startup_screen_test : public config_dir_test {
  protected:
    // One start-up; true if the file was found.
    bool start(std::optional<std::string> mikorda, bool banner) {
        config_file f = file_for(std::move(mikorda));
        startup_screen s(config_, f, files_, con_, keys_, kit_, banner,
                         "tcp-listen:127.0.0.1:6809");
        s.get_config_data();
        return s.loaded_from_file();
    }

    text_screen screen_;
    console con_{screen_};
    manual_clock clock_;
    input_queue input_;
    // The start-up waits: resting moves the clock, and each screen a wait
    // showed is noted, so a test sees what each wait showed and how long.
    test::scripted_pump pump_{{.clock = &clock_, .screen = &screen_}};
    key_input keys_{pump_, input_, clock_};
    window_kit kit_{con_, keys_};
};

TEST_F(config_file_test, where_the_file_is_read_from) {
    struct row {
        std::optional<std::string> mikorda;
        std::vector<std::string> expected;
    };
    const std::string b = base_.string();
    const row rows[] = {
        // The current directory, then the default user directory.
        {std::nullopt, {b + "/mikorda3.cfg", b + "/mi_korda/mikorda3.cfg"}},
        {"C:\\CFG", {b + "/cfg/mikorda3.cfg"}},   // backslash added
        {"C:\\CFG\\", {b + "/cfg/mikorda3.cfg"}}, // added regardless: "\\" in a row
        {"c:\\", {b + "/mikorda3.cfg"}},
        {b + "/cfg", {b + "/cfg/mikorda3.cfg"}}, // a host directory
        {"cfg", {b + "/cfg/mikorda3.cfg"}},
        {"Q:\\CFG", {}}, // no such drive
    };
    for (const row& r : rows)
        EXPECT_EQ(file_for(r.mikorda).config_read_paths(), r.expected)
            << r.mikorda.value_or("unset");
}

// The program moves to drive C: before it reads the file: the file without
// MIKORDA, and a relative MIKORDA, are looked for where it was started.
TEST_F(config_file_test, without_a_drive_the_start_directory_is_the_current_one) {
    struct row {
        std::optional<std::string> mikorda;
        std::vector<std::string> expected;
    };
    const std::string b = base_.string();
    const std::string start = b + "/started";
    const row rows[] = {
        {std::nullopt, {start + "/mikorda3.cfg", b + "/mi_korda/mikorda3.cfg"}},
        {"cfg", {start + "/cfg/mikorda3.cfg"}},
        {b + "/cfg", {b + "/cfg/mikorda3.cfg"}},
        {"C:\\CFG", {b + "/cfg/mikorda3.cfg"}}, // a DOS name goes through the drives
    };
    for (const row& r : rows) {
        const config_file f(config_, drives_, files_, r.mikorda, start);
        EXPECT_EQ(f.config_read_paths(), r.expected) << r.mikorda.value_or("unset");
    }
    // Started in the default user directory itself: it is looked at once.
    const config_file in_user_dir(config_, drives_, files_, std::nullopt, b + "/mi_korda");
    EXPECT_EQ(in_user_dir.config_read_paths(),
              std::vector<std::string>{b + "/mi_korda/mikorda3.cfg"});
}

// Without MIKORDA, Save Config with the default user directory and the next
// start agree: the file saved is the file read from any other start
// directory, and the notice names it. A file in the start directory comes
// first; a MIKORDA that is set is the only place looked.
TEST_F(config_file_test, without_mikorda_the_saved_file_is_found_from_anywhere) {
    const std::string b = base_.string();
    const std::string saved = b + "/mi_korda/mikorda3.cfg";
    const auto start_in = [&](const std::string& dir) {
        return config_file(config_, drives_, files_, std::nullopt, dir);
    };

    config_.load_defaults();
    config_file first = start_in(b + "/one");
    EXPECT_FALSE(first.read_config_data());
    EXPECT_EQ(first.config_read_from(), "");
    EXPECT_EQ(first.read_notice(), "mikorda3.cfg not found (" + b + "/one/mikorda3.cfg or " +
                                       saved + "): loading defaults");
    config_.hard_drives = 3;
    config_.emulation = 2;
    ASSERT_EQ(first.save_config_data(), 1);
    EXPECT_EQ(first.config_save_path(), saved);

    config_ = config_info_type{};
    config_file next = start_in(b + "/two");
    ASSERT_TRUE(next.read_config_data());
    EXPECT_EQ(next.config_read_from(), saved);
    EXPECT_EQ(next.read_notice(), "settings read from " + saved);
    EXPECT_EQ(config_.hard_drives, 3);
    EXPECT_EQ(config_.emulation, 2);

    // A file in the start directory is the one read.
    fs::create_directories(base_ / "three");
    config_info_type local;
    local.load_defaults();
    local.hard_drives = 5;
    const auto image = config_record::encode(local);
    write(base_ / "three" / "mikorda3.cfg", bytes(image.begin(), image.end()));
    config_file here = start_in(b + "/three");
    ASSERT_TRUE(here.read_config_data());
    EXPECT_EQ(here.config_read_from(), b + "/three/mikorda3.cfg");
    EXPECT_EQ(config_.hard_drives, 5);

    // With MIKORDA set, the default user directory is not looked at.
    config_file elsewhere(config_, drives_, files_, "C:\\CFG", b + "/two");
    EXPECT_FALSE(elsewhere.read_config_data());
    EXPECT_EQ(elsewhere.read_notice(),
              "mikorda3.cfg not found (" + b + "/cfg/mikorda3.cfg): loading defaults");

    // Something that is not a regular file in the start directory does not
    // hide the saved one.
    fs::create_directories(base_ / "four" / "mikorda3.cfg");
    config_file past_a_directory = start_in(b + "/four");
    ASSERT_TRUE(past_a_directory.read_config_data());
    EXPECT_EQ(past_a_directory.config_read_from(), saved);
}

// Anything but a regular file by that name reads as no file, at once: a
// FIFO nobody writes to would otherwise hold the start-up (and the signals).
TEST_F(config_file_test, a_fifo_by_the_name_is_not_found_and_does_not_block) {
    const fs::path fifo = base_ / "mikorda3.cfg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::atomic<bool> done{false};
    bool found = true;
    std::thread reader([&] {
        found = file_for(std::nullopt).read_config_data();
        done = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const bool blocked = !done;
    if (blocked) {
        // Release the blocked read, so the test ends either way.
        const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (w >= 0) ::close(w);
    }
    reader.join();
    EXPECT_FALSE(blocked) << "reading the FIFO blocked";
    EXPECT_FALSE(found);
}

TEST_F(startup_screen_test, no_file_loads_defaults_and_creates_user_dir) {
    config_.keymap.keys[2][24][3] = 5;
    EXPECT_FALSE(start("C:\\CFG", false));
    EXPECT_EQ(config_.user_dir_text(), "c:\\mi_korda\\");
    EXPECT_EQ(config_.sector_size, 256);
    EXPECT_EQ(config_.keymap.keys[2][24][3], 5);
    EXPECT_TRUE(fs::is_directory(base_ / "mi_korda"));
    EXPECT_EQ(pump_.rested_ms, 0u); // --no-banner: no waits
}

TEST_F(config_file_test, save_then_load_gives_the_identical_record) {
    config_ = config_record::decode(pattern_image());
    config_.set_user_dir("C:\\Saved\\"); // bytes behind the NUL stay the pattern's
    config_.hard_drives = 4;
    config_.sector_size = 512;
    config_.emulation = 1;
    config_.fore_colour = 14;
    config_.back_colour = 1;
    const auto written = config_record::encode(config_);
    EXPECT_EQ(file_for(std::nullopt).save_config_data(), 1);
    const fs::path saved = base_ / "Saved" / "mikorda3.cfg";
    EXPECT_EQ(read(saved), bytes(written.begin(), written.end()));

    config_ = config_info_type{};
    EXPECT_TRUE(file_for("c:\\saved").read_config_data());
    const auto reread = config_record::encode(config_);
    EXPECT_EQ(bytes(reread.begin(), reread.end()), bytes(written.begin(), written.end()));
    // Not found where MIKORDA is not set: the save went to user_dir. The
    // record is left as it was.
    config_.hard_drives = 7;
    EXPECT_FALSE(file_for(std::nullopt).read_config_data());
    EXPECT_EQ(config_.hard_drives, 7);
}

TEST_F(config_file_test, a_failed_save_reports_0_and_writes_nothing) {
    config_.load_defaults();
    write(base_ / "blocker", {1});
    config_.set_user_dir("C:\\blocker\\"); // a file where the directory should be
    EXPECT_EQ(file_for(std::nullopt).save_config_data(), 0);
    config_.set_user_dir("Q:\\mk\\");
    EXPECT_EQ(file_for(std::nullopt).save_config_data(), 0);
    EXPECT_EQ(config_.user_dir_text(), "Q:\\mk\\");
}

TEST_F(config_file_test, out_of_range_values_from_a_file_are_mended) {
    struct row {
        std::int16_t hard_drives, sector_size, emulation, fore, back;
        std::int16_t want_drives, want_size, want_emulation, want_fore, want_back;
    };
    const row rows[] = {
        // Colours are kept as they are: the console masks them when applied.
        {11, 513, 3, 16, -1, 10, 256, 0, 16, -1},
        {-3, 0, -1, 7, 7, 0, 256, 0, 7, 7},
        {10, 512, 2, 0, 15, 10, 512, 2, 0, 15},
        {1, 1, 0, 15, 0, 1, 1, 0, 15, 0},
        {32767, -32768, 32767, 200, 100, 10, 256, 0, 200, 100},
    };
    for (const row& r : rows) {
        config_info_type file;
        file.load_defaults();
        file.hard_drives = r.hard_drives;
        file.sector_size = r.sector_size;
        file.emulation = r.emulation;
        file.fore_colour = r.fore;
        file.back_colour = r.back;
        const auto image = config_record::encode(file);
        write(base_ / "mikorda3.cfg", bytes(image.begin(), image.end()));
        ASSERT_TRUE(file_for(std::nullopt).read_config_data()) << r.hard_drives;
        EXPECT_EQ(config_.hard_drives, r.want_drives) << r.hard_drives;
        EXPECT_EQ(config_.sector_size, r.want_size) << r.sector_size;
        EXPECT_EQ(config_.emulation, r.want_emulation) << r.emulation;
        EXPECT_EQ(config_.fore_colour, r.want_fore) << r.fore;
        EXPECT_EQ(config_.back_colour, r.want_back) << r.back;
    }
}

TEST_F(config_file_test, a_short_file_fills_the_start_and_zeros_the_rest) {
    config_info_type file;
    file.load_defaults();
    const auto image = config_record::encode(file);
    write(base_ / "mikorda3.cfg", bytes(image.begin(), image.begin() + 400));
    EXPECT_TRUE(file_for(std::nullopt).read_config_data());
    EXPECT_EQ(config_.base_addr, 0x310);
    EXPECT_EQ(config_.user_dir_text(), "c:\\mi_korda\\");
    EXPECT_EQ(config_.fore_colour, 0); // beyond the file: zero, not the default
    EXPECT_EQ(config_.irq, 0);
}

TEST_F(startup_screen_test, shipped_files_are_installed_where_missing_and_kept_where_present) {
    EXPECT_FALSE(start(std::nullopt, false));
    const fs::path saver = base_ / "mi_korda" / "s_save.txt";
    ASSERT_TRUE(fs::exists(saver));
    std::ifstream shipped(fs::path(MIKORDA_SOURCE_DIR) / "data" / "s_save.txt", std::ios::binary);
    std::ifstream installed(saver, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(installed), {}),
              std::string(std::istreambuf_iterator<char>(shipped), {}));
    std::ofstream(saver, std::ios::trunc) << "my own text";
    EXPECT_FALSE(start(std::nullopt, false));
    std::ifstream again(saver);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "my own text");
}

TEST_F(startup_screen_test, banner_and_notice_are_shown_during_their_waits_then_removed) {
    config_.fore_colour = 14;
    input_.push(pc_key::character('x'));     // typed before the banner: discarded
    EXPECT_FALSE(start(std::nullopt, true)); // no file: banner, then the notice
    // The banner explodes in 28 steps of 5 ms (a frame growing from 4 x 2
    // cells by about two columns a step), then 540 and 27 ticks of the
    // 18.2 Hz timer, each waited out in full.
    EXPECT_EQ(pump_.rested_ms, 28u * 5u + 29670u + 1483u);
    const auto& shown = pump_.shown;
    ASSERT_EQ(shown.size(), 28u + 2u);
    EXPECT_EQ(shown[0][10], std::string(37, ' ') + "\xC9\xCD\xCD\xBB");
    EXPECT_EQ(shown[0][11], std::string(37, ' ') + "\xC8\xCD\xCD\xBC");
    EXPECT_EQ(shown[27][6].substr(9, 2), " \xC9") << "the last step is one column short";

    const auto& banner = shown[28];
    EXPECT_NE(banner[6].find(" Mi-Korda V3.1 for Linux "), std::string::npos);
    EXPECT_EQ(banner[8], std::string(9, ' ') + "\xBA" + std::string(20, ' ') +
                             "Mi-Korda for Linux" + std::string(21, ' ') + "\xBA");
    EXPECT_NE(banner[9].find("Link: tcp-listen:127.0.0.1:6809"), std::string::npos);
    EXPECT_NE(banner[11].find("Release V3.1 December 1997"), std::string::npos);
    EXPECT_NE(banner[13].find("Press A Key to Continue - Alt-F10 for Menu"), std::string::npos);
    EXPECT_EQ(banner[15].substr(9, 2), "\xC8\xCD");

    const auto& notice = shown[29];
    EXPECT_NE(notice[9].find(" MiKorda "), std::string::npos);
    EXPECT_NE(notice[10].find("Mi-Korda Config File Not Found"), std::string::npos);
    EXPECT_NE(notice[11].find("Loading Defaults"), std::string::npos);
    EXPECT_TRUE(notice[6].empty()); // the banner is gone

    // Afterwards: only " Ready." on row 22, white on black, whatever the
    // configured colours; the console is left in the configured colours.
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(test::row_text(screen_, r), r == 22 ? " Ready.  tcp-listen:127.0.0.1:6809" : "")
            << "row " << r;
    EXPECT_EQ(test::attr_at(screen_, 2, 22), 0x0F);
    EXPECT_EQ(con_.attribute(), 0x0F); // defaults: white on black
    EXPECT_EQ(con_.wherey(), 23);
}

// The link's notice rides on the " Ready." line, and problems go above it, so
// the Dragon's first text still lands on row 23.
TEST_F(startup_screen_test, link_notice_and_problems_stay_off_the_dragons_rows) {
    config_file f = file_for(std::nullopt);
    startup_screen s(config_, f, files_, con_, keys_, kit_, false);
    s.set_link_description("listening on 127.0.0.1:6809 (pid 42)");
    s.get_config_data();
    s.show_problem("disk image /x/HDISK0.BIN cannot be opened: Permission denied");
    s.show_problem(std::string(100, 'p')); // cut to the row
    EXPECT_EQ(test::row_text(screen_, 22), " Ready.  listening on 127.0.0.1:6809 (pid 42)");
    EXPECT_EQ(test::row_text(screen_, 21),
              "disk image /x/HDISK0.BIN cannot be opened: Permission denied");
    EXPECT_EQ(test::row_text(screen_, 20), std::string(79, 'p'));
    EXPECT_EQ(test::row_text(screen_, 23), "");
    EXPECT_EQ(test::attr_at(screen_, 1, 21), 0x0C); // light red on black
    EXPECT_EQ(con_.wherex(), 1);
    EXPECT_EQ(con_.wherey(), 23);
    EXPECT_EQ(con_.attribute(), 0x0F);
    con_.cprintf('D');
    EXPECT_EQ(test::row_text(screen_, 23), "D");
}

TEST_F(startup_screen_test, ready_line_leaves_the_configured_colours) {
    config_info_type file;
    file.load_defaults();
    file.fore_colour = 14;
    file.back_colour = 1;
    const auto image = config_record::encode(file);
    write(base_ / "mikorda3.cfg", bytes(image.begin(), image.end()));
    EXPECT_TRUE(start(std::nullopt, true));
    EXPECT_EQ(pump_.rested_ms, 28u * 5u + 29670u); // found: no notice
    EXPECT_EQ(test::attr_at(screen_, 2, 22), 0x0F);
    EXPECT_EQ(con_.attribute(), 0x1E);
}

} // namespace
} // namespace mk
