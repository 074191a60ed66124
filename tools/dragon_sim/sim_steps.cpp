// Parsing of the simulator's steps from words and script lines.
#include "dragon_sim/sim_steps.hpp"

#include <map>

#include "dragon_sim/byte_text.hpp"

namespace mk::sim {
namespace {

using step_result = result<step>;

// Puts the step's name before the reason, so parse_sector failing on its first word reports
// "read-sector: drive ...". Helpers that add the name themselves (byte_args, optional_name,
// block_count) return finished messages; their callers pass those on with step_result::failure,
// because going through here again would print the name twice.
step_result fail(std::string_view name, const std::string& why) {
    return step_result::failure(std::string(name) + ": " + why);
}

// Words after the step name, with "--name=value" / "--name value" / "--flag"
// options taken out into `options` (flags get an empty value).
struct split_args {
    // Keeps the order in which the words were given; options may stand before, between or after
    // them without shifting the positions.
    std::vector<std::string> positional;
    // Holds options without their "--". A flag is stored with an empty value, so callers test for
    // it with contains() and not by its value.
    std::map<std::string, std::string> options;
};

// Walks the words once, sorting each into positional words or options. `known` decides whether an
// option consumes a value, and a name missing from it is an error, so a misspelt option never ends
// up as a positional word. The errors carry no step name; the callers add it with fail().
result<split_args> take_options(std::span<const std::string> words,
                                const std::map<std::string, bool>& known /* name -> has value */) {
    split_args out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (!w.starts_with("--")) {
            out.positional.push_back(w);
            continue;
        }
        // The first '=' splits name from value, so later ones belong to the value. For
        // "--block=512" eq is 7: the name is substr(2, 5), "block", and the value starts at index
        // 8, "512".
        const auto eq = w.find('=');
        const std::string name = w.substr(2, eq == std::string::npos ? std::string::npos : eq - 2);
        const auto k = known.find(name);
        if (k == known.end()) return result<split_args>::failure("unknown option " + w);
        // A flag refuses "--all=x" outright, but a word after a bare "--all" stays positional,
        // which is what lets "dir --all C:\DATA" find its path.
        if (!k->second) {
            if (eq != std::string::npos)
                return result<split_args>::failure("--" + name + " takes no value");
            // Assigning through [] means that a repeated option keeps its last value.
            out.options[name] = "";
        } else if (eq != std::string::npos) {
            out.options[name] = w.substr(eq + 1);
        } else if (i + 1 < words.size()) {
            // The increment steps over the value so that the loop does not see it as a positional
            // word. The next word is taken whatever it looks like, even if it starts with "--".
            out.options[name] = words[++i];
        } else {
            return result<split_args>::failure("--" + name + " needs a value");
        }
    }
    return result<split_args>::success(std::move(out));
}

// Rebuilds free text from words with exactly one space between them. Runs of blanks in the script
// line are therefore lost unless they were inside quotes, where split_words keeps them in a single
// word.
std::string join(std::span<const std::string> words) {
    std::string s;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i) s += ' ';
        s += words[i];
    }
    return s;
}

// Shared by the three sector steps, which differ only in the action stored. The file is not opened
// here; only the form of the words is checked, so a missing file shows up when the step runs.
step_result parse_sector(std::string_view name, sector_action action,
                         std::span<const std::string> args) {
    if (args.size() != 3) return fail(name, "expected DRIVE LSN FILE");
    const auto drive = parse_number(args[0], 255);
    if (!drive.ok()) return fail(name, "drive " + drive.error);
    // The limit is the largest 32-bit value, so any accepted LSN fits the step's field without a
    // cast that could cut it.
    const auto lsn = parse_number(args[1], 0xFFFFFFFFu);
    if (!lsn.ok()) return fail(name, "LSN " + lsn.error);
    if (args[2].empty()) return fail(name, "empty file name");
    // Only reading has an output to redirect. The runner opens the path of the other two actions
    // as an input file, where "-" would be taken as a plain file name.
    if (args[2] == "-" && action != sector_action::read)
        return fail(name, "'-' (standard output) only works for read-sector");
    sector_step s;
    s.action = action;
    s.drive = static_cast<std::uint8_t>(drive.value);
    s.lsn = lsn.value;
    s.path = args[2];
    return step_result::success(s);
}

// A step that takes exactly `n` numbers, each 0-255.
result<std::vector<std::uint8_t>> byte_args(std::string_view name,
                                            std::span<const std::string> args, std::size_t n,
                                            const char* usage) {
    using R = result<std::vector<std::uint8_t>>;
    // The exact count is checked first, so on success the vector has `n` entries and callers may
    // index up to n - 1 without another check.
    if (args.size() != n) return R::failure(std::string(name) + ": expected " + usage);
    std::vector<std::uint8_t> v;
    for (const auto& a : args) {
        const auto x = parse_number(a, 255);
        if (!x.ok()) return R::failure(std::string(name) + ": " + x.error);
        // The limit of 255 given to parse_number is what makes this narrowing lossless.
        v.push_back(static_cast<std::uint8_t>(x.value));
    }
    return R::success(std::move(v));
}

// At most one DOS name; `required` when the step needs it.
result<std::string> optional_name(std::string_view name, std::span<const std::string> args,
                                  bool required, const char* usage) {
    using R = result<std::string>;
    // Too many words and a missing required word give the same usage message. An optional name
    // that is absent succeeds as an empty string, which dir and cd take to mean the current
    // directory.
    if (args.size() > 1 || (required && args.empty()))
        return R::failure(std::string(name) + ": expected " + usage);
    // A word can be present yet empty, since split_words turns "" into an empty word. Rejecting it
    // keeps it from being confused with a name left out, which is also returned as an empty
    // string.
    if (!args.empty() && args[0].empty()) return R::failure(std::string(name) + ": empty name");
    return R::success(args.empty() ? std::string() : args[0]);
}

step_result parse_transfer(std::string_view name, transfer_direction direction,
                           std::span<const std::string> args) {
    const auto split = take_options(args, {{"block", true}});
    if (!split.ok()) return fail(name, split.error);
    const auto& pos = split.value.positional;
    const bool get = direction == transfer_direction::get;
    if (pos.size() != 2)
        return fail(name, get ? "expected DOSNAME LOCALFILE" : "expected LOCALFILE DOSNAME");
    if (pos[0].empty() || pos[1].empty()) return fail(name, "empty name");
    transfer_step t;
    t.direction = direction;
    t.dos_name = get ? pos[0] : pos[1];
    t.local_path = get ? pos[1] : pos[0];
    // Without --block the step keeps default_transfer_block from its own initialiser, so the
    // default is not repeated here.
    if (const auto b = split.value.options.find("block"); b != split.value.options.end()) {
        const auto n = parse_number(b->second, 65535);
        if (!n.ok()) return fail(name, "--block " + n.error);
        // parse_number is given only an upper limit, so zero has to be refused separately; a block
        // of no bytes could never move a file forward.
        if (n.value == 0) return fail(name, "--block must be 1 to 65535");
        t.block = static_cast<std::uint16_t>(n.value);
    }
    return step_result::success(t);
}

// A byte count of 1-65535.
result<std::uint16_t> block_count(std::string_view name, std::string_view word) {
    const auto n = parse_number(word, 65535);
    if (!n.ok()) return result<std::uint16_t>::failure(std::string(name) + ": " + n.error);
    // Zero passes the upper limit above and is turned away here, so both read steps get a count of
    // at least 1 that fits 16 bits.
    if (n.value == 0)
        return result<std::uint16_t>::failure(std::string(name) + ": the count must be 1 to 65535");
    return result<std::uint16_t>::success(static_cast<std::uint16_t>(n.value));
}

// The file and serial steps; nullopt when `name` is none of them.
std::optional<step_result> parse_file_step(const std::string& name,
                                           std::span<const std::string> args) {
    // A known name returns an engaged optional even when its arguments are wrong. Only nullopt
    // means "not one of these", so parse_step reports the real error instead of "unknown step". A
    // new step here needs a branch that always returns.
    if (name == "dir") {
        const auto split = take_options(args, {{"all", false}});
        if (!split.ok()) return fail(name, split.error);
        // Checks the positional words left after the options were removed, so --all does not count
        // towards the limit of one path.
        const auto path = optional_name(name, split.value.positional, false, "[--all] [DOSPATH]");
        if (!path.ok()) return step_result::failure(path.error);
        return step_result::success(dir_step{path.value, split.value.options.contains("all")});
    }
    if (name == "cd") {
        const auto path = optional_name(name, args, false, "[DOSPATH]");
        if (!path.ok()) return step_result::failure(path.error);
        return step_result::success(cd_step{path.value});
    }
    if (name == "get") return parse_transfer(name, transfer_direction::get, args);
    if (name == "put") return parse_transfer(name, transfer_direction::put, args);
    // These four share one required name and differ only in the usage word and the step built.
    // type becomes its own step; the other three become a name_step told apart by its action. The
    // last arm of the chain below is del by elimination, so a name added to this condition needs
    // an arm of its own.
    if (name == "type" || name == "mkdir" || name == "rmdir" || name == "del") {
        const auto path = optional_name(name, args, true,
                                        name == "type" || name == "del" ? "DOSNAME" : "DOSPATH");
        if (!path.ok()) return step_result::failure(path.error);
        if (name == "type") return step_result::success(type_step{path.value});
        const name_action action = name == "mkdir"   ? name_action::make_dir
                                   : name == "rmdir" ? name_action::remove_dir
                                                     : name_action::delete_file;
        return step_result::success(name_step{action, path.value});
    }
    if (name == "serial-config") {
        const auto v = byte_args(name, args, 5, "N BAUD_ID BITS PARITY STOPS");
        if (!v.ok()) return step_result::failure(v.error);
        // byte_args lets through 0-255, so the port range needs its own check. The other four
        // numbers go on as given, in the field order of serial_config_step.
        if (v.value[0] < 1 || v.value[0] > 4) return fail(name, "the ports are 1 to 4");
        return step_result::success(
            serial_config_step{v.value[0], v.value[1], v.value[2], v.value[3], v.value[4]});
    }
    if (name == "serial-open") {
        const auto v = byte_args(name, args, 1, "N (1-4)");
        if (!v.ok()) return step_result::failure(v.error);
        if (v.value[0] < 1 || v.value[0] > 4) return fail(name, "the ports are 1 to 4");
        return step_result::success(serial_open_step{v.value[0]});
    }
    if (name == "serial-write") {
        if (args.empty()) return fail(name, "expected the text");
        // The words are joined before the escapes are decoded, and the checks that follow count
        // decoded bytes: "\x41" is four characters in the script but one byte towards the limit of
        // 65535.
        const auto bytes = decode_escapes(join(args));
        if (!bytes.ok()) return fail(name, bytes.error);
        if (bytes.value.empty()) return fail(name, "nothing to send");
        if (bytes.value.size() > 65535) return fail(name, "at most 65535 bytes at a time");
        return step_result::success(serial_write_step{bytes.value});
    }
    if (name == "serial-read") {
        if (args.size() != 1) return fail(name, "expected COUNT");
        const auto n = block_count(name, args[0]);
        if (!n.ok()) return step_result::failure(n.error);
        // The first field is the line flag: false means exactly this many bytes, while
        // serial-read-line below sets it to true and uses the count as a maximum.
        return step_result::success(serial_read_step{false, n.value});
    }
    if (name == "serial-read-line") {
        if (args.size() > 1) return fail(name, "expected [MAX]");
        serial_read_step r{true, default_line_room};
        if (!args.empty()) {
            const auto n = block_count(name, args[0]);
            if (!n.ok()) return step_result::failure(n.error);
            r.count = n.value;
        }
        return step_result::success(r);
    }
    if (name == "serial-close") {
        if (!args.empty()) return fail(name, "takes no arguments");
        return step_result::success(serial_close_step{});
    }
    return std::nullopt;
}

} // namespace

// Cuts a line into words in one pass. Quotes may start anywhere in a word and are removed, so ab"c
// d"e gives the single word abc de. An empty or comment-only line gives an empty list, which is a
// success.
result<std::vector<std::string>> split_words(std::string_view line) {
    using R = result<std::vector<std::string>>;
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < line.size()) {
        // '\r' counts as a blank so that lines ending in CR LF do not leave a stray character on
        // their last word.
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        // Tested only where a word would begin, so "a#b" is one word and "a #b" is just "a". A '#'
        // in quotes is not seen here either, because the quote character comes first.
        if (i == line.size() || line[i] == '#') break;
        std::string word;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
            const char c = line[i];
            if (c == '"' || c == '\'') {
                // Remembers where the quote began for the error message, which counts columns from
                // 1: in `run "abc` the quote has index 4 and is reported at column 5.
                const std::size_t open = i++;
                for (;;) {
                    if (i == line.size())
                        return R::failure("unterminated quote at column " +
                                          std::to_string(open + 1));
                    if (line[i] == c) {
                        ++i;
                        break;
                    }
                    // In "...", \" is a quote; other backslash pairs stay as
                    // they are for the step's own escape decoding.
                    if (c == '"' && line[i] == '\\' && i + 1 < line.size()) {
                        // Dropping the backslash only before a quote leaves DOS paths and escapes
                        // intact: "C:\DATA" keeps its backslash, and "\n" reaches decode_escapes
                        // as two characters.
                        if (line[i + 1] == '"') {
                            word += '"';
                        } else {
                            word += line[i];
                            word += line[i + 1];
                        }
                        // Both characters of the pair are consumed together. In "a\\" the second
                        // backslash is thus already used up and cannot turn the closing quote into
                        // a literal one.
                        i += 2;
                        continue;
                    }
                    word += line[i++];
                }
                // Goes on with the same word after the closing quote; the word ends only at an
                // unquoted blank or at the end of the line.
                continue;
            }
            word += c;
            ++i;
        }
        // Runs even when the word is empty, so "" counts as an argument and the step's own checks
        // decide whether it is allowed.
        words.push_back(std::move(word));
    }
    return R::success(std::move(words));
}

// Chooses the step by its first word and checks everything that can be checked without a
// connection. Each branch returns, either a filled step or an error that starts with the step's
// name. The strings are copied into the step, so the words need not outlive the call.
result<step> parse_step(std::span<const std::string> words) {
    if (words.empty()) return step_result::failure("no step given");
    const std::string& name = words[0];
    const auto args = words.subspan(1);

    if (name == "text") {
        if (args.empty()) return fail(name, "expected the text");
        // Options are not looked for here, so a text that contains "--" words is sent as written.
        const auto bytes = decode_escapes(join(args));
        if (!bytes.ok()) return fail(name, bytes.error);
        return step_result::success(text_step{bytes.value});
    }
    if (name == "packet") {
        const auto split = take_options(args, {{"reply", true}});
        if (!split.ok()) return fail(name, split.error);
        const auto& pos = split.value.positional;
        if (pos.empty()) return fail(name, "expected CODE [HEXBYTES...]");
        const auto code = parse_number(pos[0], 255);
        if (!code.ok()) return fail(name, "code " + code.error);
        // The first positional word is the code and is skipped; the others are the parameters.
        // They are counted after decoding, because the limit below applies to bytes and not to
        // words.
        const auto params = parse_hex_bytes(std::span(pos).subspan(1));
        if (!params.ok()) return fail(name, params.error);
        if (params.value.size() > 255)
            return fail(name, "at most 255 parameter bytes fit in a packet");
        packet_step p;
        p.code = static_cast<std::uint8_t>(code.value);
        p.params = params.value;
        if (const auto r = split.value.options.find("reply"); r != split.value.options.end()) {
            const auto n = parse_number(r->second, 65536);
            if (!n.ok()) return fail(name, "--reply " + n.error);
            // A flag separate from the count, because --reply=0 is a valid request: the runner
            // then still calls read_reply, with a length of 0, whereas leaving the option out
            // skips that call.
            p.read_reply = true;
            p.reply_bytes = n.value;
        }
        return step_result::success(p);
    }
    if (name == "read-sector") return parse_sector(name, sector_action::read, args);
    if (name == "write-sector") return parse_sector(name, sector_action::write, args);
    if (name == "expect-sector") return parse_sector(name, sector_action::expect, args);
    if (name == "clock") {
        if (!args.empty()) return fail(name, "takes no arguments");
        return step_result::success(clock_step{});
    }
    if (name == "keys") {
        if (!args.empty()) return fail(name, "takes no arguments");
        // Leaves `expected` unset, which makes the runner print whatever was typed without
        // comparing it.
        return step_result::success(keys_step{});
    }
    if (name == "expect-keys") {
        const auto keys = parse_hex_bytes(args);
        if (!keys.ok()) return fail(name, keys.error);
        // Sets `expected` even if the list is empty, and the runner then fails unless no keys were
        // typed. That differs from the plain keys step, where it stays unset.
        return step_result::success(keys_step{keys.value});
    }
    if (name == "query") {
        query_step q;
        if (args.size() > 1) return fail(name, "expected [48|52]");
        if (args.size() == 1) {
            const auto code = parse_number(args[0], 255);
            // A word that is no number and a number that is not allowed share one message, and
            // code.value is looked at only after ok(). Without an argument the default in
            // query_step, 48, stands.
            if (!code.ok() || (code.value != 48 && code.value != 52))
                return fail(name, "the query codes are 48 and 52");
            q.code = static_cast<std::uint8_t>(code.value);
        }
        return step_result::success(q);
    }
    if (name == "run") {
        if (args.empty()) return fail(name, "expected the command line");
        // The joined words are kept without decode_escapes, so backslashes in a DOS command line
        // survive.
        return step_result::success(run_step{join(args)});
    }
    if (name == "emulation") {
        // Here and in the two steps below, the parser checks only the number of words and the
        // range 0-255. The meanings listed in the usage text appear only when the word count is
        // wrong.
        const auto v = byte_args(name, args, 1, "N (0 none, 1 VT100, 2 GO51)");
        if (!v.ok()) return step_result::failure(v.error);
        return step_result::success(emulation_step{v.value[0]});
    }
    if (name == "colours" || name == "colors") {
        const auto v = byte_args(name, args, 2, "FG BG (PC colour numbers 0-15)");
        if (!v.ok()) return step_result::failure(v.error);
        return step_result::success(colours_step{v.value[0], v.value[1]});
    }
    if (name == "mode") {
        const auto v = byte_args(name, args, 1, "N (0 40x25, 1 80x25, 2 80x50)");
        if (!v.ok()) return step_result::failure(v.error);
        return step_result::success(mode_step{v.value[0]});
    }
    if (name == "sleep") {
        if (args.size() != 1) return fail(name, "expected MS");
        // The limit is 3,600,000 ms, one hour; --hold of the draw step uses the same one.
        const auto ms = parse_number(args[0], 3600 * 1000);
        if (!ms.ok()) return fail(name, ms.error);
        return step_result::success(sleep_step{ms.value});
    }
    if (name == "draw") {
        const auto split = take_options(args, {{"mode", true}, {"hold", true}});
        if (!split.ok()) return fail(name, split.error);
        // draw has only options, so a leftover word is an error. "draw 20" fails with "unexpected
        // '20'" instead of quietly using the default mode.
        if (!split.value.positional.empty())
            return fail(name, "unexpected '" + split.value.positional[0] + "'");
        draw_step d;
        const auto& o = split.value.options;
        if (o.contains("mode")) {
            const auto m = parse_number(o.at("mode"), 255);
            if (!m.ok() || (m.value != 20 && m.value != 21))
                return fail(name, "--mode is 20 or 21");
            d.mode = static_cast<std::uint8_t>(m.value);
        }
        if (o.contains("hold")) {
            const auto ms = parse_number(o.at("hold"), 3600 * 1000);
            if (!ms.ok()) return fail(name, "--hold " + ms.error);
            d.hold_ms = ms.value;
        }
        return step_result::success(d);
    }
    if (name == "demo") {
        const auto split = take_options(
            args, {{"fast", false}, {"seconds", true}, {"drive", true}, {"lsn", true}});
        if (!split.ok()) return fail(name, split.error);
        if (!split.value.positional.empty())
            return fail(name, "unexpected '" + split.value.positional[0] + "'");
        demo_step d;
        const auto& o = split.value.options;
        d.fast = o.contains("fast");
        if (o.contains("seconds")) {
            // At most 604,800 seconds, one week. Without the option `seconds` stays unset, which
            // is distinct from 0.
            const auto s = parse_number(o.at("seconds"), 7 * 24 * 3600);
            if (!s.ok()) return fail(name, "--seconds " + s.error);
            d.seconds = s.value;
        }
        if (o.contains("drive")) {
            const auto v = parse_number(o.at("drive"), 255);
            if (!v.ok()) return fail(name, "--drive " + v.error);
            d.drive = static_cast<std::uint8_t>(v.value);
        }
        if (o.contains("lsn")) {
            const auto v = parse_number(o.at("lsn"), 0xFFFFFFFFu);
            if (!v.ok()) return fail(name, "--lsn " + v.error);
            d.lsn = v.value;
        }
        return step_result::success(d);
    }
    // Tried last, after the names above. A filled optional may hold a step or an error, and both
    // are passed on unchanged.
    if (auto f = parse_file_step(name, args)) return std::move(*f);
    return step_result::failure("unknown step '" + name + "' (see --help)");
}

// Parses the whole text before returning anything, so a mistake in the last line is found before
// the first step can run. The first error ends the parse.
result<std::vector<script_line>> parse_script(std::string_view text) {
    using R = result<std::vector<script_line>>;
    std::vector<script_line> lines;
    std::size_t line_no = 0;
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // On a last line without a newline nl is npos, and substr then takes the rest. A newline
        // at the very end leaves an empty text, so it adds no extra line.
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // Counted before blank and comment lines are skipped, so the number matches what an editor
        // shows.
        ++line_no;
        const auto words = split_words(line);
        if (!words.ok()) return R::failure("line " + std::to_string(line_no) + ": " + words.error);
        if (words.value.empty()) continue;
        auto s = parse_step(words.value);
        if (!s.ok()) return R::failure("line " + std::to_string(line_no) + ": " + s.error);
        std::string source(line);
        // split_words ignores the '\r' of a CR LF ending, but the source is copied from the raw
        // line and later printed inside error messages, where it would send the cursor back.
        if (!source.empty() && source.back() == '\r') source.pop_back();
        lines.push_back(script_line{line_no, std::move(source), std::move(s.value)});
    }
    return R::success(std::move(lines));
}

// The limits and defaults in this text are typed by hand: 32768 repeats default_transfer_block and
// 65535 the checks in parse_transfer. Change them together. Backslashes are doubled for C++, so
// "\\e" prints as \e.
std::string steps_help() {
    return "Commands (also the lines of a script):\n"
           "  text STRING                    send terminal text (escapes \\e \\x1b \\n \\r \\t "
           "\\\\)\n"
           "  packet CODE [HEX...] [--reply=N]  send a request; read and print N reply bytes\n"
           "                                 (those after the AA FF FF header: query 48 has 2)\n"
           "  read-sector DRIVE LSN FILE     read a sector into FILE ('-' prints it in hex\n"
           "                                 and ASCII)\n"
           "  write-sector DRIVE LSN FILE    write FILE as a sector (padded with zeros)\n"
           "  expect-sector DRIVE LSN FILE   fail unless the sector equals FILE\n"
           "  clock                          read the PC's date and time\n"
           "  keys                           fetch the keys typed on the PC\n"
           "  expect-keys [HEX...]           fetch the keys; fail unless they are these\n"
           "  query [48|52]                  the server's query (answers 01 01)\n"
           "  run \"COMMAND LINE\"             run a command on the PC (taken literally; its\n"
           "                                 output shows on the PC screen)\n"
           "  emulation N                    0 none, 1 VT100, 2 GO51\n"
           "  colours FG BG                  text colours, PC numbers 0-15\n"
           "  mode N                         text mode: 0 40x25, 1 80x25, 2 80x50\n"
           "  sleep MS                       pause\n"
           "  draw [--mode 20|21] [--hold MS]  a picture in graphics mode 21 (default) or 20,\n"
           "                                 checked by reading pixels back, then text again\n"
           "  script FILE                    run FILE, one command per line, # comments\n"
           "  demo [--fast] [--seconds N] [--drive N] [--lsn N]\n"
           "                                 play a short session, then echo typed keys\n"
           "PC files (DOS names such as C:\\DATA\\FILE.TXT; C: is the server user's home):\n"
           "  dir [--all] [DOSPATH]          list a directory, sorted, with sizes (<DIR> for\n"
           "                                 directories; --all shows . and .. too)\n"
           "  cd [DOSPATH]                   change directory; print the current one\n"
           "  get DOSNAME LOCALFILE [--block=N]  copy a PC file here (blocks of N bytes,\n"
           "                                 default 32768, at most 65535; '-' prints it)\n"
           "  put LOCALFILE DOSNAME [--block=N]  copy a file here to the PC\n"
           "  type DOSNAME                   print a PC text file\n"
           "  mkdir DOSPATH | rmdir DOSPATH | del DOSNAME\n"
           "PC serial ports (the server's COM1-COM4):\n"
           "  serial-config N BAUD_ID BITS PARITY STOPS  settings for COMN's next open\n"
           "                                 (BAUD_ID 6 is 9600; PARITY 0 none, 1 odd, 2 even)\n"
           "  serial-open N                  open COMN: for the serial steps below\n"
           "  serial-write TEXT              send TEXT (escapes as for text)\n"
           "  serial-read COUNT              wait for COUNT bytes and print them\n"
           "  serial-read-line [MAX]         print what comes up to CR ... LF (at most MAX)\n"
           "  serial-close                   close the port\n";
}

} // namespace mk::sim
