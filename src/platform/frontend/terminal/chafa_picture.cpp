#include "platform/frontend/terminal/chafa_picture.hpp"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/frontend/terminal/terminal_palette.hpp"

namespace mk {

namespace {

// Chafa works out symbols on an 8 x 8 grid of pixels per cell.
constexpr int symbol_cell_pixels = 8;
constexpr int sixel_band = 6;

ChafaCanvasMode canvas_mode(picture_colours c) {
    switch (c) {
    case picture_colours::direct_rgb:
        return CHAFA_CANVAS_MODE_TRUECOLOR;
    case picture_colours::indexed_240:
        return CHAFA_CANVAS_MODE_INDEXED_240;
    case picture_colours::indexed_16:
        return CHAFA_CANVAS_MODE_INDEXED_16;
    case picture_colours::indexed_8:
        return CHAFA_CANVAS_MODE_INDEXED_8;
    case picture_colours::none:
        break;
    }
    return CHAFA_CANVAS_MODE_FGBG;
}

ChafaPixelMode pixel_mode(graphics_mode m) {
    switch (m) {
    case graphics_mode::sixel:
        return CHAFA_PIXEL_MODE_SIXELS;
    default:
        return CHAFA_PIXEL_MODE_SYMBOLS;
    }
}

int gcd(int a, int b) {
    while (b != 0) {
        const int t = a % b;
        a = b;
        b = t;
    }
    return a;
}

void cursor_to(int col, int row, std::string& out) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "\033[%d;%dH", row + 1, col + 1);
    out += buf;
}

} // namespace

chafa_picture::chafa_picture(graphics_mode protocol, picture_colours colours)
    : protocol_(protocol == graphics_mode::auto_detect ? graphics_mode::symbols : protocol),
      colours_(colours) {
    // Chafa's default starts a pool of threads (one per core) for every
    // canvas it prints and ends them again: for the few cells a change
    // covers that costs more than the drawing, and each new thread may leave
    // a malloc arena behind. One thread: the work stays on the caller's.
    chafa_set_n_threads(1);
    symbols_ = chafa_symbol_map_new();
    chafa_symbol_map_add_by_tags(
        symbols_, static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_SPACE));
    chafa_symbol_map_remove_by_tags(symbols_, CHAFA_SYMBOL_TAG_BAD);
    // The fallback entry knows every sequence chafa can write; which of
    // them are used is the canvas's choice of modes.
    term_info_ = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
}

chafa_picture::~chafa_picture() {
    if (term_info_ != nullptr) chafa_term_info_unref(term_info_);
    if (symbols_ != nullptr) chafa_symbol_map_unref(symbols_);
}

void chafa_picture::fill_geometry(picture_geometry& g) const {
    if (protocol_ == graphics_mode::symbols) {
        g.cell_image_w = g.cell_image_h = symbol_cell_pixels;
        g.row_step = 1;
        return;
    }
    g.cell_image_w = g.cell_px_w;
    g.cell_image_h = g.cell_px_h;
    // Sixel images are whole bands of six pixels: spans of rows that are.
    g.row_step = protocol_ == graphics_mode::sixel ? sixel_band / gcd(g.cell_px_h, sixel_band) : 1;
    // Images are never larger than a big monitor.
    g.max_cols = std::max(1, 2560 / std::max(1, g.cell_px_w));
    g.max_rows = std::max(1, 1920 / std::max(1, g.cell_px_h));
}

void chafa_picture::sample(const frame_buffer& fb, const picture_layout& layout, cell_span span) {
    const picture_geometry& g = layout.geometry();
    image_w_ = span.cols() * g.cell_image_w;
    image_h_ = span.rows() * g.cell_image_h;
    image_.resize(static_cast<std::size_t>(image_w_) * static_cast<std::size_t>(image_h_) * 4);
    std::array<std::uint32_t, 256> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = fb.rgb_of(static_cast<std::uint8_t>(i));
    std::vector<int> xs(static_cast<std::size_t>(image_w_));
    for (int x = 0; x < image_w_; ++x)
        xs[static_cast<std::size_t>(x)] = layout.source_x(span.col0 * g.cell_image_w + x);
    std::uint8_t* p = image_.data();
    for (int y = 0; y < image_h_; ++y) {
        const int sy = layout.source_y(span.row0 * g.cell_image_h + y);
        const std::uint8_t* row = fb.row(sy);
        for (int x = 0; x < image_w_; ++x) {
            const std::uint32_t c = rgb[row[xs[static_cast<std::size_t>(x)]]];
            *p++ = static_cast<std::uint8_t>(c >> 16);
            *p++ = static_cast<std::uint8_t>(c >> 8);
            *p++ = static_cast<std::uint8_t>(c);
            *p++ = 0xFF;
        }
    }
}

int chafa_picture::xterm_index(std::uint32_t rgb) {
    for (const auto& [known, index] : xterm_indices_)
        if (known == rgb) return index;
    const int index = terminal_palette::nearest_xterm_256(rgb);
    if (xterm_indices_.size() < 256) xterm_indices_.emplace_back(rgb, index);
    return index;
}

void chafa_picture::place_blocks(ChafaCanvas* canvas, const frame_buffer& fb,
                                 const picture_layout& layout, cell_span span) {
    const std::vector<block_cell>& cells = blocks_.compute(fb, layout, span);
    // The canvas takes cells only once it has been drawn; one pixel will do.
    const std::uint8_t black[4] = {0, 0, 0, 0xFF};
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, black, 1, 1, 4);
    std::size_t i = 0;
    for (int y = 0; y < span.rows(); ++y)
        for (int x = 0; x < span.cols(); ++x, ++i) {
            const block_cell& c = cells[i];
            chafa_canvas_set_char_at(canvas, x, y, c.glyph);
            // 256 colours: the xterm entries nearest to the picture's own
            // colours; 24-bit: those colours; 16 or 8: chafa's nearest.
            if (colours_ == picture_colours::indexed_240)
                chafa_canvas_set_raw_colors_at(canvas, x, y, xterm_index(c.fg), xterm_index(c.bg));
            else
                chafa_canvas_set_colors_at(canvas, x, y, static_cast<gint>(c.fg),
                                           static_cast<gint>(c.bg));
        }
}

void chafa_picture::render(const frame_buffer& fb, const picture_layout& layout, cell_span span,
                           std::string& out) {
    if (layout.empty() || span.empty() || fb.width() <= 0 || fb.height() <= 0) return;
    if (protocol_ == graphics_mode::kitty) {
        kitty_.render(fb, layout, span, out);
        out += "\033[0m";
        return;
    }
    const picture_geometry& g = layout.geometry();
    // Symbols in colour: the cells' symbols and colours are chosen here,
    // so that thin lines stay; chafa writes them in the terminal's colours.
    const bool blocks = protocol_ == graphics_mode::symbols && colours_ != picture_colours::none;
    if (!blocks) sample(fb, layout, span);
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_geometry(config, span.cols(), span.rows());
    chafa_canvas_config_set_cell_geometry(config, g.cell_image_w, g.cell_image_h);
    chafa_canvas_config_set_canvas_mode(config, canvas_mode(colours_));
    chafa_canvas_config_set_pixel_mode(config, pixel_mode(protocol_));
    chafa_canvas_config_set_symbol_map(config, symbols_);
    // The picture is a few flat colours: no dithering, no preprocessing.
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    if (blocks)
        place_blocks(canvas, fb, layout, span);
    else
        chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, image_.data(),
                                     image_w_, image_h_, image_w_ * 4);
    GString* printed = chafa_canvas_print(canvas, term_info_);
    const std::string_view text(printed->str, printed->len);
    const int col = layout.left() + span.col0;
    const int row = layout.top() + span.row0;
    if (protocol_ == graphics_mode::symbols) {
        // One line of cells per printed row, each placed by itself.
        std::size_t start = 0;
        for (int r = 0; r < span.rows() && start <= text.size(); ++r) {
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            cursor_to(col, row + r, out);
            out.append(text.substr(start, end - start));
            start = end + 1;
        }
    } else {
        cursor_to(col, row, out);
        out.append(text);
    }
    out += "\033[0m";
    g_string_free(printed, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
}

std::string chafa_picture::clear_images() {
    if (protocol_ == graphics_mode::kitty) return kitty_.clear_images();
    return {};
}

} // namespace mk
