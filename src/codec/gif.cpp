// GIF through giflib: the first image, composed on the logical screen.
//
// Only the records up to the first image are read (DGifSlurp would decode
// every frame of an animation into memory first). Pixels the first image
// does not cover, and its transparent index, are transparent.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "codec/formats.h"

namespace zvx::codec::detail {
namespace {

// Feeds giflib from memory: gif_read copies out of a GifSource and moves its position on. Probing
// needs only the open call, while decode_gif walks the records, keeps the transparent index from a
// graphics control extension, and paints the first image it meets onto a cleared canvas. giflib
// keeps a pointer to the GifSource, so that must stay alive as long as the handle is in use.
struct GifSource {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t pos;
};

// Near the end of the data this returns fewer bytes than asked, which giflib treats as a read
// error. pos never passes size, so the subtraction cannot wrap.
int gif_read(GifFileType* gif, GifByteType* out, int len) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(len), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, n);
  src->pos += n;
  return static_cast<int>(n);
}

// GifErrorString answers null for a code it does not know, hence the fallback text.
std::string gif_error(int code) {
  const char* s = GifErrorString(code);
  return std::string("GIF: ") + (s ? s : "データが壊れています");
}

// Closes the file on each of decode_gif's many return paths. It is declared after the GifSource
// there, so it is destroyed before it.
struct GifHandle {
  GifFileType* gif = nullptr;
  ~GifHandle() {
    if (gif) {
      int err = 0;
      DGifCloseFile(gif, &err);
    }
  }
};


}  // namespace

// Opening already reads the logical screen descriptor, so no record has to be read for the size.
Result<Size> probe_gif(Bytes bytes) {
  GifSource src{bytes.data(), bytes.size(), 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&src, gif_read, &err);
  if (!gif) return fail(gif_error(err));
  Size s{static_cast<std::uint32_t>(std::max(0, gif->SWidth)), static_cast<std::uint32_t>(std::max(0, gif->SHeight))};
  DGifCloseFile(gif, &err);
  return s;
}

Result<Image> decode_gif(Bytes bytes, std::uint64_t max_pixels) {
  GifSource src{bytes.data(), bytes.size(), 0};
  int err = 0;
  GifHandle h;
  h.gif = DGifOpen(&src, gif_read, &err);
  if (!h.gif) return fail(gif_error(err));
  GifFileType* gif = h.gif;

  // -1 equals no pixel index (0 to 255), so without a graphics control extension nothing is
  // treated as transparent.
  int transparent = -1;
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return fail(gif_error(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return fail("GIF: 画像が含まれていません");
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return fail(gif_error(gif->Error));
      // ext[0] is the block's length and its data start at ext + 1; a graphics control block has
      // four bytes.
      if (code == GRAPHICS_EXT_FUNC_CODE && ext && ext[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
      }
      // The remaining sub-blocks must be read up to the null one, or the next record would be
      // looked for in the middle of this extension.
      while (ext) {
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return fail(gif_error(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return fail(gif_error(gif->Error));
    const GifImageDesc& d = gif->Image;
    if (d.Width <= 0 || d.Height <= 0) return fail("GIF: 画像の大きさが不正です");
    // A screen of 0 x 0 (seen in broken files) takes the frame's size.
    std::uint32_t sw = gif->SWidth > 0 ? gif->SWidth : static_cast<std::uint32_t>(d.Left + d.Width);
    std::uint32_t sh = gif->SHeight > 0 ? gif->SHeight : static_cast<std::uint32_t>(d.Top + d.Height);
    // make_image checks only the screen, yet a frame may be larger: a 10 x 10 screen can carry a
    // 60000 x 60000 frame, whose rows would all be decoded.
    if (auto st = check_budget(d.Width, d.Height, max_pixels); !st) return st.failure();
    auto made = make_image(sw, sh, max_pixels);
    if (!made) return made;
    Image img = std::move(made).value();
    // The frame's own colour table takes precedence over the global one.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    if (!map) return fail("GIF: カラーテーブルがありません");

    std::vector<GifPixelType> line(static_cast<std::size_t>(d.Width));
    // Clips the frame to the screen. A row outside it is dropped only after it was read, because
    // the compressed rows must be consumed in order.
    auto put_row = [&](int row) {
      std::int64_t y = std::int64_t{d.Top} + row;
      if (y < 0 || y >= sh) return;
      for (int x = 0; x < d.Width; ++x) {
        std::int64_t X = std::int64_t{d.Left} + x;
        if (X < 0 || X >= sw) continue;
        int idx = line[static_cast<std::size_t>(x)];
        // A skipped pixel keeps the zeros from make_image, so it stays transparent. The second
        // test also keeps the lookup inside a table with fewer than 256 colours.
        if (idx == transparent || idx >= map->ColorCount) continue;
        std::uint8_t* p = img.px(static_cast<std::uint32_t>(X), static_cast<std::uint32_t>(y));
        p[0] = map->Colors[idx].Red;
        p[1] = map->Colors[idx].Green;
        p[2] = map->Colors[idx].Blue;
        p[3] = 255;
      }
    };
    auto read_row = [&](int row) -> bool {
      if (DGifGetLine(gif, line.data(), d.Width) == GIF_ERROR) return false;
      put_row(row);
      return true;
    };
    if (d.Interlace) {
      // Interlaced rows arrive in four passes; for a height of 10 the order is 0, 8, then 4, then
      // 2, 6, then 1, 3, 5, 7, 9.
      static const int start[] = {0, 4, 2, 1};
      static const int step[] = {8, 8, 4, 2};
      for (int pass = 0; pass < 4; ++pass) {
        for (int row = start[pass]; row < d.Height; row += step[pass]) {
          if (!read_row(row)) return fail(gif_error(gif->Error));
        }
      }
    } else {
      for (int row = 0; row < d.Height; ++row) {
        if (!read_row(row)) return fail(gif_error(gif->Error));
      }
    }
    return img;
  }
}

}  // namespace zvx::codec::detail
