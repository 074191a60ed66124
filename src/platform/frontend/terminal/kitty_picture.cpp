#include "platform/frontend/terminal/kitty_picture.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "platform/frontend/desktop_text.hpp"

namespace mk {

namespace {

// Raw bytes per chunk: base64 makes 4 of every 3, so whole chunks come out
// at exactly chunk_bytes with no padding inside the stream.
constexpr std::size_t raw_chunk = kitty_picture::chunk_bytes / 4 * 3;

// The picture is a few flat colours: zlib's usual level packs it to a few
// per cent of its RGB size at a few milliseconds for the whole picture.
constexpr int zlib_level = Z_DEFAULT_COMPRESSION;

template <class... Ints> std::string printed(const char* format, Ints... values) {
    char buf[128];
    std::snprintf(buf, sizeof buf, format, values...);
    return buf;
}

} // namespace

kitty_picture::~kitty_picture() {
    if (z_ != nullptr) {
        deflateEnd(z_);
        delete z_;
    }
}

pixel_rect kitty_picture::pixels_of(const picture_layout& layout, cell_span span) {
    if (layout.empty() || span.empty()) return {};
    const picture_geometry& g = layout.geometry();
    // Cell c shows the picture's pixels [c * size / cells, (c + 1) * size / cells),
    // rounded outwards (as picture_layout::cells_of counts them).
    const auto first = [](int cell, int cells, int size) {
        return static_cast<int>(static_cast<long>(cell) * size / cells);
    };
    const auto past = [](int cell, int cells, int size) {
        return static_cast<int>((static_cast<long>(cell) * size + cells - 1) / cells);
    };
    const int x0 = std::clamp(first(span.col0, layout.cols(), g.picture_w), 0, g.picture_w);
    const int x1 = std::clamp(past(span.col1, layout.cols(), g.picture_w), 0, g.picture_w);
    const int y0 = std::clamp(first(span.row0, layout.rows(), g.picture_h), 0, g.picture_h);
    const int y1 = std::clamp(past(span.row1, layout.rows(), g.picture_h), 0, g.picture_h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool kitty_picture::pack(const frame_buffer& fb, pixel_rect r) {
    packed_.clear();
    if (z_ == nullptr) {
        z_ = new z_stream{};
        if (deflateInit(z_, zlib_level) != Z_OK) {
            delete z_;
            z_ = nullptr;
            return false;
        }
    } else if (deflateReset(z_) != Z_OK) {
        return false;
    }
    std::array<std::uint8_t, 256 * 3> rgb{};
    for (std::size_t i = 0; i < 256; ++i) {
        const std::uint32_t c = fb.rgb_of(static_cast<std::uint8_t>(i));
        rgb[i * 3] = static_cast<std::uint8_t>(c >> 16);
        rgb[i * 3 + 1] = static_cast<std::uint8_t>(c >> 8);
        rgb[i * 3 + 2] = static_cast<std::uint8_t>(c);
    }
    row_.resize(static_cast<std::size_t>(r.w) * 3);
    packed_.resize(deflateBound(z_, static_cast<uLong>(r.w) * static_cast<uLong>(r.h) * 3));
    z_->next_out = packed_.data();
    z_->avail_out = static_cast<uInt>(packed_.size());
    for (int y = r.y; y < r.bottom(); ++y) {
        const std::uint8_t* src = fb.row(y) + r.x;
        std::uint8_t* p = row_.data();
        for (int x = 0; x < r.w; ++x, p += 3) {
            const std::uint8_t* c = &rgb[static_cast<std::size_t>(src[x]) * 3];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
        z_->next_in = row_.data();
        z_->avail_in = static_cast<uInt>(row_.size());
        const int flush = y + 1 == r.bottom() ? Z_FINISH : Z_NO_FLUSH;
        const int rc = deflate(z_, flush);
        // deflateBound leaves room for everything: no other outcome is sound.
        if (rc == Z_STREAM_ERROR || (flush == Z_FINISH && rc != Z_STREAM_END) || z_->avail_in != 0)
            return false;
    }
    packed_.resize(packed_.size() - z_->avail_out);
    return true;
}

void kitty_picture::send(const std::string& control, std::string& out) const {
    const std::size_t n = packed_.size();
    std::size_t at = 0;
    bool first = true;
    do {
        const std::size_t len = std::min(raw_chunk, n - at);
        const bool more = at + len < n;
        out += "\033_G";
        if (first) {
            out += control;
            out += ',';
        }
        // Every chunk says q=2, so no chunk's answer comes back.
        out += more ? "q=2,m=1;" : "q=2,m=0;";
        out += base64(std::string_view(reinterpret_cast<const char*>(packed_.data()) + at, len));
        out += "\033\\";
        at += len;
        first = false;
    } while (at < n);
}

void kitty_picture::render(const frame_buffer& fb, const picture_layout& layout, cell_span span,
                           std::string& out) {
    if (layout.empty() || span.empty() || fb.width() <= 0 || fb.height() <= 0) return;
    const bool whole =
        !shown_ || fb.width() != shown_w_ || fb.height() != shown_h_ || !(layout == shown_layout_);
    if (whole) {
        if (!pack(fb, {0, 0, fb.width(), fb.height()})) return;
        out += printed("\033[%d;%dH", layout.top() + 1, layout.left() + 1);
        send(printed("a=T,f=24,o=z,s=%d,v=%d,c=%d,r=%d,i=%u,p=%u,C=1", fb.width(), fb.height(),
                     layout.cols(), layout.rows(), image_id, placement_id),
             out);
        shown_ = true;
        shown_w_ = fb.width();
        shown_h_ = fb.height();
        shown_layout_ = layout;
        return;
    }
    const pixel_rect r = pixels_of(layout, span);
    if (r.empty() || !pack(fb, r)) return;
    // Frame 1 is the image itself; X=1 replaces its pixels rather than blending.
    send(printed("a=f,r=1,x=%d,y=%d,s=%d,v=%d,f=24,o=z,X=1,i=%u", r.x, r.y, r.w, r.h, image_id),
         out);
}

std::string kitty_picture::clear_images() {
    shown_ = false;
    // Every image, and its data freed.
    return "\033_Ga=d,d=A,q=2\033\\";
}

} // namespace mk
