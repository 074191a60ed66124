// The request table as Markdown: one line per row of the table in
// core/request_layouts.hpp (a run of codes kept on one line) with its code,
// name, owning service, parameter fields and the data that follows the
// packet, so the protocol document can be checked against the code.
//
//   | Code | Request | Service | Parameters (offset:width) | Data after the packet |
//   | 23 | read sector | virtual hard disks | `drive` 0:1, `lsn` 1:4 | |
#pragma once

#include <string>

#include "core/request_layouts.hpp"

namespace mk {

// One field as the table shows it: "`lsn` 1:4", "`fcb` 0:1 signed",
// "`name` from 1 to CR".
inline std::string protocol_field_text(const request_field& f) {
    std::string s = "`" + std::string(f.name) + "` ";
    const std::string at = std::to_string(f.offset);
    switch (f.kind) {
    case field_kind::name:
        return s + "from " + at + " to CR";
    case field_kind::line:
        return s + "from " + at + " to a zero byte";
    case field_kind::signed_byte:
        return s + at + ":1 signed";
    default:
        return s + at + ":" + std::to_string(f.width());
    }
}

inline std::string protocol_table_markdown() {
    std::string out = "| Code | Request | Service | Parameters (offset:width) | Data after the "
                      "packet |\n|---|---|---|---|---|\n";
    for (const request_row& r : request_rows()) {
        std::string codes = std::to_string(r.first);
        if (r.last != r.first) codes += "-" + std::to_string(r.last);
        std::string fields;
        for (const request_field& f : r.fields)
            fields += (fields.empty() ? "" : ", ") + protocol_field_text(f);
        out += "| " + codes + " | " + r.name + " | " + owner_name(r.owner) + " | " + fields +
               " | " + (r.data_after ? r.data_after : "") + " |\n";
    }
    return out;
}

} // namespace mk
