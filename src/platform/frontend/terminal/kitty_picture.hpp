// The pixel screen as a kitty graphics image, written without libchafa:
//  - The image is the picture at its own size (at most 720 x 480), in RGB,
//    compressed with zlib (o=z), in base64 chunks of at most 4096 bytes
//    (m=1 ... m=0). It is placed over the layout's cells (c=, r=): the
//    terminal scales it, so the bytes do not grow with the terminal's size.
//  - One image id (image_id) and one placement id: sending the image again
//    replaces it. Answers are switched off (q=2), so nothing comes back as
//    typed input.
//  - Once the image is shown, a span of cells is sent as an edit of the
//    image's frame (a=f, r=1) with the picture's pixels under those cells
//    (x=, y=, s=, v=), compressed too: a 10 x 10 change costs tens of bytes.
//  - The whole image is sent again when none is shown (at first, after
//    clear_images()), or the picture's size or the layout changed.
// The placement moves no cursor (C=1); the whole image's bytes start with
// the cursor at the layout's top-left cell. Pure logic, with zlib.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/frontend/terminal/picture_layout.hpp"

typedef struct z_stream_s z_stream;

namespace mk {

class kitty_picture {
  public:
    static constexpr unsigned image_id = 77;
    static constexpr unsigned placement_id = 1;
    // Payload bytes of one command (base64), as the protocol allows.
    static constexpr std::size_t chunk_bytes = 4096;

    kitty_picture() = default;
    ~kitty_picture();
    kitty_picture(const kitty_picture&) = delete;
    kitty_picture& operator=(const kitty_picture&) = delete;

    // Appends the bytes that show span (layout cells) of fb: the whole image
    // when it must be sent, else an edit of the pixels under span.
    void render(const frame_buffer& fb, const picture_layout& layout, cell_span span,
                std::string& out);

    // Bytes that delete the image and its data; the next render sends it whole.
    std::string clear_images();

    // The picture's pixels that the cells of span show (picture_layout's
    // sampling), clipped to the picture.
    static pixel_rect pixels_of(const picture_layout& layout, cell_span span);

  private:
    bool pack(const frame_buffer& fb, pixel_rect r);
    void send(const std::string& control, std::string& out) const;

    bool shown_ = false;
    int shown_w_ = 0, shown_h_ = 0;
    picture_layout shown_layout_{};
    z_stream* z_ = nullptr;            // kept between renders (its tables are 256 KB)
    std::vector<std::uint8_t> row_;    // one row of RGB
    std::vector<std::uint8_t> packed_; // the compressed pixels
};

} // namespace mk
