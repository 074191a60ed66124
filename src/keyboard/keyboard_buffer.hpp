// What the Dragon collects with its keyboard-buffer request: typed keys queued
// here, a text file being imported and clipboard text being pasted. Each
// collection hands over one chunk of at most 255 bytes from one source, in the
// priority import, paste, keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <vector>

#include "display/typed_key_source.hpp"

namespace mk {

class keyboard_buffer final : public typed_key_source {
  public:
    // One reply counts its bytes in a single byte.
    static constexpr std::uint16_t max_chunk = 255;

    keyboard_buffer() = default;
    keyboard_buffer(const keyboard_buffer&) = delete;
    keyboard_buffer& operator=(const keyboard_buffer&) = delete;

    // The next chunk to send and its count (0 to 255) in *buffer_size; null
    // when there is nothing. The bytes stay valid until the next call.
    // An import chunk of fewer than 255 bytes (0 included) ends the import.
    const std::uint8_t* get_keyboard_buffer(std::uint16_t* buffer_size) override;

    // Makes an open file the import source, taking ownership of it; a running
    // import is replaced and its file closed. Null just ends a running import.
    void start_import(std::FILE* file);
    bool importing() const { return imp_file_ != nullptr; }

    // Makes a copy of the text the paste source, replacing a pending paste.
    // Null data or size <= 0: no paste source.
    void paste_clipboard(const std::uint8_t* data, int size);
    bool pasting() const { return paste_bfr_size_ > 0; }
    std::size_t paste_bytes_left() const { return paste_bfr_size_; }

    // Typed keys. A byte that does not fit is dropped.
    void append(std::uint8_t byte);
    // A key map entry: each non-zero byte in slot order, while there is room.
    void append_entry(std::span<const std::uint8_t, 4> slots);
    bool full() const { return keyb_write_ >= max_chunk; }
    std::uint16_t keyb_write() const { return keyb_write_; }

  private:
    struct file_closer {
        void operator()(std::FILE* f) const { std::fclose(f); }
    };

    std::array<std::uint8_t, 256> keyb_buffer_{};
    std::uint16_t keyb_write_ = 0;

    std::array<std::uint8_t, 256> import_bfr_{};
    std::unique_ptr<std::FILE, file_closer> imp_file_{};

    // The held paste text; paste_ptr_ is the offset of the next byte.
    std::vector<std::uint8_t> paste_buffer_{};
    std::size_t paste_ptr_ = 0;
    std::size_t paste_bfr_size_ = 0;
    // A finished paste's text, kept until the next call so the last chunk
    // handed out stays valid.
    std::vector<std::uint8_t> finished_paste_{};
};

} // namespace mk
