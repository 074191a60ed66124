// The protocol as data: the request table's layouts, the parameters built
// from them, the Markdown table printed from them, and the protocol target
// standing on its own.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/packet_view.hpp"
#include "core/protocol_bytes.hpp"
#include "core/request_encoder.hpp"
#include "core/request_layouts.hpp"
#include "protocol_table/protocol_table.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

// The fewest parameter bytes of each code, as the services read them: the
// layouts must give exactly these (a field's offset or width changed by
// mistake shows here).
TEST(request_layouts, min_params_are_the_fields_the_services_read) {
    // One run of codes, both ends included, whose requests share the same fewest parameter bytes.
    struct row {
        int from, to;
        int min_params;
    };
    // Each minimum is the summed width of the number fields; a text adds nothing, as it may be
    // empty. Draw circle (6) has 2 + 2 + 2 + 1 = 7, write sector (24) has 1 + 4 = 5, open (9)
    // counts its mode byte but not its name, so 1. The rows must stay in ascending order without
    // gaps.
    const row rows[] = {
        {0, 0, 1},   {1, 1, 4},   {2, 2, 1},   {3, 3, 5},   {4, 4, 1},   {5, 5, 9},   {6, 6, 7},
        {7, 7, 4},   {8, 9, 1},   {10, 10, 0}, {11, 11, 1}, {12, 13, 0}, {14, 15, 3}, {16, 16, 5},
        {17, 18, 3}, {19, 20, 1}, {21, 21, 0}, {22, 22, 1}, {23, 24, 5}, {25, 25, 1}, {26, 26, 5},
        {27, 27, 0}, {28, 28, 3}, {29, 29, 2}, {30, 30, 1}, {31, 31, 1}, {32, 32, 5}, {33, 255, 0},
    };
    // The first code no row has covered yet. A gap or an overlap between rows stops the test here,
    // before codes are compared with the wrong row.
    int next = 0;
    for (const row& r : rows) {
        ASSERT_EQ(r.from, next);
        // The counter is an int because the last row ends at 255: a std::uint8_t would wrap to 0
        // there and the loop would not end.
        for (int c = r.from; c <= r.to; ++c)
            EXPECT_EQ(request_info_of(static_cast<std::uint8_t>(c)).min_params, r.min_params) << c;
        next = r.to + 1;
    }
    // 256 means the rows reached the last value a one-byte code can have.
    EXPECT_EQ(next, 256);
}

TEST(request_layouts, field_names_are_snake_case_and_unique_per_request) {
    const std::regex snake("[a-z][a-z0-9_]*");
    for (int c = 0; c < 256; ++c) {
        std::set<std::string> seen;
        for (const request_field& f : request_info_of(static_cast<std::uint8_t>(c)).fields) {
            EXPECT_TRUE(std::regex_match(f.name, snake)) << c << ": " << f.name;
            // insert() reports false in second when the name is already in the set, so a repeated
            // name fails here.
            EXPECT_TRUE(seen.insert(f.name).second) << c << ": " << f.name << " twice";
            // Addresses are compared, not contents: the lookup must give the table's own entry,
            // which f refers to, and not a copy or a like-named field of another request.
            EXPECT_EQ(find_field(static_cast<std::uint8_t>(c), f.name), &f) << c << " " << f.name;
        }
    }
    EXPECT_EQ(find_field(request_code::read_sector, "lsn")->offset, 1);
    // Names match by exact case, and a name the request does not have gives a null pointer.
    EXPECT_EQ(find_field(request_code::read_sector, "LSN"), nullptr);
    EXPECT_EQ(find_field(request_code::read_clock, "year"), nullptr);
}

// Every number field of every layout, set to a value that fills its width,
// reads back through the packet view as that value; its bytes are
// big-endian at its offset.
TEST(request_layouts, parameters_built_from_a_layout_read_back_by_it) {
    for (int c = 0; c < 256; ++c) {
        const auto& info = request_info_of(static_cast<std::uint8_t>(c));
        request_params params;
        // Holds the number fields only, in layout order; texts are skipped here and again when
        // reading back, so the two loops stay in step.
        std::vector<std::uint32_t> values;
        for (const request_field& f : info.fields) {
            if (f.is_text()) {
                ASSERT_TRUE(params.set_text(f, "AB"));
                continue;
            }
            // Keeps the top width bytes of the pattern: width 4 gives 0x81828384, width 2 gives
            // 0x8182, width 1 gives 0x81. The bytes all differ, so a swapped order shows, and the
            // top bit is set, so a sign-extended value would not compare equal. A width must be 1
            // to 4, since 0 would shift by the full 32 bits.
            const std::uint32_t v = 0x81828384u >> (8 * (4 - f.width()));
            params.set(f, v);
            values.push_back(v);
        }
        const packet_view view(params.bytes());
        std::size_t i = 0;
        for (const request_field& f : info.fields) {
            if (f.is_text()) {
                const auto t = view.text(f);
                EXPECT_EQ(std::string(t.begin(), t.end()), "AB") << c << " " << f.name;
                continue;
            }
            EXPECT_EQ(view.number(f), values[i++]) << c << " " << f.name;
            // Whatever the width, the shift leaves 0x81 as the highest byte, so it must be the one
            // at the field's offset.
            EXPECT_EQ(params.bytes()[f.offset], 0x81)
                << c << " " << f.name << ": most significant first";
        }
    }
    // Sector 256 has its only set byte third of four, so 0, 0, 1, 0 follows the drive; least
    // significant first would give 0, 1, 0, 0.
    request_params sector;
    sector.set(layout::read_sector::drive, 2);
    sector.set(layout::read_sector::lsn, 0x00000100);
    EXPECT_EQ(std::vector<std::uint8_t>(sector.bytes().begin(), sector.bytes().end()),
              (std::vector<std::uint8_t>{2, 0, 0, 1, 0}));
}

TEST(request_layouts, texts_end_with_their_terminator_and_must_fit) {
    request_params open;
    open.set(layout::open_file::acc_mode, access_mode::directory);
    ASSERT_TRUE(open.set_text(layout::open_file::name, "C:\\"));
    // The mode fills byte 0, the text starts at its field's offset 1, and a carriage return closes
    // it. The command line below ends with a zero byte instead: the field decides the terminator.
    EXPECT_EQ(std::vector<std::uint8_t>(open.bytes().begin(), open.bytes().end()),
              (std::vector<std::uint8_t>{0x81, 'C', ':', '\\', 0x0D}));
    request_params line;
    ASSERT_TRUE(line.set_text(layout::run_command::command_string, "ls"));
    EXPECT_EQ(std::vector<std::uint8_t>(line.bytes().begin(), line.bytes().end()),
              (std::vector<std::uint8_t>{'l', 's', 0}));
    // Passing false leaves the terminator out, so only the one character is counted.
    request_params bare;
    ASSERT_TRUE(bare.set_text(layout::change_dir::name, "X", false));
    EXPECT_EQ(bare.size(), 1u);

    // Of the 255 parameter bytes, one comes before the name and one is its terminator, which
    // leaves 253.
    EXPECT_EQ(request_params::text_room(layout::create_file::name), 253u);
    request_params full;
    EXPECT_TRUE(full.set_text(layout::create_file::name, std::string(253, 'n')));
    EXPECT_EQ(full.size(), 255u);
    // One character too many is refused whole: the size stays 0, with no shortened text left
    // behind.
    request_params too_long;
    EXPECT_FALSE(too_long.set_text(layout::create_file::name, std::string(254, 'n')));
    EXPECT_EQ(too_long.size(), 0u);
}

TEST(protocol_table, one_markdown_line_per_row_with_its_fields) {
    const std::string table = protocol_table_markdown();
    for (const char* line : {
             "| Code | Request | Service | Parameters (offset:width) | Data after the packet |\n",
             "| 0 | set graphics mode | video control | `mode_id` 0:1 signed |  |\n",
             "| 6 | draw circle | video control | `radius` 0:2, `x` 2:2, `y` 4:2, `colour` 6:1 "
             "|  |\n",
             "| 9 | open | file service | `acc_mode` 0:1, `name` from 1 to CR |  |\n",
             "| 17 | write block | file service | `fcb` 0:1 signed, `block_size` 1:2 | "
             "block_size bytes |\n",
             "| 21 | run command line | system services | `command_string` from 0 to a zero "
             "byte |  |\n",
             "| 24 | write sector | virtual hard disks | `drive` 0:1, `lsn` 1:4 | sector_size "
             "bytes |\n",
             "| 34-47 | no service | none |  |  |\n",
             "| 53-255 | no action | video control |  |  |\n",
         })
        EXPECT_NE(table.find(line), std::string::npos) << "no " << line << "in\n" << table;
    // Two lines belong to the table's heading; every other one must be a request row. A range such
    // as 34-47 is one row and so one line.
    std::size_t lines = 0;
    for (char ch : table)
        lines += ch == '\n';
    EXPECT_EQ(lines, 2 + request_rows().size());
}

// The protocol target needs nothing of src/ but its own headers, so that
// dragon-sim can share it without taking in the server.
TEST(protocol_target, its_headers_include_only_the_standard_library_and_one_another) {
    // Both the files to read and the includes they may have: a header added here has its own
    // includes checked too.
    const std::set<std::string> own = {"core/protocol_bytes.hpp", "core/request_codes.hpp",
                                       "core/request_layouts.hpp", "core/reply_status.hpp",
                                       "core/request_encoder.hpp"};
    const std::regex quoted_include("#include \"([^\"]+)\"");
    for (const std::string& header : own) {
        std::ifstream in(fs::path(MIKORDA_SOURCE_DIR) / "src" / header);
        // An unopened file would yield no lines and pass the loop below unnoticed.
        ASSERT_TRUE(in) << header;
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (std::regex_search(line, m, quoted_include)) {
                EXPECT_TRUE(own.count(m[1].str())) << header << " includes " << m[1].str();
            }
        }
    }
}

// dragon-sim shares the protocol target and nothing else of the server.
TEST(protocol_target, dragon_sim_takes_only_the_protocol_from_the_server) {
    const std::set<std::string> protocol = {"core/protocol_bytes.hpp", "core/request_codes.hpp",
                                            "core/request_layouts.hpp", "core/reply_status.hpp",
                                            "core/request_encoder.hpp"};
    const std::regex quoted_include("#include \"([^\"]+)\"");
    int files = 0;
    for (const auto& entry :
         fs::directory_iterator(fs::path(MIKORDA_SOURCE_DIR) / "tools" / "dragon_sim")) {
        ++files;
        std::ifstream in(entry.path());
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, quoted_include)) continue;
            const std::string header = m[1].str();
            // The tool's own headers are known by their directory prefix; any other quoted include
            // must be in the set above.
            EXPECT_TRUE(header.starts_with("dragon_sim/") || protocol.count(header))
                << entry.path().filename().string() << " includes " << header;
        }
    }
    // With few or no files read, the loop above would pass having checked little.
    EXPECT_GT(files, 10);
}

TEST(protocol_bytes, the_escape_and_reply_header) {
    EXPECT_EQ(protocol::escape, (std::array<std::uint8_t, 3>{0xAA, 0xFF, 0xFF}));
    // Tied to each other as well as to the literal bytes, so neither constant can change alone.
    EXPECT_EQ(protocol::reply_header, protocol::escape);
    EXPECT_EQ(protocol::packet_header_size, 5u);
    EXPECT_EQ(protocol::max_params, 255u);
}

} // namespace
} // namespace mk
