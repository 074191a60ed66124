// The commands of mikorda-disk, one function each: the parsed arguments in,
// the exit status out (0 done, 1 failed or, for check, problems found).
// Results go to out, error lines ("mikorda-disk: ...") and notes to err.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

namespace mk::disk {

struct common_args {
    std::string image;
    std::optional<std::size_t> sector_size; // nothing: found from the image
};

struct create_args {
    std::string image;
    std::uint64_t size_bytes = 0;
    std::size_t sector_size = 256;
    std::optional<std::string> name;
    std::uint32_t cluster = 0;
    bool force = false;
};
struct ls_args {
    common_args common;
    std::string path = "/";
    bool long_form = false;
    bool recursive = false;
};
struct get_args {
    common_args common;
    std::string path;
    std::string host; // empty: the last name of path, in the working directory
    bool text = false;
    bool recursive = false;
};
struct put_args {
    common_args common;
    std::string host;
    std::string path;
    bool text = false;
    bool recursive = false;
};
struct rm_args {
    common_args common;
    std::vector<std::string> paths;
    bool recursive = false;
};
struct mv_args {
    common_args common;
    std::string from;
    std::string to;
};
struct attr_args {
    common_args common;
    std::string path;
    std::vector<std::string> changes; // empty: show the attributes
};
struct check_args {
    common_args common;
    bool repair = false;
};

int run_create(const create_args& a, std::ostream& out, std::ostream& err);
int run_info(const common_args& a, std::ostream& out, std::ostream& err);
int run_ls(const ls_args& a, std::ostream& out, std::ostream& err);
int run_get(const get_args& a, std::ostream& out, std::ostream& err);
int run_put(const put_args& a, std::ostream& out, std::ostream& err);
int run_mkdir(const common_args& a, const std::vector<std::string>& paths, std::ostream& out,
              std::ostream& err);
int run_rm(const rm_args& a, std::ostream& out, std::ostream& err);
int run_mv(const mv_args& a, std::ostream& out, std::ostream& err);
int run_attr(const attr_args& a, std::ostream& out, std::ostream& err);
int run_check(const check_args& a, std::ostream& out, std::ostream& err);

// "4M", "720K", "1048576": a size in bytes; nothing if it is not one.
std::optional<std::uint64_t> parse_size(const std::string& text);

// The one error line every command prints.
int fail(std::ostream& err, const std::string& message);

} // namespace mk::disk
