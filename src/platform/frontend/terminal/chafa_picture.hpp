// Turns spans of the pixel screen into the bytes a terminal shows them with:
// Unicode block symbols in 24-bit, 256, 16 or 8 colours (or foreground/
// background only) and sixel images through libchafa; kitty graphics images
// through kitty_picture (the picture at its own size, compressed, and only
// the changed pixels once it is shown).
//  - Symbols in colour: block_cells picks each cell's symbol and two
//    colours (thin lines kept, the picture's own colours); chafa writes
//    them, in 256 colours as the xterm entries nearest to them. Without
//    colours chafa picks the symbols itself.
//  - A span is a rectangle of whole layout cells; its image is sampled from
//    the frame buffer (each image pixel the picture pixel under its centre,
//    see picture_layout) at exactly the size chafa draws the cells with, so
//    chafa does not scale again and a span drawn alone looks as it does in a
//    whole picture.
//  - The bytes put the cursor at the span's top-left cell themselves
//    (symbols: at every row; a kitty image at the picture's top-left cell,
//    a kitty edit nowhere), end with the colours reset, and leave the
//    cursor somewhere inside the picture's cells or just past them.
//  - Kitty images stay on the terminal; clear_images() gives the bytes
//    that delete them (other protocols draw over the text cells, and
//    clearing the screen removes them), and the next span is drawn as the
//    whole image again.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/frontend/terminal/block_cells.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"
#include "platform/frontend/terminal/kitty_picture.hpp"
#include "platform/frontend/terminal/picture_layout.hpp"

typedef struct ChafaCanvas ChafaCanvas;
typedef struct ChafaSymbolMap ChafaSymbolMap;
typedef struct ChafaTermInfo ChafaTermInfo;

namespace mk {

class chafa_picture {
  public:
    // protocol: sixel, kitty or symbols (auto_detect draws symbols).
    chafa_picture(graphics_mode protocol, picture_colours colours);
    ~chafa_picture();
    chafa_picture(const chafa_picture&) = delete;
    chafa_picture& operator=(const chafa_picture&) = delete;

    graphics_mode protocol() const { return protocol_; }
    picture_colours colours() const { return colours_; }

    // The layout's cell image size and row step for this protocol, on a
    // terminal whose cells are cell_px_w x cell_px_h screen pixels.
    void fill_geometry(picture_geometry& g) const;

    // Appends the bytes that draw span (layout cells) of fb at its place.
    void render(const frame_buffer& fb, const picture_layout& layout, cell_span span,
                std::string& out);

    // Bytes that remove every image this renderer left (empty if none can stay).
    std::string clear_images();

  private:
    void sample(const frame_buffer& fb, const picture_layout& layout, cell_span span);
    void place_blocks(ChafaCanvas* canvas, const frame_buffer& fb, const picture_layout& layout,
                      cell_span span);
    int xterm_index(std::uint32_t rgb);

    graphics_mode protocol_;
    picture_colours colours_;
    ChafaSymbolMap* symbols_ = nullptr;
    ChafaTermInfo* term_info_ = nullptr;
    std::vector<std::uint8_t> image_; // RGBA of the span being drawn
    int image_w_ = 0;
    int image_h_ = 0;
    block_cells blocks_;
    kitty_picture kitty_;
    std::vector<std::pair<std::uint32_t, int>> xterm_indices_; // nearest xterm-256 entries
};

} // namespace mk
