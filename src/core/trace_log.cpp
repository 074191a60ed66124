/*
 * Writes a session to the log stream as lines of text. Text bytes are counted and their start is
 * kept until the next packet line, a link break or the destructor writes them as one line, so
 * lines stay in the order things happened. request() opens a request and empties the reply buffer,
 * tracing_link adds each byte written to the link, and end_of_request() writes what was gathered.
 * A link break closes an open request without a reply line.
 */
#include "core/trace_log.hpp"

#include <cstdio>

#include "core/request_layouts.hpp"

namespace mk {

namespace {

constexpr std::size_t text_preview = 48;
constexpr std::size_t reply_preview = 24;

// Gives at most limit bytes as two-digit hex with single blanks between, then " ..." when n is
// larger. With limit 24, 30 bytes give 24 pairs and the dots, while exactly 24 give no dots.
std::string hex_bytes(const std::uint8_t* p, std::size_t n, std::size_t limit) {
    std::string s;
    // Holds the longest piece: a blank, two digits and the NUL.
    char buf[4];
    for (std::size_t i = 0; i < n && i < limit; ++i) {
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", p[i]);
        s += buf;
    }
    if (n > limit) s += " ...";
    return s;
}

// Keeps 0x20 to 0x7E as they are and writes every other byte as \x and two hex digits, so a CR in
// the text shows as \x0D and cannot break the log line.
std::string printable(const std::uint8_t* p, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t c = p[i];
        if (c >= 0x20 && c < 0x7F) {
            s += static_cast<char>(c);
        } else {
            char buf[6];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            s += buf;
        }
    }
    return s;
}

} // namespace

const char* trace_log::request_name(std::uint8_t command) {
    return request_info_of(command).name;
}

std::string trace_log::decode_fields(std::uint8_t command, packet_view params) {
    const request_info& info = request_info_of(command);
    // All the parameter bytes, taken before any check so that the undecoded form can show them.
    const auto all = params.from();
    // Short of the request's fields, or a request without any: show what
    // did arrive, undecoded.
    if (info.fields.empty() || !params.has(info.min_params))
        return all.empty() ? std::string()
                           : "params " + hex_bytes(all.data(), all.size(), reply_preview);
    // Every fixed-width field has arrived; a text may be empty.
    std::string out;
    for (const request_field& f : info.fields) {
        if (!out.empty()) out += ' ';
        out += f.name;
        out += ' ';
        if (f.is_text()) {
            const auto text = params.text(f);
            out += "\"" + printable(text.data(), text.size()) + "\"";
            continue;
        }
        // The length check above means the number is there; the 0 is only a fallback.
        const std::uint32_t value = params.number(f).value_or(0);
        char buf[16];
        // The value arrives unsigned, so a signed byte is narrowed first: 0xFF becomes -1 instead
        // of 255.
        if (f.kind == field_kind::signed_byte)
            std::snprintf(buf, sizeof buf, "%d", static_cast<int>(static_cast<std::int8_t>(value)));
        else if (f.kind == field_kind::mode_byte)
            std::snprintf(buf, sizeof buf, "0x%02X", static_cast<unsigned>(value));
        else
            std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
        out += buf;
    }
    return out;
}

void trace_log::text_byte(std::uint8_t b) {
    // Only the first 48 bytes are stored but all are counted, so a long run costs no more memory
    // than a short one.
    if (text_start_.size() < text_preview) text_start_ += static_cast<char>(b);
    ++text_count_;
}

void trace_log::end_text_run() {
    // Callers need not check whether text is pending: without any, no line is written.
    if (text_count_ == 0) return;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text_start_.data());
    // The count is of raw bytes, not of the escaped characters shown. For 60 bytes the line says
    // 60, shows the first 48 and ends in dots, because the count exceeds what was stored.
    out_ << "text   " << text_count_ << " bytes: \"" << printable(p, text_start_.size())
         << (text_count_ > text_start_.size() ? "\"..." : "\"") << '\n';
    text_count_ = 0;
    text_start_.clear();
}

void trace_log::awaiting_parameters(std::uint8_t command, std::uint8_t count) {
    // Text that came before the packet has to be written before its header line.
    end_text_run();
    char line[80];
    // snprintf cuts a very long name to fit the buffer rather than writing past it.
    std::snprintf(line, sizeof line, "header %3u %-22s count %3u  parameters awaited", command,
                  request_name(command), count);
    out_ << line << '\n';
    out_.flush();
}

void trace_log::request(std::uint8_t command, packet_view params) {
    end_text_run();
    char head[64];
    std::snprintf(head, sizeof head, "packet %3u %-22s count %3u", command, request_name(command),
                  static_cast<unsigned>(params.size()));
    const std::string fields = decode_fields(command, params);
    out_ << head << (fields.empty() ? "" : "  ") << fields << '\n';
    // Out at once: a service that then waits (for a serial port, a command)
    // shows in the log which request it is serving.
    out_.flush();
    in_request_ = true;
    command_ = command;
    // Drops bytes gathered outside a request, so that the reply line holds only what was written
    // after this point.
    reply_.clear();
}

void trace_log::end_of_request() {
    // A second call, or one after link_break, writes nothing.
    if (!in_request_) return;
    in_request_ = false;
    if (reply_.empty()) {
        out_ << "reply  " << static_cast<unsigned>(command_) << " none\n";
    } else {
        // The size is that of the whole reply, though at most 24 of its bytes are shown.
        out_ << "reply  " << static_cast<unsigned>(command_) << ' ' << reply_.size()
             << " bytes: " << hex_bytes(reply_.data(), reply_.size(), reply_preview) << '\n';
    }
    out_.flush();
    reply_.clear();
}

void trace_log::link_break(bool stopping, bool packet_cut_off,
                           std::optional<std::uint8_t> command) {
    end_text_run();
    out_ << "link   " << (stopping ? "stopping" : "disconnected");
    if (packet_cut_off) {
        if (command)
            out_ << ": packet " << static_cast<unsigned>(*command) << " (" << request_name(*command)
                 << ") cut off and dropped";
        else
            out_ << ": a packet cut off after its escape and dropped";
        out_ << ", reading plain text again";
    }
    out_ << '\n';
    // With the request closed, a later end_of_request() does not report a half-sent reply; its
    // bytes stay in reply_ until the next request clears them.
    in_request_ = false;
    out_.flush();
}

} // namespace mk
