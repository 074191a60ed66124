// create: a new image holding an empty RBF file system, and info: what its
// identification sector and map say.
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <random>

#include "mikorda_disk/commands.hpp"
#include "mikorda_disk/host_side.hpp"
#include "mikorda_disk/image_session.hpp"
#include "rbf/formatter.hpp"

namespace mk::disk {

// Turns a requested size into a freshly formatted image, and supplies the error line and the size
// parser that other commands use too. run_create first settles what can be refused without
// touching the host's disk: the sector size, whole sectors, the RBF limit and the formatter's
// plan. Only then does it open the file, take the lock, set the length and write the file system.
// Failures go through fail, whose 1 doubles as the exit status.
int fail(std::ostream& err, const std::string& message) {
    err << "mikorda-disk: " << message << '\n';
    return 1;
}

// Digits first, then at most one unit letter: "64K" gives 64 << 10 = 65536, while "K", "64KB" and
// "1.5M" give nothing.
std::optional<std::uint64_t> parse_size(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Tested before each multiplication, so the decimal value stays near ten times 2^40 at
        // most and the step by ten cannot wrap.
        if (value > (std::uint64_t{1} << 40)) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    const std::string unit = text.substr(i);
    if (unit.empty()) return value;
    if (unit == "K" || unit == "k") return value << 10;
    if (unit == "M" || unit == "m") return value << 20;
    if (unit == "G" || unit == "g") return value << 30;
    return std::nullopt;
}

int run_create(const create_args& a, std::ostream& out, std::ostream& err) {
    if (a.sector_size != 256 && a.sector_size != 512)
        return fail(err, "--sector-size must be 256 or 512");
    if (a.size_bytes % a.sector_size != 0)
        return fail(err, "--size must be a whole number of " + std::to_string(a.sector_size) +
                             "-byte sectors");
    const std::uint64_t sectors = a.size_bytes / a.sector_size;
    rbf::format_options o;
    // Clamped so that narrowing cannot wrap a huge count into a small one; the next test, on the
    // full count, refuses it.
    o.total_sectors = static_cast<std::uint32_t>(std::min<std::uint64_t>(sectors, 0xFFFFFFFFu));
    if (sectors > rbf::max_total_sectors)
        return fail(err, a.image + ": " + std::to_string(sectors) +
                             " sectors is more than the RBF limit of 16777215");
    o.cluster_sectors = a.cluster;
    o.name = a.name.value_or(std::filesystem::path(a.image).stem().string());
    o.created = now_date();
    std::random_device random;
    o.disk_id = static_cast<std::uint16_t>(random());
    // Planned before the file is opened, so options the formatter refuses neither leave a new file
    // behind nor disturb an old one.
    auto planned = rbf::formatter::plan(o, a.sector_size);
    if (!planned.ok()) return fail(err, a.image + ": " + planned.error());

    image_file file;
    std::string why;
    const auto mode =
        a.force ? image_file::open_mode::create_replace : image_file::open_mode::create_new;
    if (!file.open(a.image, mode, &why)) {
        std::error_code ec;
        if (!a.force && std::filesystem::exists(a.image, ec))
            return fail(err, a.image + ": already exists (--force replaces it)");
        return fail(err, a.image + ": " + why);
    }
    // A replaced image is emptied only once no one else has it open.
    std::optional<image_lock> lock;
    if (!lock_for_change(file, a.image, lock, why, err)) return fail(err, why);
    // A new file that could not be made whole is taken away again.
    auto give_up = [&](const std::string& message) {
        std::error_code ec;
        // With --force the path may have held an image before this run, so only a file made by
        // create_new is removed.
        if (!a.force) std::filesystem::remove(a.image, ec);
        return fail(err, a.image + ": " + message);
    };
    rbf::file_device device(file, a.sector_size);
    // Going through length 0 drops the old contents of a replaced image. The product is size_bytes
    // again, as a remainder was refused above.
    if (!file.truncate_to(0) || !file.truncate_to(sectors * a.sector_size))
        return give_up(file.last_error());
    const rbf::status s = rbf::formatter::write(device, o);
    if (!s.ok()) return give_up(s.error());
    out << a.image << ": " << sectors << " sectors of " << a.sector_size << " bytes, clusters of "
        << planned->cluster_sectors << ", named \"" << o.name << "\"\n";
    return 0;
}

} // namespace mk::disk
