// The host's end of a copy: reading a host file for put, writing one for get
// (into a temporary beside it, renamed into place only when complete, so a
// failed get never leaves half a file; a device or a pipe is written in
// place), dates between the host's clock and OS-9's (local time, as the
// Dragon keeps it), and text line ends (OS-9 ends a line with CR, Linux
// with LF).
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rbf/os9_date.hpp"

namespace mk::disk {

rbf::os9_date os9_date_of(std::time_t t);
std::time_t time_of(const std::array<std::uint8_t, 5>& modified);
rbf::os9_date now_date();

// LF, CR LF and CR all become CR.
std::vector<std::uint8_t> to_os9_text(std::span<const std::uint8_t> bytes);
// CR becomes LF.
std::vector<std::uint8_t> from_os9_text(std::span<const std::uint8_t> bytes);

class host_input {
  public:
    // false with the reason in error when path is not a readable regular file.
    bool open(const std::string& path, std::string& error);
    std::uint64_t size() const { return size_; }
    std::time_t modified() const { return modified_; }
    bool executable() const { return executable_; }
    // Exactly out.size() more bytes; false if the file ended early or failed.
    bool read(std::span<std::uint8_t> out);
    // The rest of the file (for text conversion).
    std::optional<std::vector<std::uint8_t>> read_all();

  private:
    std::ifstream in_;
    std::uint64_t size_ = 0;
    std::time_t modified_ = 0;
    bool executable_ = false;
};

class host_output {
  public:
    // "-" is standard output. A path named on the command line that is a
    // device or a pipe (/dev/null, a FIFO) is written in place, and one that
    // is a symbolic link replaces the file it leads to. Otherwise (and
    // always for the files of a tree) a temporary beside path.
    bool open(const std::string& path, bool named, std::string& error);
    bool write(std::span<const std::uint8_t> bytes);
    // Puts the file in place with the given modification time.
    bool commit(std::optional<std::time_t> modified, std::string& error);
    ~host_output();

  private:
    std::string path_;
    std::string temp_;
    int fd_ = -1;
    bool to_stdout_ = false;
    bool in_place_ = false;
};

} // namespace mk::disk
