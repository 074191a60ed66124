// Files the PC user names in the dialogs (import, export, capture, key
// maps), opened as C streams with a C mode ("rb", "wb", "wt", "ab", "r+b"...;
// 't' and 'b' make no difference here). Only regular files open: a
// directory, a device or a FIFO is refused without blocking on it, so a
// mistyped name cannot hang the program. "w" modes create the file (0644)
// or cut it to 0 bytes.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace mk {

struct file_closer {
    void operator()(std::FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

// Null when the file cannot be opened (or the mode is not a C mode); why,
// when given, then gets the reason ("No such file or directory", "not a
// regular file", ...).
file_handle open_user_file(const std::string& path, const char* mode, std::string* why = nullptr);

} // namespace mk
