// Opening an image: file, lock, sector size, volume.
#include "mikorda_disk/image_session.hpp"

#include <cerrno>
#include <cstring>
#include <ostream>

namespace mk::disk {

// Builds a usable volume from an image path in a fixed order: open the file, lock it, settle the
// sector size, then open the volume on a device of that size. The lock comes before anything is
// read through a device, so a changing command does not look at an image that another process
// holds. lock_for_change returns true in two cases, with the lock held or with none because
// locking itself failed; holder.error tells that second case from a lock held elsewhere.
bool lock_for_change(image_file& file, const std::string& path, std::optional<image_lock>& lock,
                     std::string& error, std::ostream& notes) {
    lock_holder holder;
    lock = image_lock::try_lock(file.fd(), lock_mode::exclusive, &holder);
    if (lock) return true;
    if (holder.error != 0) {
        notes << "mikorda-disk: note: " << path << " cannot be locked ("
              << std::strerror(holder.error) << "); make sure no server is serving it\n";
        return true;
    }
    error = path + " is in use by " + describe_holder(holder) +
            " (a server serving it, or another mikorda-disk); not changed";
    return false;
}

std::unique_ptr<image_session> image_session::open(const std::string& path, image_access access,
                                                   std::optional<std::size_t> sector_size,
                                                   std::string& error, std::ostream& notes) {
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<image_session> s(new image_session());
    s->path_ = path;
    std::string why;
    const auto mode = access == image_access::read ? image_file::open_mode::read_only
                                                   : image_file::open_mode::read_write;
    if (!s->file_.open(path, mode, &why)) {
        error = path + ": " + why;
        return nullptr;
    }
    if (access == image_access::change) {
        if (!lock_for_change(s->file_, path, s->lock_, error, notes)) return nullptr;
    } else {
        lock_holder holder;
        s->lock_ = image_lock::try_lock(s->file_.fd(), lock_mode::shared, &holder);
        // Unlike a change, a read goes on without the lock in both cases; only the note differs.
        if (!s->lock_) {
            if (holder.error != 0)
                notes << "mikorda-disk: note: " << path << " cannot be locked ("
                      << std::strerror(holder.error) << ")\n";
            else
                // The one that holds it is a server, or another run of this
                // program changing the image.
                notes << "mikorda-disk: note: " << path
                      << (holder.program == "mikorda-disk" ? " is being changed by "
                                                           : " is being served by ")
                      << describe_holder(holder) << "; what it holds may change meanwhile\n";
        }
    }
    // 0 stands for "not given". The image is then looked at through a device of each size, and the
    // probe picks between them.
    std::size_t ss = sector_size.value_or(0);
    if (ss == 0) {
        rbf::file_device small(s->file_, 256);
        rbf::file_device large(s->file_, 512);
        ss = rbf::volume::probe_sector_size(small, large);
    }
    // Members are destroyed in reverse order of declaration: the volume first, then its device,
    // the lock and the file. Keep that order when adding members.
    s->device_ = std::make_unique<rbf::file_device>(s->file_, ss);
    auto vol = rbf::volume::open(*s->device_);
    if (!vol.ok()) {
        error = path + ": " + vol.error();
        return nullptr;
    }
    s->volume_.emplace(std::move(vol.value()));
    return s;
}

} // namespace mk::disk
