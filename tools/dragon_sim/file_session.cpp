// The simulator's file and serial steps over the file service requests.
#include "dragon_sim/file_session.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "dragon_sim/byte_text.hpp"

namespace mk::sim {
namespace {

using steady = std::chrono::steady_clock;

// The longest name an open request carries: 255 parameter bytes less the
// access mode and the CR.
constexpr std::size_t max_open_name = 253;

// "1048576 bytes in 0.12 s (8.7 MB/s)"
std::string amount_and_rate(std::uint64_t bytes, steady::duration took) {
    // The rate counts a megabyte as 1e6 bytes: 1048576 bytes in 0.12 s is 8.74 MB/s. When the
    // clock shows no time passed, the rate is left out, as it would divide by zero.
    const double seconds = std::chrono::duration<double>(took).count();
    char buf[96];
    if (seconds > 0)
        std::snprintf(buf, sizeof buf, "%llu bytes in %.3f s (%.2f MB/s)",
                      static_cast<unsigned long long>(bytes), seconds, bytes / seconds / 1e6);
    else
        std::snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(bytes));
    return buf;
}

result<done> step_error(const std::string& what, const std::string& why) {
    return result<done>::failure(what + ": " + why);
}

// Where a got file is written until it is whole, so that a failed copy
// leaves a file that was there before as it was: a new name beside the
// file it becomes (beside a link's target, so the link stays). A device
// or a pipe is written in place; nothing is renamed onto it.
struct landing {
    // The name the copy has in the end, with a symbolic link already resolved to its target.
    std::filesystem::path final_path;
    std::filesystem::path write_path; // == final_path when written in place
};

// Picks the two paths for a local name without creating anything. A new name or a regular file
// gets a part file; something that exists and is not a regular file gets the same path twice,
// which get() recognises as writing in place.
landing landing_for(const std::string& local) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path target = local;
    // Renaming onto a link would replace the link itself, so the target's path is used from here
    // on.
    if (fs::is_symlink(target, ec)) target = fs::weakly_canonical(target, ec);
    const fs::file_status st = fs::status(target, ec);
    if (fs::exists(st) && !fs::is_regular_file(st)) return {target, target};
    std::random_device random;
    char suffix[32];
    // Eight random hex digits keep the part file clear of other names, as in
    // "out.bin.dragon-sim-0012ab3f". Being added to the full path, the suffix leaves the part file
    // in the target's own directory, so the later rename does not have to cross file systems.
    std::snprintf(suffix, sizeof suffix, ".dragon-sim-%08x", random());
    fs::path part = target;
    part += suffix;
    return {target, part};
}

const char* name_step_word(name_action a) {
    switch (a) {
    case name_action::make_dir:
        return "mkdir";
    case name_action::remove_dir:
        return "rmdir";
    case name_action::delete_file:
        return "del";
    }
    // Only a value outside the enumeration gets here.
    return "name";
}

// DOS names compare without regard to case; names equal but for case keep
// the server's byte order.
bool dos_name_before(const std::string& a, const std::string& b) {
    // Taking the character as unsigned char matters: tolower is undefined for negative values
    // other than EOF, which a plain char above 127 may be.
    const auto fold = [](unsigned char ch) { return std::tolower(ch); };
    const bool less = std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [&](unsigned char x, unsigned char y) { return fold(x) < fold(y); });
    const bool more = std::lexicographical_compare(
        b.begin(), b.end(), a.begin(), a.end(),
        [&](unsigned char x, unsigned char y) { return fold(x) < fold(y); });
    // Neither less nor more means the names are equal but for case, and only then do the raw bytes
    // decide: "README" comes before "Readme" because 'E' is below 'e'. Equal names give false both
    // ways, as std::sort requires.
    return less || (!more && a < b);
}

// An entry of the directory `dir` as a DOS name the server resolves.
std::string entry_name(const std::string& dir, const std::string& name) {
    // An empty directory means the current one, so the name goes out bare. "C:" gives "C:X.TXT",
    // without a backslash that would turn it into a path from the root, while "C:\DOS" gives
    // "C:\DOS\X.TXT".
    if (dir.empty()) return name;
    const char last = dir.back();
    return last == '\\' || last == '/' || last == ':' ? dir + name : dir + '\\' + name;
}

} // namespace

// Keeps references to both, so the client and the stream must outlive the session.
file_session::file_session(dragon_client& client, std::ostream& out) : client_(client), out_(out) {}

// Builds the failure for a reply that did arrive but carries a refusing status. The request code
// is needed to look the meaning up, unless the caller passes its own wording. std::to_string
// prints the status as a number, where streaming a uint8_t would print a character.
result<done> file_session::status_failure(const std::string& what, std::uint8_t code,
                                          std::uint8_t status, const char* meaning) {
    return result<done>::failure(
        what + ": " + (meaning != nullptr ? std::string(meaning) : status_meaning(code, status)) +
        " (status " + std::to_string(status) + ")");
}

// Works in two passes: it collects all names under one directory handle, closes it, then sorts and
// asks for each size by opening the entry by name. A client error during the second pass ends the
// step, with the lines already printed left standing.
result<done> file_session::operator()(const dir_step& s) {
    const std::string what = s.path.empty() ? std::string("dir") : "dir " + s.path;
    auto o = client_.open(access_mode::directory, s.path);
    // An error from the client has no status to translate and is passed on as text; a reply with a
    // status other than done goes through status_failure. The other steps keep the same two checks
    // in this order, since the reply's value is only meaningful once ok() holds.
    if (!o.ok()) return step_error(what, o.error);
    if (o.value.status != reply_status::done)
        return status_failure(what, request_code::open_file, o.value.status, "no such directory");
    const std::uint8_t fcb = o.value.fcb;
    // Entries in order cost the server one step each; the listing ends with
    // status 5, and 65536 entries is as far as the 16-bit number reaches.
    std::vector<std::string> names;
    // The counter is wider than the 16-bit entry number on purpose: a uint16_t would wrap from
    // 65535 to 0 and the condition would never turn false.
    for (std::uint32_t n = 0; n <= 0xFFFF; ++n) {
        auto e = client_.read_dir_entry(fcb, static_cast<std::uint16_t>(n));
        if (!e.ok()) {
            // The result of this close is dropped so that the first error is the one reported.
            client_.close(fcb);
            return step_error(what, e.error);
        }
        if (e.value.status != reply_status::done) break;
        // Skipping an entry still moves n on, because n is the entry's number in the directory and
        // not the count of names kept.
        if (!s.all && (e.value.name == "." || e.value.name == "..")) continue;
        names.push_back(std::move(e.value.name));
    }
    // The listing's handle is given back before each entry takes one.
    auto c = client_.close(fcb);
    if (!c.ok()) return step_error(what, c.error);
    std::sort(names.begin(), names.end(), dos_name_before);
    for (const std::string& name : names) {
        auto size = entry_size(entry_name(s.path, name));
        if (!size.ok()) return step_error(what, size.error);
        out_ << size.value << "  " << name << '\n';
    }
    return result<done>::success({});
}

// Finds the size by trying: open for reading and ask for the size, and if that open is refused,
// open as a directory. A refusal by the server ends up as "?" or "<DIR>" in the column; only a
// client error makes this fail and stops the listing.
result<std::string> file_session::entry_size(const std::string& dos_name) {
    using R = result<std::string>;
    char field[16];
    // A name no open request can carry, or one the server would take for a
    // serial port ("COM1:..."), is not opened at all.
    const bool names_port = dos_name.size() >= 5 && std::toupper(dos_name[0]) == 'C' &&
                            std::toupper(dos_name[1]) == 'O' && std::toupper(dos_name[2]) == 'M' &&
                            dos_name[4] == ':';
    // The string_view is given its length of 2 because the NUL it searches for would otherwise end
    // the literal after the CR.
    if (names_port || dos_name.size() > max_open_name ||
        dos_name.find_first_of(std::string_view("\r\0", 2)) != std::string::npos) {
        std::snprintf(field, sizeof field, "%10s", "?");
        return R::success(field);
    }
    auto f = client_.open(access_mode::read, dos_name);
    if (!f.ok()) return R::failure(f.error);
    if (f.value.status == reply_status::done) {
        auto size = client_.file_size(f.value.fcb);
        // Closed before either result is looked at, so the handle goes back even when the size
        // request failed.
        auto c = client_.close(f.value.fcb);
        if (!size.ok()) return R::failure(size.error);
        if (!c.ok()) return R::failure(c.error);
        if (size.value.status != reply_status::done) {
            std::snprintf(field, sizeof field, "%10s", "?");
        } else {
            std::snprintf(field, sizeof field, "%10lu",
                          static_cast<unsigned long>(size.value.value));
        }
        return R::success(field);
    }
    // Not a file the server opens: a directory, or something else (a device,
    // a name it does not reach).
    auto d = client_.open(access_mode::directory, dos_name);
    if (!d.ok()) return R::failure(d.error);
    const bool is_dir = d.value.status == reply_status::done;
    if (is_dir) {
        // The directory open was only a test, but it took a handle all the same.
        auto c = client_.close(d.value.fcb);
        if (!c.ok()) return R::failure(c.error);
    }
    std::snprintf(field, sizeof field, "%10s", is_dir ? "<DIR>" : "?");
    return R::success(field);
}

result<done> file_session::operator()(const cd_step& s) {
    const std::string what = s.path.empty() ? std::string("cd") : "cd " + s.path;
    auto r = client_.change_dir(s.path);
    if (!r.ok()) return step_error(what, r.error);
    if (r.value.status != reply_status::done)
        return status_failure(what, request_code::change_dir, r.value.status);
    // Shows the directory named in the reply rather than the path that was asked for.
    out_ << r.value.name << '\n';
    return result<done>::success({});
}

result<done> file_session::operator()(const transfer_step& s) {
    return s.direction == transfer_direction::get ? get(s) : put(s);
}

// Copies a server file to local disk. The remote open comes first, so a refused name leaves the
// local side untouched. Data goes to the part file, and only after the last block, the remote
// close and the local close have all succeeded is it renamed to its final name.
result<done> file_session::get(const transfer_step& s) {
    const std::string what = "get " + s.dos_name;
    const auto start = steady::now();
    auto o = client_.open(access_mode::read, s.dos_name);
    if (!o.ok()) return step_error(what, o.error);
    if (o.value.status != reply_status::done)
        return status_failure(what, request_code::open_file, o.value.status);
    const std::uint8_t fcb = o.value.fcb;
    // From here get_to_output owns the handle and closes it on each of its paths.
    if (s.local_path == "-") return get_to_output(s, fcb);
    const landing to = landing_for(s.local_path);
    const bool in_place = to.write_path == to.final_path;
    std::ofstream file(to.write_path, std::ios::binary | std::ios::trunc);
    if (!file) {
        client_.close(fcb);
        return step_error(what, "cannot write " + s.local_path);
    }
    // A failed copy leaves no partial file that could pass for the whole,
    // and what was there before stays.
    auto drop_part = [&] {
        // A failed removal is ignored, since the error that led here is the one to report. When
        // writing in place there is no part file, and removing the path would delete the device or
        // pipe itself.
        std::error_code ignored;
        if (!in_place) std::filesystem::remove(to.write_path, ignored);
    };
    // For errors while the handle is still open. The local file is closed before it is removed,
    // because some systems refuse to delete an open file.
    auto abandon = [&](result<done> why) {
        client_.close(fcb);
        file.close();
        drop_part();
        return why;
    };
    std::uint64_t total = 0;
    // Lives outside the loop so that the same reply object is refilled for each block.
    data_reply block;
    for (;;) {
        auto r = client_.read_block_into(fcb, s.block, block);
        if (!r.ok()) return abandon(step_error(what, r.error));
        // Only this status ends the copy normally. A short block does not: blocks of 256, 256 and
        // 88 bytes bring total to 600, and one more request then has to answer end of file.
        if (block.status == reply_status::end_of_file) break;
        if (block.status != reply_status::done)
            return abandon(status_failure(what, request_code::read_block, block.status));
        // Without this check, a server that kept answering like this would hold the loop forever
        // with no progress.
        if (block.data.empty())
            return abandon(step_error(what, "the server answered an empty block with status 0"));
        file.write(reinterpret_cast<const char*>(block.data.data()),
                   static_cast<std::streamsize>(block.data.size()));
        if (!file) return abandon(step_error(what, "cannot write " + s.local_path));
        total += block.data.size();
    }
    auto c = client_.close(fcb);
    // Closing flushes what the stream still buffers, so a full disk may show up only now; that is
    // why the stream is tested after the close. abandon no longer fits here, as it would close the
    // server's handle a second time.
    file.close();
    if (!file) {
        drop_part();
        return step_error(what, "cannot write " + s.local_path);
    }
    if (!c.ok()) {
        drop_part();
        return step_error(what, c.error);
    }
    std::error_code renamed;
    // Replaces an existing file in one step. When writing in place the rename is skipped and
    // renamed keeps its initial state of no error.
    if (!in_place) std::filesystem::rename(to.write_path, to.final_path, renamed);
    if (renamed) {
        drop_part();
        return step_error(what, "cannot write " + s.local_path + ": " + renamed.message());
    }
    out_ << what << " -> " << s.local_path << ": " << amount_and_rate(total, steady::now() - start)
         << '\n';
    return result<done>::success({});
}

// The same read loop as in get(), but with no part file to undo: bytes already written stay in the
// output if a later block fails. No summary line is printed, because it would mix with the file's
// own bytes.
result<done> file_session::get_to_output(const transfer_step& s, std::uint8_t fcb) {
    const std::string what = "get " + s.dos_name;
    data_reply block;
    for (;;) {
        auto r = client_.read_block_into(fcb, s.block, block);
        if (!r.ok()) {
            client_.close(fcb);
            return step_error(what, r.error);
        }
        if (block.status == reply_status::end_of_file) break;
        if (block.status != reply_status::done) {
            client_.close(fcb);
            return status_failure(what, request_code::read_block, block.status);
        }
        if (block.data.empty()) {
            client_.close(fcb);
            return step_error(what, "the server answered an empty block with status 0");
        }
        out_.write(reinterpret_cast<const char*>(block.data.data()),
                   static_cast<std::streamsize>(block.data.size()));
    }
    auto c = client_.close(fcb);
    if (!c.ok()) return step_error(what, c.error);
    return result<done>::success({});
}

// Copies a local file to the server. The local file is opened first, so a mistyped local name
// fails before the server is asked to create anything.
result<done> file_session::put(const transfer_step& s) {
    const std::string what = "put " + s.dos_name;
    std::ifstream file(s.local_path, std::ios::binary);
    if (!file) return step_error(what, "cannot open " + s.local_path);
    const auto start = steady::now();
    auto o = client_.create(access_mode::write, s.dos_name);
    if (!o.ok()) return step_error(what, o.error);
    if (o.value.status != reply_status::done)
        return status_failure(what, request_code::create_file, o.value.status);
    const std::uint8_t fcb = o.value.fcb;
    // Gives the handle back and hands the first error on, whatever the close itself returns.
    auto abandon = [&](result<done> why) {
        client_.close(fcb);
        return why;
    };
    std::vector<std::uint8_t> block(s.block);
    std::uint64_t total = 0;
    for (;;) {
        // The last read normally falls short and sets the stream's fail and eof flags, so gcount()
        // and not the stream's state tells how much arrived.
        file.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(s.block));
        const auto n = static_cast<std::size_t>(file.gcount());
        if (n == 0) break; // a block of 0 bytes is refused by the server: never send one
        // Sends only the n bytes just read; the rest of the buffer may still hold the previous
        // block.
        auto w = client_.write_block(fcb, std::span(block).first(n));
        if (!w.ok()) return abandon(step_error(what, w.error));
        if (w.value.status != reply_status::done)
            return abandon(status_failure(what, request_code::write_block, w.value.status));
        // A status of done does not by itself mean that the whole block was stored, so the count
        // is compared too.
        if (w.value.count != n)
            return abandon(step_error(what, "the server wrote " + std::to_string(w.value.count) +
                                                " of " + std::to_string(n) + " bytes"));
        total += n;
        // A short block is the last one. With blocks of 256, a file of 600 bytes goes as 256, 256
        // and 88 and stops here, while one of 512 stops at the next read, which yields 0. An empty
        // file is created and gets no write at all.
        if (n < s.block) break;
    }
    // Tests bad() alone because the fail flag is also set at an ordinary end of file.
    if (file.bad()) return abandon(step_error(what, "cannot read " + s.local_path));
    auto c = client_.close(fcb);
    if (!c.ok()) return step_error(what, c.error);
    // substr(4) drops the leading "put " and leaves the DOS name.
    out_ << s.local_path << " -> " << what.substr(4) << ": "
         << amount_and_rate(total, steady::now() - start) << '\n';
    return result<done>::success({});
}

// Prints a text file by asking for one line at a time until the server reports end of file. Text
// already shown stays in the output when a later line fails.
result<done> file_session::operator()(const type_step& s) {
    const std::string what = "type " + s.dos_name;
    auto o = client_.open(access_mode::read, s.dos_name);
    if (!o.ok()) return step_error(what, o.error);
    if (o.value.status != reply_status::done)
        return status_failure(what, request_code::open_file, o.value.status);
    const std::uint8_t fcb = o.value.fcb;
    // A line longer than the room comes in pieces; only a piece that ends
    // in LF ends a line, and the PC's CR LF is shown as the local line end.
    bool at_line_start = true;
    data_reply line;
    for (;;) {
        auto r = client_.read_line_into(fcb, default_line_room, line);
        if (!r.ok()) {
            client_.close(fcb);
            return step_error(what, r.error);
        }
        if (line.status == reply_status::end_of_file) break;
        if (line.status != reply_status::done) {
            client_.close(fcb);
            return status_failure(what, request_code::read_line, line.status);
        }
        if (line.data.empty()) {
            // A NUL byte at the start of a line reads as an empty line;
            // the file is not plain text past this point.
            client_.close(fcb);
            return step_error(what, "the file holds a zero byte; not a text file");
        }
        auto& d = line.data;
        // Noted before the LF is removed, since it decides both the local line end and
        // at_line_start. "AB" CR LF is written as "AB" and a newline; a piece without LF is
        // written as it is, and the next piece continues on the same output line.
        const bool ends_line = d.back() == '\n';
        if (ends_line) {
            d.pop_back();
            // A line of a lone LF is empty by now, and back() on an empty buffer is undefined.
            if (!d.empty() && d.back() == '\r') d.pop_back();
        }
        out_.write(reinterpret_cast<const char*>(d.data()), static_cast<std::streamsize>(d.size()));
        if (ends_line) out_ << '\n';
        at_line_start = ends_line;
    }
    // Ends a last line that had no LF of its own. An empty file prints nothing, because the flag
    // starts out true.
    if (!at_line_start) out_ << '\n';
    auto c = client_.close(fcb);
    if (!c.ok()) return step_error(what, c.error);
    return result<done>::success({});
}

// One body for three requests whose replies are a bare status. The switch sets the reply, the
// request code and the success text together, and the code must match the request sent, because
// status_failure looks up the meaning by it.
result<done> file_session::operator()(const name_step& s) {
    const std::string what = std::string(name_step_word(s.action)) + " " + s.dos_name;
    result<std::uint8_t> r;
    std::uint8_t code = 0;
    const char* done_text = "";
    switch (s.action) {
    case name_action::make_dir:
        r = client_.make_dir(s.dos_name);
        code = request_code::make_dir;
        done_text = "directory made";
        break;
    case name_action::remove_dir:
        r = client_.delete_dir(s.dos_name);
        code = request_code::delete_dir;
        done_text = "directory removed";
        break;
    case name_action::delete_file:
        r = client_.delete_file(s.dos_name);
        code = request_code::delete_file;
        done_text = "deleted";
        break;
    }
    if (!r.ok()) return step_error(what, r.error);
    if (r.value != reply_status::done) return status_failure(what, code, r.value);
    out_ << s.dos_name << ": " << done_text << '\n';
    return result<done>::success({});
}

// The result carries no status from the server, so success here does not prove that the settings
// were accepted; as the message in serial-open says, bad settings show up when the port is opened.
// Nothing is printed on success.
result<done> file_session::operator()(const serial_config_step& s) {
    auto r = client_.set_serial(s.port, s.baud_id, s.bits, s.parity, s.stops);
    if (!r.ok()) return step_error("serial-config", r.error);
    return r;
}

result<done> file_session::operator()(const serial_open_step& s) {
    const std::string name = "COM" + std::to_string(s.port) + ":";
    const std::string what = "serial-open " + std::to_string(s.port);
    // The session has room for one serial handle. Opening a second port would overwrite the first
    // handle and leave no way to close it.
    if (serial_fcb_)
        return step_error(what, "a serial port is already open (handle " +
                                    std::to_string(*serial_fcb_) + "); serial-close it first");
    auto o = client_.open(access_mode::update, name);
    if (!o.ok()) return step_error(what, o.error);
    // The message is a temporary string, but it lives until the call returns, and status_failure
    // has copied it by then.
    if (o.value.status != reply_status::done)
        return status_failure(what, request_code::open_file, o.value.status,
                              ("cannot open " + name +
                               " (set it up with serial-config first; the server refuses "
                               "settings out of range or a missing device)")
                                  .c_str());
    // Stored only after the open succeeded, so a refused open leaves the session without a port
    // and serial-open can be tried again.
    serial_fcb_ = o.value.fcb;
    // The cast makes the stream print a number; a uint8_t would come out as a character.
    out_ << name << " open (handle " << static_cast<int>(o.value.fcb) << ")\n";
    return result<done>::success({});
}

// The common check of the write, read and close steps. It only looks at the handle kept here and
// sends nothing to the server.
result<std::uint8_t> file_session::need_serial(const char* step) const {
    if (!serial_fcb_)
        return result<std::uint8_t>::failure(std::string(step) +
                                             ": no serial port open (serial-open N first)");
    return result<std::uint8_t>::success(*serial_fcb_);
}

result<done> file_session::operator()(const serial_write_step& s) {
    const auto fcb = need_serial("serial-write");
    if (!fcb.ok()) return pass_error<done>(fcb);
    auto w = client_.write_block(fcb.value, s.bytes);
    if (!w.ok()) return step_error("serial-write", w.error);
    if (w.value.status != reply_status::done)
        return status_failure("serial-write", request_code::write_block, w.value.status);
    // Reports the count from the reply. Unlike put, a count below the number of bytes given is
    // shown and does not fail the step.
    out_ << "sent " << w.value.count << (w.value.count == 1 ? " byte\n" : " bytes\n");
    return result<done>::success({});
}

result<done> file_session::operator()(const serial_read_step& s) {
    // The flag picks the step's name, the request sent and the code used for the status meaning;
    // the three must agree.
    const char* what = s.line ? "serial-read-line" : "serial-read";
    const auto fcb = need_serial(what);
    if (!fcb.ok()) return pass_error<done>(fcb);
    auto r =
        s.line ? client_.read_line(fcb.value, s.count) : client_.read_block(fcb.value, s.count);
    if (!r.ok()) return step_error(what, r.error);
    // End of file counts as a failure here, unlike in get and type, since this step makes a single
    // read and has no loop for it to end.
    if (r.value.status != reply_status::done)
        return status_failure(what, s.line ? request_code::read_line : request_code::read_block,
                              r.value.status);
    const auto& d = r.value.data;
    // The bytes are escaped to keep them readable as text. A done reply without data prints 0
    // bytes and an empty pair of quotes.
    out_ << d.size() << (d.size() == 1 ? " byte: \"" : " bytes: \"") << to_escaped(d) << "\"\n";
    return result<done>::success({});
}

result<done> file_session::operator()(const serial_close_step&) {
    const auto fcb = need_serial("serial-close");
    if (!fcb.ok()) return pass_error<done>(fcb);
    auto c = client_.close(fcb.value);
    // A failed close returns before the reset, so the handle is kept: serial-close can be
    // repeated, and serial-open goes on refusing until one succeeds.
    if (!c.ok()) return step_error("serial-close", c.error);
    serial_fcb_.reset();
    return result<done>::success({});
}

} // namespace mk::sim
