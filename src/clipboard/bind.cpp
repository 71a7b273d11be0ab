// The clipboard commands of the page: text both ways, and the image reader.
#include "clipboard/clipboard.h"
#include "platform/shell.h"
#include "router/command_table.h"

namespace zvx {
namespace {

// Binds three page commands that share one lookup. A context without a shell, or a shell without a
// clipboard, ends the command with kNoWindow before any clipboard call. Failures reported by the
// clipboard itself are passed on to the page.
Result<SystemClipboard*> clipboard_of(CommandContext& ctx) {
  SystemClipboard* cb = ctx.shell ? ctx.shell->clipboard() : nullptr;
  if (!cb) return fail(kNoWindow);
  return cb;
}

}  // namespace

void bind_clipboard_commands(CommandTable& table) {
  table.bind("clipboard_write_text", [](const Args& a, CommandContext& ctx) -> Result<Json> {
    auto cb = clipboard_of(ctx);
    if (!cb) return cb.failure();
    if (auto st = (*cb)->set_text(a.text("text")); !st) return st.failure();
    return Json(nullptr);
  });
  table.bind("clipboard_read_text", [](const Args&, CommandContext& ctx) -> Result<Json> {
    auto cb = clipboard_of(ctx);
    if (!cb) return cb.failure();
    auto text = (*cb)->text();
    if (!text) return text.failure();
    // An absent text is answered as an empty string, so success carries a string either way.
    return Json(*text ? clip_clean_text(**text) : std::string());
  });
  table.bind("clipboard_read_image", [](const Args&, CommandContext& ctx) -> Result<Json> {
    auto cb = clipboard_of(ctx);
    if (!cb) return cb.failure();
    ClipImage img = clip_read_image(**cb);
    // Has to be caught here: clip_image_json would answer a Failure as kind "none" through its
    // default case.
    if (img.kind == ClipImage::Kind::Failure) return fail(img.data);
    return clip_image_json(img);
  });
}

}  // namespace zvx
