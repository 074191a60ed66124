// The simulator's steps, carried out with the client's typed requests.
#include "dragon_sim/step_runner.hpp"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <thread>

#include "dragon_sim/byte_text.hpp"
#include "dragon_sim/demo_session.hpp"
#include "dragon_sim/drawing_session.hpp"

namespace mk::sim {
namespace {

// Used in both error and success messages. to_string promotes the 8-bit drive to int, so it prints
// as digits; streaming it directly would print a character.
std::string where(const sector_step& s) {
    return "drive " + std::to_string(s.drive) + " LSN " + std::to_string(s.lsn);
}

// The switch has no default, which lets compilers warn when a new action lacks a name. The return
// after it covers a value outside the enum.
const char* action_name(sector_action a) {
    switch (a) {
    case sector_action::read:
        return "read-sector";
    case sector_action::write:
        return "write-sector";
    case sector_action::expect:
        return "expect-sector";
    }
    return "sector";
}

// Sixteen bytes a row: the offset, the bytes in hex, and the same bytes as
// ASCII between bars, '.' for each byte that is not printable:
// "0000  68 69 00 ...  |hi.|". A short last row keeps the ASCII column
// in line.
void hex_dump(std::ostream& out, std::span<const std::uint8_t> data) {
    constexpr std::size_t per_row = 16;
    char buf[32];
    for (std::size_t row = 0; row < data.size(); row += per_row) {
        const auto bytes = data.subspan(row, std::min(per_row, data.size() - row));
        // Four hex digits are a minimum width: the second row starts "0010", and larger offsets
        // simply grow. Even a 64-bit offset needs 16 digits, two spaces and the terminator, well
        // within buf.
        std::snprintf(buf, sizeof buf, "%04zx  ", row);
        std::string hex = to_hex(bytes);
        // A full row is 16 pairs of digits and 15 spaces, 47 characters. A last row of two bytes
        // has 5 and is padded with 42 spaces.
        hex.resize(per_row * 3 - 1, ' ');
        std::string ascii;
        for (std::uint8_t b : bytes)
            ascii += b >= 0x20 && b < 0x7F ? static_cast<char>(b) : '.';
        out << buf << hex << "  |" << ascii << "|\n";
    }
}

} // namespace

step_runner::step_runner(dragon_client& client, std::ostream& out, std::uint16_t sector_size)
    : client_(client), out_(out), sector_size_(sector_size), files_(client, out) {}

// std::visit calls the operator() overload for the type held in the step. Each type in the variant
// needs an overload, so adding a step without one does not compile.
result<done> step_runner::run(const step& s) {
    return std::visit(*this, s);
}

// Runs the lines in order and stops at the first failure. The effects of earlier steps remain, as
// nothing is rolled back. The error quotes the line number and source before the step's own
// message, and an empty script succeeds.
result<done> step_runner::run_script(std::span<const script_line> lines) {
    for (const auto& line : lines) {
        auto r = run(line.action);
        if (!r.ok())
            return result<done>::failure("line " + std::to_string(line.line_no) + " (" +
                                         line.source + "): " + r.error);
    }
    return result<done>::success({});
}

result<done> step_runner::operator()(const text_step& s) {
    auto r = client_.send_text(s.bytes);
    if (!r.ok()) return result<done>::failure("text: " + r.error);
    return r;
}

result<done> step_runner::operator()(const packet_step& s) {
    auto r = client_.send_packet(s.code, s.params);
    if (!r.ok()) return result<done>::failure("packet: " + r.error);
    // read_reply decides, not the byte count. Without it the step succeeds as soon as the packet
    // is sent, and any answer is not read here.
    if (!s.read_reply) return r;
    auto reply = client_.read_reply(s.reply_bytes);
    if (!reply.ok())
        return result<done>::failure("packet " + std::to_string(s.code) + ": " + reply.error);
    out_ << to_hex(reply.value) << '\n';
    return r;
}

// Gives write and expect a buffer of exactly sector_size_ bytes, or an error. An empty file is
// accepted and becomes a sector of zeros.
result<std::vector<std::uint8_t>> step_runner::load_sector_file(const std::string& path) {
    using R = result<std::vector<std::uint8_t>>;
    std::ifstream in(path, std::ios::binary);
    if (!in) return R::failure("cannot open " + path);
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
    if (in.bad()) return R::failure("cannot read " + path);
    // Must come before the resize, which would otherwise cut a file that is too long without a
    // word. With 256-byte sectors, a file of 100 bytes gets 156 zeros and one of 257 is refused.
    if (data.size() > sector_size_)
        return R::failure(path + " holds " + std::to_string(data.size()) +
                          " bytes, more than one " + std::to_string(sector_size_) + "-byte sector");
    data.resize(sector_size_, 0);
    return R::success(std::move(data));
}

// One method for three actions: write finishes early, while expect and read share the request and
// part afterwards. Local input files are loaded before the server is contacted, so an unreadable
// file causes no request.
result<done> step_runner::operator()(const sector_step& s) {
    const std::string name = std::string(action_name(s.action)) + " " + where(s);
    auto fail = [&](const std::string& why) { return result<done>::failure(name + ": " + why); };

    if (s.action == sector_action::write) {
        auto data = load_sector_file(s.path);
        if (!data.ok()) return fail(data.error);
        auto st = client_.write_sector(s.drive, s.lsn, data.value);
        if (!st.ok()) return fail(st.error);
        // Two levels of failure: ok() covers the call itself, and the value is the status the
        // server answered. Both must be good before "written" is printed.
        if (st.value != reply_status::done)
            return fail("the server answered status " + std::to_string(st.value) +
                        " (not written)");
        out_ << where(s) << ": written\n";
        return result<done>::success({});
    }

    std::vector<std::uint8_t> expected;
    if (s.action == sector_action::expect) {
        auto data = load_sector_file(s.path);
        if (!data.ok()) return fail(data.error);
        expected = std::move(data.value);
    }
    auto got = client_.read_sector(s.drive, s.lsn, sector_size_);
    if (!got.ok()) return fail(got.error);
    if (got.value.status != reply_status::done)
        return fail("the server answered status " + std::to_string(got.value.status) +
                    " (read failed)");
    const auto& data = got.value.data;
    if (s.action == sector_action::expect) {
        // Stops at the first difference and reports its offset, counted from 0. The expected data
        // was padded by load_sector_file, so a short FILE matches only if the rest of the sector
        // is zero.
        for (std::size_t i = 0; i < data.size(); ++i)
            if (data[i] != expected[i]) {
                char buf[96];
                std::snprintf(buf, sizeof buf,
                              "differs from %s at byte %zu: got 0x%02X, expected 0x%02X",
                              s.path.c_str(), i, data[i], expected[i]);
                return fail(buf);
            }
        out_ << where(s) << ": matches " << s.path << '\n';
        return result<done>::success({});
    }
    if (s.path == "-") {
        hex_dump(out_, data);
        return result<done>::success({});
    }
    // Opened only after a successful read, because trunc empties an existing file; a failed read
    // leaves the old contents alone.
    std::ofstream file(s.path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data.data()),
               static_cast<std::streamsize>(data.size()));
    // Closing first flushes the buffer, so the one check below catches a failed open, write or
    // flush. Checked before the close, a full disk could go unnoticed.
    file.close();
    if (!file) return fail("cannot write " + s.path);
    out_ << where(s) << ": " << data.size() << " bytes written to " << s.path << '\n';
    return result<done>::success({});
}

result<done> step_runner::operator()(const clock_step&) {
    auto c = client_.read_clock();
    if (!c.ok()) return result<done>::failure("clock: " + c.error);
    out_ << c.value.text() << " (raw " << to_hex(c.value.raw()) << ")\n";
    return result<done>::success({});
}

result<done> step_runner::operator()(const keys_step& s) {
    const char* name = s.expected ? "expect-keys" : "keys";
    auto k = client_.keyboard();
    if (!k.ok()) return result<done>::failure(std::string(name) + ": " + k.error);
    const auto& keys = k.value;
    // The comparison is exact, in length and order. A match falls through to the same output as
    // the plain keys step, so expect-keys also prints what it got.
    if (s.expected && keys != *s.expected)
        return result<done>::failure(std::string(name) + ": got " +
                                     (keys.empty() ? "no keys" : to_hex(keys)) + ", expected " +
                                     (s.expected->empty() ? "no keys" : to_hex(*s.expected)));
    if (keys.empty())
        out_ << "no keys\n";
    else
        out_ << keys.size() << (keys.size() == 1 ? " key: " : " keys: ") << to_hex(keys) << "  \""
             << to_escaped(keys) << "\"\n";
    return result<done>::success({});
}

result<done> step_runner::operator()(const query_step& s) {
    auto q = client_.query(s.code);
    if (!q.ok()) return result<done>::failure("query: " + q.error);
    // Prints the answer as it came; this step does not compare it with an expected value.
    out_ << to_hex(q.value) << '\n';
    return result<done>::success({});
}

result<done> step_runner::operator()(const run_step& s) {
    auto r = client_.run_command(s.line);
    if (!r.ok()) return result<done>::failure("run: " + r.error);
    // Request 21 has no reply: say what was done, as the other steps do.
    out_ << "run: sent to the PC (its output shows on the PC's screen)\n";
    return r;
}

result<done> step_runner::operator()(const emulation_step& s) {
    // This step and the two below print nothing on success; they only put their name before an
    // error from the client.
    auto r = client_.select_emulation(s.code);
    if (!r.ok()) return result<done>::failure("emulation: " + r.error);
    return r;
}

result<done> step_runner::operator()(const colours_step& s) {
    auto r = client_.set_colours(s.foreground, s.background);
    if (!r.ok()) return result<done>::failure("colours: " + r.error);
    return r;
}

result<done> step_runner::operator()(const mode_step& s) {
    auto r = client_.set_text_mode(s.mode);
    if (!r.ok()) return result<done>::failure("mode: " + r.error);
    return r;
}

result<done> step_runner::operator()(const sleep_step& s) {
    // Blocks the calling thread, and nothing is sent or read through the client meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(s.ms));
    return result<done>::success({});
}

result<done> step_runner::operator()(const draw_step& s) {
    drawing_session drawing(client_, out_, {s.mode, s.hold_ms});
    // The session's result is returned as it is, so its errors get no "draw:" prefix here; the
    // demo step does the same.
    return drawing.run();
}

result<done> step_runner::operator()(const demo_step& s) {
    demo_session demo(client_, out_, s, sector_size_);
    return demo.run();
}

} // namespace mk::sim
