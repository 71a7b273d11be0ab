// The page's give function (text_giver.h): give(text, resolve, reject,
// target), where text is a string or an array of strings (the pieces of one
// text) and target the path of the file it is meant to be saved as, or
// empty. The text is written as UTF-8 into a sealed memory file
// (utf8_memory_file.h) and sent to the page's window; one meant for a file
// is instead streamed to the window while it is converted
// (utf8_stream.h), so that the window writes it into that file meanwhile.
// The window answers with the key the page's call names it by.
//
// The function lives on the engine's C interface rather than its GLib one:
// only there are a string's UTF-16 units at hand, which our own conversion
// turns into UTF-8 several times faster than the engine's (core/utf8.h).
#include "platform/gtk/webext/text_giver.h"

#include <JavaScriptCore/JavaScript.h>
#include <gio/gunixfdlist.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/gtk/handoff_messages.h"
#include "platform/gtk/webext/page_function.h"
#include "platform/gtk/webext/utf8_memory_file.h"
#include "platform/gtk/webext/utf8_stream.h"

namespace {

using namespace zvx::handoff;

WebKitWebExtension* g_extension = nullptr;
JSClassRef g_give_class = nullptr;  // a give function; its private data is its page's id

// One call waiting for its window's answer; the callbacks are protected
// from the collector until it comes.
struct Give {
  JSGlobalContextRef ctx;
  JSObjectRef resolve;
  JSObjectRef reject;
};

void settle(Give* g, JSObjectRef callback, const char* text) {
  JSStringRef s = JSStringCreateWithUTF8CString(text);
  JSValueRef v = JSValueMakeString(g->ctx, s);
  JSStringRelease(s);
  JSObjectCallAsFunction(g->ctx, callback, nullptr, 1, &v, nullptr);
  JSValueUnprotect(g->ctx, g->resolve);
  JSValueUnprotect(g->ctx, g->reject);
  JSGlobalContextRelease(g->ctx);
  delete g;
}

void on_given(GObject* source, GAsyncResult* result, gpointer data);

// Appends one string's UTF-8; false when it is no string or the write
// failed.
template <class Sink>
bool add_string(JSContextRef ctx, JSValueRef value, Sink& file) {
  if (!JSValueIsString(ctx, value)) return false;
  JSStringRef s = JSValueToStringCopy(ctx, value, nullptr);
  if (!s) return false;
  const auto* units = reinterpret_cast<const char16_t*>(JSStringGetCharactersPtr(s));
  const bool ok = file.add(std::u16string_view(units, JSStringGetLength(s)));
  JSStringRelease(s);
  return ok;
}

// Appends the text (a string or a list of them); false when it is neither
// or a write failed.
template <class Sink>
bool add_text(JSContextRef ctx, JSValueRef text, Sink& file) {
  bool ok = true;
  if (JSValueIsArray(ctx, text)) {
    JSObjectRef list = JSValueToObject(ctx, text, nullptr);
    JSStringRef length_name = JSStringCreateWithUTF8CString("length");
    const double n = JSValueToNumber(ctx, JSObjectGetProperty(ctx, list, length_name, nullptr), nullptr);
    JSStringRelease(length_name);
    for (unsigned i = 0; ok && i < n; i++) ok = add_string(ctx, JSObjectGetPropertyAtIndex(ctx, list, i, nullptr), file);
  } else {
    ok = add_string(ctx, text, file);
  }
  return ok;
}

// The text in a sealed memory file, or -1.
int sealed_text(JSContextRef ctx, JSValueRef text, guint64& size) {
  zvx::webext::Utf8MemoryFile file;
  if (!file.open()) return -1;
  const bool ok = add_text(ctx, text, file);
  size = file.size();
  return ok ? file.seal() : -1;
}

// The target path argument: a string, else empty.
std::string target_of(JSContextRef ctx, size_t argc, const JSValueRef argv[]) {
  if (argc < 4 || !JSValueIsString(ctx, argv[3])) return {};
  JSStringRef s = JSValueToStringCopy(ctx, argv[3], nullptr);
  if (!s) return {};
  std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
  out.resize(JSStringGetUTF8CString(s, out.data(), out.size()));
  JSStringRelease(s);
  if (!out.empty()) out.pop_back();  // the final NUL
  return out;
}

// Streams the text to the window for `target`; false when it could not
// even start (the caller then rejects). A stream that breaks off midway is
// refused by the window, which answers the message all the same.
bool stream_text(JSContextRef ctx, JSValueRef text, WebKitWebPage* page, const std::string& target, Give* g) {
  zvx::webext::Utf8Stream stream;
  if (!stream.open()) return false;
  int peer = stream.release_peer();
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&peer, 1);  // the list owns the window's end now
  WebKitUserMessage* msg =
      webkit_user_message_new_with_fd_list(kGiveStreamMessage, g_variant_new_string(target.c_str()), fds);
  g_object_unref(fds);
  webkit_web_page_send_message_to_view(page, msg, nullptr, &on_given, g);
  if (add_text(ctx, text, stream)) (void)stream.finish();
  return true;
}

void on_given(GObject* source, GAsyncResult* result, gpointer data) {
  auto* g = static_cast<Give*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    settle(g, g->reject, error ? error->message : "the window did not answer");
    if (error) g_error_free(error);
    return;
  }
  GVariant* p = webkit_user_message_get_parameters(reply);
  const char* text = p && g_variant_is_of_type(p, G_VARIANT_TYPE_STRING) ? g_variant_get_string(p, nullptr) : nullptr;
  if (std::strcmp(webkit_user_message_get_name(reply), kGivenMessage) == 0 && text)
    settle(g, g->resolve, text);
  else
    settle(g, g->reject, text ? text : "the window refused the text");
  g_object_unref(reply);
}

JSObjectRef as_function(JSContextRef ctx, JSValueRef v) {
  if (!JSValueIsObject(ctx, v)) return nullptr;
  JSObjectRef o = JSValueToObject(ctx, v, nullptr);
  return o && JSObjectIsFunction(ctx, o) ? o : nullptr;
}

JSValueRef give(JSContextRef ctx, JSObjectRef function, JSObjectRef, size_t argc, const JSValueRef argv[],
                JSValueRef*) {
  JSObjectRef resolve = argc >= 3 ? as_function(ctx, argv[1]) : nullptr;
  JSObjectRef reject = argc >= 3 ? as_function(ctx, argv[2]) : nullptr;
  if (!resolve || !reject) return JSValueMakeUndefined(ctx);  // nobody to tell
  JSGlobalContextRef global = JSGlobalContextRetain(JSContextGetGlobalContext(ctx));
  JSValueProtect(global, resolve);
  JSValueProtect(global, reject);
  auto* g = new Give{global, resolve, reject};
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(JSObjectGetPrivate(function)));
  const std::string target = target_of(ctx, argc, argv);
  if (page && !target.empty()) {
    if (!stream_text(ctx, argv[0], page, target, g)) settle(g, g->reject, "the text cannot be given here");
    return JSValueMakeUndefined(ctx);
  }
  guint64 size = 0;
  int fd = page ? sealed_text(ctx, argv[0], size) : -1;
  if (fd < 0) {
    settle(g, g->reject, "the text cannot be given here");
    return JSValueMakeUndefined(ctx);
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // the list owns the file now
  WebKitUserMessage* msg = webkit_user_message_new_with_fd_list(kGiveMessage, g_variant_new_uint64(size), fds);
  g_object_unref(fds);
  webkit_web_page_send_message_to_view(page, msg, nullptr, &on_given, g);
  return JSValueMakeUndefined(ctx);
}

void on_window_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!zvx::webext::is_own_top_frame(frame)) return;
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS  // the GLib interface has no way to the C one's values
  JSGlobalContextRef ctx = webkit_frame_get_javascript_context_for_script_world(frame, world);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSObjectRef fn = JSObjectMake(ctx, g_give_class, GSIZE_TO_POINTER(webkit_web_page_get_id(page)));
  JSStringRef name = JSStringCreateWithUTF8CString(kGiveFunction);
  JSObjectSetProperty(ctx, JSContextGetGlobalObject(ctx), name, fn, kJSPropertyAttributeNone, nullptr);
  JSStringRelease(name);
}

}  // namespace

namespace zvx::webext {

void install_text_giver(WebKitWebExtension* extension) {
  g_extension = extension;
  JSClassDefinition def = kJSClassDefinitionEmpty;
  def.className = "ZvxGive";
  def.callAsFunction = &give;
  g_give_class = JSClassCreate(&def);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(&on_window_cleared),
                   nullptr);
}

}  // namespace zvx::webext
