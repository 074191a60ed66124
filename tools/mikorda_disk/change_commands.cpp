// mkdir, rm, mv and attr: the changes to an image's tree and attributes.
// attr takes OS-9's attribute words: r w e s pr pw pe to set, the same with
// a leading '-' to clear, or a whole mask of eight letters ("-----ewr").
#include <ostream>

#include "mikorda_disk/commands.hpp"
#include "mikorda_disk/host_side.hpp"
#include "mikorda_disk/image_session.hpp"
#include "rbf/disk_check.hpp"
#include "rbf/file_system.hpp"

namespace mk::disk {
namespace {

// Runs the commands that change an image in place, and the check that can mend one. Each opens an
// image session first, asking for change access only when it may write, and passes every error
// through fail, whose result becomes the exit status. The tree commands and attr then work through
// a file_system built on the session's volume and the current date, while check puts a disk_check
// on the same volume. For attr, the table below and apply_changes work out the new attributes
// purely in memory, before anything is set.
struct attribute_word {
    const char* word;
    std::uint8_t bit;
};
constexpr attribute_word attribute_words[] = {
    {"r", rbf::attr::read},
    {"w", rbf::attr::write},
    {"e", rbf::attr::execute},
    {"s", rbf::attr::single_user},
    {"pr", rbf::attr::public_read},
    {"pw", rbf::attr::public_write},
    {"pe", rbf::attr::public_execute},
};

// The attributes after the changes; nothing, with the reason, for a word
// that is not one.
std::optional<std::uint8_t> apply_changes(std::uint8_t attributes,
                                          const std::vector<std::string>& changes,
                                          std::string& error) {
    // Words apply from left to right, each to the result of the one before, so a later word wins
    // over an earlier one and a whole mask discards the permission changes made before it.
    for (const std::string& change : changes) {
        // No single word is eight characters long, so the length and the letter set are enough to
        // tell a mask from a word.
        if (change.size() == 8 && change.find_first_not_of("dsewr-") == std::string::npos) {
            std::uint8_t mask = 0;
            for (int i = 0; i < 8; ++i) {
                const char c = change[static_cast<std::size_t>(i)];
                if (c == '-') continue;
                // A letter counts only in its own column: "-----ewr" has e, w and r at positions
                // 5, 6 and 7, which set 0x04, 0x02 and 0x01 and give 0x07, while "r-------" is
                // refused at position 0.
                if (c != rbf::attr::letters[i]) {
                    error = "\"" + change + "\" is not an attribute mask (dsewrewr, '-' for off)";
                    return std::nullopt;
                }
                mask |= static_cast<std::uint8_t>(0x80 >> i);
            }
            // A mask has to state the directory bit as the file already has it, so a directory's
            // mask must keep its d and a plain file's must not have one.
            if ((mask & rbf::attr::directory) != (attributes & rbf::attr::directory)) {
                error = "the directory attribute cannot be changed";
                return std::nullopt;
            }
            attributes = mask;
            continue;
        }
        const bool clear = !change.empty() && change[0] == '-';
        // The condition serves as the offset, 1 to skip a sign and 0 for none: "-pw" gives "pw"
        // with clear set, "+r" gives "r". An empty change or a lone sign leaves an empty word,
        // which matches nothing in the table and is refused below.
        const std::string word =
            change.substr(!change.empty() && (change[0] == '-' || change[0] == '+'));
        const attribute_word* found = nullptr;
        for (const attribute_word& w : attribute_words)
            if (word == w.word) found = &w;
        // d is not in the table, so it is caught here to get its own message, whichever sign it
        // has.
        if (word == "d") {
            error = "the directory attribute cannot be changed";
            return std::nullopt;
        }
        if (found == nullptr) {
            error = "\"" + change +
                    "\" is not an attribute (r w e s pr pw pe, '-' before one clears it)";
            return std::nullopt;
        }
        attributes = clear ? static_cast<std::uint8_t>(attributes & ~found->bit)
                           : static_cast<std::uint8_t>(attributes | found->bit);
    }
    return attributes;
}

} // namespace

int run_mkdir(const common_args& a, const std::vector<std::string>& paths, std::ostream&,
              std::ostream& err) {
    std::string error;
    auto session = image_session::open(a.image, image_access::change, a.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::file_system files(session->vol(), now_date());
    int status = 0;
    // A path that fails does not stop the ones after it, and a later success does not reset the
    // status.
    for (const std::string& p : paths) {
        auto made = files.make_directory(p);
        if (!made.ok()) status = fail(err, made.error());
    }
    return status;
}

int run_rm(const rm_args& a, std::ostream&, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::change, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::file_system files(session->vol(), now_date());
    int status = 0;
    for (const std::string& p : a.paths) {
        const rbf::status s = files.remove(p, a.recursive);
        if (!s.ok()) status = fail(err, s.error());
    }
    return status;
}

int run_mv(const mv_args& a, std::ostream&, std::ostream& err) {
    std::string error;
    auto session =
        image_session::open(a.common.image, image_access::change, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::file_system files(session->vol(), now_date());
    const rbf::status s = files.move(a.from, a.to);
    return s.ok() ? 0 : fail(err, s.error());
}

int run_attr(const attr_args& a, std::ostream& out, std::ostream& err) {
    std::string error;
    // Without changes the command only shows the attributes, so read access is enough.
    const auto access = a.changes.empty() ? image_access::read : image_access::change;
    auto session = image_session::open(a.common.image, access, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::file_system files(session->vol(), now_date());
    auto fd = files.descriptor(a.path);
    if (!fd.ok()) return fail(err, fd.error());
    if (a.changes.empty()) {
        out << rbf::attribute_letters(fd->attributes) << '\n';
        return 0;
    }
    // All the words are judged before set_attributes is called, so one bad word among good ones
    // leaves the file's attributes as they were.
    const auto changed = apply_changes(fd->attributes, a.changes, error);
    if (!changed) return fail(err, error);
    const rbf::status s = files.set_attributes(a.path, *changed);
    if (!s.ok()) return fail(err, s.error());
    out << rbf::attribute_letters(*changed) << '\n';
    return 0;
}

int run_check(const check_args& a, std::ostream& out, std::ostream& err) {
    std::string error;
    const auto access = a.repair ? image_access::change : image_access::read;
    auto session = image_session::open(a.common.image, access, a.common.sector_size, error, err);
    if (!session) return fail(err, error);
    rbf::disk_check check(session->vol());
    rbf::check_report report = check.run();
    // These are the problems as first found, listed before any repair, so the output also names
    // those that are mended afterwards.
    for (const std::string& p : report.problems)
        out << a.common.image << ": " << p << '\n';
    if (a.repair && report.unused_kept)
        out << a.common.image
            << ": sectors marked in the map but used by nothing stay marked: the walk could not "
               "read every directory, and they may hold files below one\n";
    // With nothing mendable there is no second run, and the first report decides the summary and
    // the status.
    if (a.repair && report.mendable > 0) {
        const rbf::status s = check.repair(report);
        if (!s.ok()) return fail(err, s.error());
        // Both notes describe what the first run found, so they have to come before the report is
        // replaced below.
        if (!report.entry_fixes.empty())
            out << a.common.image << ": " << report.entry_fixes.size()
                << (report.entry_fixes.size() == 1 ? " directory entry is mended\n"
                                                   : " directory entries are mended\n");
        if (report.map_differs) out << a.common.image << ": the allocation map is mended\n";
        // The second run makes the summary and the status speak for the image after the repair:
        // three problems all mended end as clean with status 0, while one left over is listed as
        // "still" and gives 1.
        report = check.run();
        for (const std::string& p : report.problems)
            out << a.common.image << ": still: " << p << '\n';
    }
    out << a.common.image << ": " << report.files << (report.files == 1 ? " file, " : " files, ")
        << report.directories << (report.directories == 1 ? " directory" : " directories")
        << (report.clean() ? ", clean\n"
                           : ", " + std::to_string(report.problems.size()) + " problem(s)\n");
    return report.clean() ? 0 : 1;
}

} // namespace mk::disk
