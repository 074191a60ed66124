// What the copy functions ask of the user interface: a file name typed into
// the "File Save" prompt, opened with a C mode ("wb" binary; "wt", text,
// opens the same way: the capture writes its CR LF itself), and a
// self-closing message box. The dialogs live in the user interface above
// the display; they implement this.
#pragma once

#include <string_view>

#include "platform/host/user_file.hpp"

namespace mk {

class file_prompts {
  public:
    virtual ~file_prompts() = default;
    // The opened file, or null when nothing could be opened (an empty name
    // included).
    virtual file_handle open_save_file(std::string_view file_prompt, const char* mode_str) = 0;
    virtual void message_box(std::string_view title, std::string_view msg) = 0;
};

} // namespace mk
