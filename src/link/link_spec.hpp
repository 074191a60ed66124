// How a --link spec names its back-end: a word, then a colon and the
// back-end's argument ("tcp-listen:6809", "lpt:/dev/parport1"), or the word
// alone ("pty"). Each row of a choice table says which of the two forms its
// back-end takes; matching a spec against a row is the same for every table.
#pragma once

#include <optional>
#include <string_view>

namespace mk {

enum class spec_argument {
    none,     // the word alone: "pty"
    required, // word, colon, argument (which may be empty): "lpt:", "tcp:HOST:PORT"
    optional, // either: "io", "io:", "io:devport"
};

// The word of spec: everything before its first colon.
constexpr std::string_view spec_word(std::string_view spec) {
    return spec.substr(0, spec.find(':'));
}

// The argument spec gives the back-end called name, which takes its argument
// as use says: the text after "name:" (perhaps empty), or an empty view for
// the word alone. Nothing if spec is not written the way this back-end takes.
constexpr std::optional<std::string_view>
spec_argument_of(std::string_view spec, std::string_view name, spec_argument use) {
    if (spec == name) {
        if (use == spec_argument::required) return std::nullopt;
        return std::string_view{};
    }
    if (use == spec_argument::none || spec.size() <= name.size() || spec[name.size()] != ':' ||
        spec.substr(0, name.size()) != name)
        return std::nullopt;
    return spec.substr(name.size() + 1);
}

} // namespace mk
