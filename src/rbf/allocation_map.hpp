// The allocation map: one bit per cluster, bit 7 of byte 0 for cluster 0,
// 1 for in use. The map covers map_bytes x 8 bits; only the first
// `clusters` of them name clusters of the disk (the rest are set, so they
// are never handed out). Free space is found first-fit as one run, or else
// as few runs as possible, largest first.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace mk::rbf {

struct cluster_run {
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    friend bool operator==(const cluster_run&, const cluster_run&) = default;
};

class allocation_map {
  public:
    allocation_map() = default;
    // bytes is the map as stored (DD.MAP bytes); clusters how many of its
    // bits name clusters of the disk.
    allocation_map(std::vector<std::uint8_t> bytes, std::uint32_t clusters);

    std::uint32_t clusters() const { return clusters_; }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    bool in_use(std::uint32_t cluster) const;
    // Marks count clusters from first (clipped to the disk) as used or free.
    void mark(std::uint32_t first, std::uint32_t count, bool used);
    bool range_free(std::uint32_t first, std::uint32_t count) const;
    std::uint32_t free_clusters() const;
    // Whether the bits past the disk's last cluster are all set.
    bool tail_bits_set() const;
    void set_tail_bits();

    // Free runs holding count clusters together, none longer than
    // max_run (longer free stretches give several runs), at most max_runs
    // of them; nothing if the free space is too small or too scattered.
    // The map is not changed.
    std::optional<std::vector<cluster_run>> find_free(std::uint32_t count, std::uint32_t max_run,
                                                      std::size_t max_runs) const;

  private:
    std::vector<std::uint8_t> bytes_;
    std::uint32_t clusters_ = 0;
};

} // namespace mk::rbf
