#include "core/trace_log.hpp"

#include <cstdio>

#include "core/message_io.hpp"

namespace mk {

namespace {

constexpr std::size_t text_preview = 48;
constexpr std::size_t reply_preview = 24;

std::string hex_bytes(const std::uint8_t* p, std::size_t n, std::size_t limit) {
    std::string s;
    char buf[4];
    for (std::size_t i = 0; i < n && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    if (n > limit) s += " ...";
    return s;
}

std::string printable(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[6];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

// The bytes up to the first terminator (or n), quoted and made printable.
std::string quoted_until(const std::uint8_t* p, std::size_t n, bool stop_at_cr) {
    std::size_t len = 0;
    while (len < n && p[len] != 0 && !(stop_at_cr && p[len] == '\r'))
        ++len;
    return "\"" + printable(p, len) + "\"";
}

// A file service name: it ends at its CR (or a NUL, or the parameters' end).
std::string quoted_name(const std::uint8_t* p, std::size_t n) {
    return quoted_until(p, n, true);
}

int s8(std::uint8_t b) {
    return static_cast<std::int8_t>(b);
}

} // namespace

const char* trace_log::request_name(std::uint8_t command) {
    static const char* const names[] = {"set graphics mode",
                                        "move graphics cursor",
                                        "set drawing colour",
                                        "set point",
                                        "clear graphics screen",
                                        "draw line",
                                        "draw circle",
                                        "read pixel",
                                        "create file",
                                        "open",
                                        "change directory",
                                        "close",
                                        "delete file",
                                        "make directory",
                                        "read block",
                                        "read line",
                                        "seek",
                                        "write block",
                                        "write line",
                                        "get file size",
                                        "get file position",
                                        "run command line",
                                        "select emulation",
                                        "read sector",
                                        "write sector",
                                        "test end of file",
                                        "set file size",
                                        "delete directory",
                                        "read directory entry",
                                        "set text colours",
                                        "set text mode",
                                        "test input ready",
                                        "set serial parameters",
                                        "read date and time"};
    if (command < sizeof names / sizeof names[0]) return names[command];
    if (command >= 34 && command <= 47) return "no service";
    switch (command) {
    case 48:
        return "query 48";
    case 51:
        return "read keyboard buffer";
    case 52:
        return "query 52";
    default:
        return "no action";
    }
}

std::string trace_log::decode_fields(std::uint8_t command, const std::uint8_t* p,
                                     std::uint8_t count) {
    char buf[160];
    auto word = [&](int at) { return at + 1 < count ? message_io::fetch_word(p + at) : 0; };
    switch (command) {
    case 23:
    case 24:
        if (count < 5) break;
        std::snprintf(buf, sizeof buf, "drive %u lsn %u", p[0], message_io::fetch_long(p + 1));
        return buf;
    case 21:
        return quoted_until(p, count, false);
    case 0:
    case 30:
        if (count < 1) break;
        std::snprintf(buf, sizeof buf, "mode %d", s8(p[0]));
        return buf;
    case 22:
        if (count < 1) break;
        std::snprintf(buf, sizeof buf, "emulation %u", p[0]);
        return buf;
    case 29:
        if (count < 2) break;
        std::snprintf(buf, sizeof buf, "fore %d back %d", s8(p[0]), s8(p[1]));
        return buf;
    case 1:
    case 7:
        std::snprintf(buf, sizeof buf, "x %u y %u", word(0), word(2));
        return buf;
    case 2:
    case 4:
        if (count < 1) break;
        std::snprintf(buf, sizeof buf, "colour %u", p[0]);
        return buf;
    case 3:
        std::snprintf(buf, sizeof buf, "x %u y %u colour %u", word(0), word(2),
                      count > 4 ? p[4] : 0);
        return buf;
    case 5:
        std::snprintf(buf, sizeof buf, "from %u,%u to %u,%u colour %u", word(0), word(2), word(4),
                      word(6), count > 8 ? p[8] : 0);
        return buf;
    case 6:
        std::snprintf(buf, sizeof buf, "radius %u at %u,%u colour %u", word(0), word(2), word(4),
                      count > 6 ? p[6] : 0);
        return buf;
    case 8:
    case 9:
        if (count < 1) break;
        std::snprintf(buf, sizeof buf, "mode 0x%02X ", p[0]);
        return buf + quoted_name(p + 1, count - 1);
    case 10:
    case 12:
    case 13:
    case 27:
        return quoted_name(p, count);
    case 11:
    case 19:
    case 20:
    case 25:
    case 31:
        if (count < 1) break;
        std::snprintf(buf, sizeof buf, "fcb %d", s8(p[0]));
        return buf;
    case 14:
    case 15:
    case 17:
    case 18:
        if (count < 3) break;
        std::snprintf(buf, sizeof buf, "fcb %d size %u", s8(p[0]), word(1));
        return buf;
    case 16:
    case 26:
        if (count < 5) break;
        std::snprintf(buf, sizeof buf, "fcb %d %s %u", s8(p[0]), command == 16 ? "position" : "size",
                      message_io::fetch_long(p + 1));
        return buf;
    case 28:
        if (count < 3) break;
        std::snprintf(buf, sizeof buf, "fcb %d entry %u", s8(p[0]), word(1));
        return buf;
    case 32:
        if (count < 5) break;
        std::snprintf(buf, sizeof buf, "port %d baud %d bits %d parity %d stops %d", s8(p[0]),
                      s8(p[1]), s8(p[2]), s8(p[3]), s8(p[4]));
        return buf;
    default:
        break;
    }
    return count ? "params " + hex_bytes(p, count, reply_preview) : std::string();
}

void trace_log::text_byte(std::uint8_t b) {
    if (text_start_.size() < text_preview) text_start_ += static_cast<char>(b);
    ++text_count_;
}

void trace_log::end_text_run() {
    if (text_count_ == 0) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text_start_.data());
    out_ << "text   " << text_count_ << " bytes: \"" << printable(p, text_start_.size())
         << (text_count_ > text_start_.size() ? "\"..." : "\"") << '\n';
    text_count_ = 0;
    text_start_.clear();
}

void trace_log::request(std::uint8_t command, const std::uint8_t* params, std::uint8_t count) {
    end_text_run();
    char head[64];
    std::snprintf(head, sizeof head, "packet %3u %-22s count %3u", command, request_name(command),
                  count);
    const std::string fields = decode_fields(command, params, count);
    out_ << head << (fields.empty() ? "" : "  ") << fields << '\n';
    in_request_ = true;
    command_ = command;
    reply_.clear();
}

void trace_log::end_of_request() {
    if (!in_request_) return;
    in_request_ = false;
    if (reply_.empty()) {
        out_ << "reply  " << static_cast<unsigned>(command_) << " none\n";
    } else {
        out_ << "reply  " << static_cast<unsigned>(command_) << ' ' << reply_.size()
             << " bytes: " << hex_bytes(reply_.data(), reply_.size(), reply_preview) << '\n';
    }
    out_.flush();
    reply_.clear();
}

void trace_log::link_break() {
    end_text_run();
    out_ << "link   broken: any packet in progress dropped, reading plain text again\n";
    in_request_ = false;
    out_.flush();
}

} // namespace mk
