// One disk image opened for a command: the file, the lock that keeps the
// server and other runs away while it is used (shared to read, exclusive to
// change), the sector size (given, or found from the image), and the RBF
// volume on it. A reading command goes on when a server holds the image, with
// a note that it is being served; a changing command refuses and names the
// process that holds it.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/image_file.hpp"
#include "platform/host/image_lock.hpp"
#include "rbf/file_device.hpp"
#include "rbf/volume.hpp"

namespace mk::disk {

enum class image_access { read, change };

class image_session {
  public:
    // Nothing, with the reason in error, when the image cannot be used.
    // Notes (the image is being served) go to notes.
    static std::unique_ptr<image_session> open(const std::string& path, image_access access,
                                               std::optional<std::size_t> sector_size,
                                               std::string& error, std::ostream& notes);

    rbf::volume& vol() { return *volume_; }
    const std::string& path() const { return path_; }

  private:
    image_session() = default;

    std::string path_;
    image_file file_;
    std::optional<image_lock> lock_;
    std::unique_ptr<rbf::file_device> device_;
    std::optional<rbf::volume> volume_;
};

// Takes the lock for a changing command on an open image file; false with
// the reason (who holds it) in error. A file system that cannot lock gets a
// note and no lock.
bool lock_for_change(image_file& file, const std::string& path, std::optional<image_lock>& lock,
                     std::string& error, std::ostream& notes);

} // namespace mk::disk
