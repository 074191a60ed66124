// The keyboard buffer's three sources and the chunking of each.
#include "keyboard/keyboard_buffer.hpp"

#include <cassert>

namespace mk {

const std::uint8_t* keyboard_buffer::get_keyboard_buffer(std::uint16_t* buffer_size) {
    assert(buffer_size != nullptr);
    // The text of a paste that ended in the previous call is freed here, which is when the pointer
    // handed out then stops being valid.
    finished_paste_.clear();
    finished_paste_.shrink_to_fit();

    if (imp_file_) {
        // A 600-byte file goes out as 255, 255 and 90 bytes. A file of exactly 255 bytes stays
        // open after its first chunk, and the next call returns a non-null pointer with count 0
        // and closes it.
        const std::size_t got = std::fread(import_bfr_.data(), 1, max_chunk, imp_file_.get());
        *buffer_size = static_cast<std::uint16_t>(got);
        // End of file and a read error both end the import; what was read
        // before still goes out.
        if (got != max_chunk) imp_file_.reset();
        return import_bfr_.data();
    }

    if (paste_bfr_size_ > 0) {
        const std::uint8_t* chunk = paste_buffer_.data() + paste_ptr_;
        if (paste_bfr_size_ > max_chunk) {
            *buffer_size = max_chunk;
            paste_ptr_ += max_chunk;
            paste_bfr_size_ -= max_chunk;
            return chunk;
        }
        *buffer_size = static_cast<std::uint16_t>(paste_bfr_size_);
        paste_bfr_size_ = 0;
        paste_ptr_ = 0;
        // Swapping moves the vector's storage without copying it, so chunk still points at live
        // bytes, and paste_buffer_ takes over the vector emptied above.
        finished_paste_.swap(paste_buffer_);
        return chunk;
    }

    if (keyb_write_ > 0) {
        *buffer_size = keyb_write_;
        keyb_write_ = 0;
        return keyb_buffer_.data();
    }

    *buffer_size = 0;
    return nullptr;
}

void keyboard_buffer::start_import(std::FILE* file) {
    imp_file_.reset(file);
}

void keyboard_buffer::paste_clipboard(const std::uint8_t* data, int size) {
    paste_buffer_.clear();
    paste_ptr_ = 0;
    paste_bfr_size_ = 0;
    if (data == nullptr || size <= 0) {
        paste_buffer_.shrink_to_fit();
        return;
    }
    paste_buffer_.assign(data, data + size);
    paste_bfr_size_ = static_cast<std::size_t>(size);
}

void keyboard_buffer::append(std::uint8_t byte) {
    if (full()) return;
    keyb_buffer_[keyb_write_++] = byte;
}

void keyboard_buffer::append_entry(std::span<const std::uint8_t, 4> slots) {
    for (std::uint8_t byte : slots) {
        // A zero slot is skipped and does not end the entry: {0x1B, 0, 0x41, 0} queues 0x1B and
        // 0x41.
        if (byte != 0) append(byte);
    }
}

} // namespace mk
