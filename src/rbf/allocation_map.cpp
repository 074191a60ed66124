// The allocation map's bits and its search for free space.
#include "rbf/allocation_map.hpp"

#include <algorithm>

namespace mk::rbf {
namespace {

// Splits a free stretch into runs no longer than max_run.
void add_split(std::vector<cluster_run>& out, std::uint32_t first, std::uint32_t count,
               std::uint32_t max_run) {
    // A stretch of 10 with max_run 4 gives runs of 4, 4 and 2. max_run must not be 0, or count
    // would never shrink; find_free() rejects that beforehand.
    while (count > 0) {
        const std::uint32_t n = std::min(count, max_run);
        out.push_back({first, n});
        first += n;
        count -= n;
    }
}

} // namespace

// clusters_ is capped at the bits the map holds, so 10 bytes with 100 clusters gives 80, and loops
// up to clusters_ stay inside bytes_. The cap reads bytes_, which is declared, and so initialised,
// before clusters_.
allocation_map::allocation_map(std::vector<std::uint8_t> bytes, std::uint32_t clusters)
    : bytes_(std::move(bytes)),
      clusters_(static_cast<std::uint32_t>(std::min<std::uint64_t>(clusters, bytes_.size() * 8))) {}

bool allocation_map::in_use(std::uint32_t cluster) const {
    // The limit is the map's size and not clusters_, so that tail_bits_set() can read the bits
    // past the last cluster. Beyond the map everything counts as used. Cluster 10 is mask 0x20 of
    // byte 1.
    if (cluster >= bytes_.size() * 8) return true;
    return (bytes_[cluster / 8] & (0x80 >> (cluster % 8))) != 0;
}

void allocation_map::mark(std::uint32_t first, std::uint32_t count, bool used) {
    // Added in 64 bits, so a large first + count cannot wrap round. Clipping to clusters_ leaves
    // the tail bits as they are.
    const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{first} + count, clusters_);
    for (std::uint64_t c = first; c < end; ++c) {
        const auto bit = static_cast<std::uint8_t>(0x80 >> (c % 8));
        if (used)
            bytes_[c / 8] |= bit;
        else
            bytes_[c / 8] = static_cast<std::uint8_t>(bytes_[c / 8] & ~bit);
    }
}

bool allocation_map::range_free(std::uint32_t first, std::uint32_t count) const {
    // Once this test has passed, first + count fits in 32 bits and the loop's own sum cannot wrap.
    // A count of 0 within the disk is free.
    if (std::uint64_t{first} + count > clusters_) return false;
    for (std::uint32_t c = first; c < first + count; ++c)
        if (in_use(c)) return false;
    return true;
}

std::uint32_t allocation_map::free_clusters() const {
    std::uint32_t n = 0;
    for (std::uint32_t c = 0; c < clusters_; ++c) {
        // A full byte holds no free cluster and is skipped whole; adding 7 here and 1 in the loop
        // header makes 8.
        if (c % 8 == 0 && c + 8 <= clusters_ && bytes_[c / 8] == 0xFF) {
            c += 7;
            continue;
        }
        if (!in_use(c)) ++n;
    }
    return n;
}

bool allocation_map::tail_bits_set() const {
    for (std::uint64_t c = clusters_; c < bytes_.size() * 8; ++c)
        if (!in_use(static_cast<std::uint32_t>(c))) return false;
    return true;
}

void allocation_map::set_tail_bits() {
    for (std::uint64_t c = clusters_; c < bytes_.size() * 8; ++c)
        bytes_[c / 8] |= static_cast<std::uint8_t>(0x80 >> (c % 8));
}

std::optional<std::vector<cluster_run>>
allocation_map::find_free(std::uint32_t count, std::uint32_t max_run, std::size_t max_runs) const {
    if (count == 0) return std::vector<cluster_run>{};
    if (max_run == 0 || max_runs == 0) return std::nullopt;
    // Every free stretch, in disk order.
    std::vector<cluster_run> stretches;
    std::uint64_t total_free = 0;
    for (std::uint32_t c = 0; c < clusters_;) {
        // May step past clusters_ in the last byte, which just ends the loop.
        if (c % 8 == 0 && bytes_[c / 8] == 0xFF) {
            c += 8;
            continue;
        }
        if (in_use(c)) {
            ++c;
            continue;
        }
        std::uint32_t end = c;
        while (end < clusters_ && !in_use(end))
            ++end;
        stretches.push_back({c, end - c});
        total_free += end - c;
        c = end;
    }
    // From here on the stretches together hold count, so the largest-first loop below always
    // brings left down to 0.
    if (total_free < count) return std::nullopt;
    std::vector<cluster_run> runs;
    // First fit: the first stretch that holds it all.
    for (const cluster_run& s : stretches)
        if (s.count >= count) {
            add_split(runs, s.first, count, max_run);
            break;
        }
    if (runs.empty()) {
        // Largest stretches first, for the fewest segments; then in disk order.
        std::stable_sort(
            stretches.begin(), stretches.end(),
            [](const cluster_run& a, const cluster_run& b) { return a.count > b.count; });
        // For 10 clusters and free stretches of 3, 6 and 4, none is enough alone: the 6 is taken
        // whole, then the 4, and the 3 stays untouched. The last stretch used is taken from its
        // start and only as far as needed.
        std::uint32_t left = count;
        for (const cluster_run& s : stretches) {
            if (left == 0) break;
            const std::uint32_t n = std::min(left, s.count);
            add_split(runs, s.first, n, max_run);
            left -= n;
            if (runs.size() > max_runs) return std::nullopt;
        }
        // The stretches were taken by size, so the runs are put back in disk order for the caller.
        std::sort(runs.begin(), runs.end(),
                  [](const cluster_run& a, const cluster_run& b) { return a.first < b.first; });
    }
    // Applies to the first-fit result too: one stretch can still be split into more than max_runs
    // pieces by max_run.
    if (runs.size() > max_runs) return std::nullopt;
    return runs;
}

} // namespace mk::rbf
