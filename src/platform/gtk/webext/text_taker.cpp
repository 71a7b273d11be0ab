// The web extension: runs inside WebKit's web process and gives our own
// pages one function, which takes a long text answer from the shell
// (text_handoff.h) and makes the page's strings from it right here, so the
// text never travels through WebKit's messages.
//
// The shell hands over a sealed memory file and the pieces to cut it into;
// each piece becomes one string (long ASCII runs stay one byte per
// character, see text_pieces.h) and the page gets them as an array.
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <string>

#include "platform/gtk/handoff_messages.h"
#include "platform/gtk/webext/text_taker.h"
#include "platform/gtk/webext/page_function.h"

namespace {

using namespace zvx::handoff;

WebKitWebExtension* g_extension = nullptr;

// One take in flight: the page's two callbacks.
struct Take {
  JSCValue* resolve;
  JSCValue* reject;
};

void settle(Take* t, JSCValue* callback, JSCValue* value) {
  JSCValue* r = jsc_value_function_call(callback, JSC_TYPE_VALUE, value, G_TYPE_NONE);
  if (r) g_object_unref(r);
  g_object_unref(t->resolve);
  g_object_unref(t->reject);
  delete t;
}

void refuse(Take* t, const char* why) {
  JSCValue* v = jsc_value_new_string(jsc_value_get_context(t->reject), why);
  settle(t, t->reject, v);
  g_object_unref(v);
}

// The array of strings for the handed text, or null with `why` set.
JSCValue* strings_from(JSCContext* ctx, WebKitUserMessage* msg, std::string& why) {
  GVariant* params = webkit_user_message_get_parameters(msg);
  GUnixFDList* fds = webkit_user_message_get_fd_list(msg);
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(kTextFormat)) || !fds ||
      g_unix_fd_list_get_length(fds) != 1) {
    why = "the text came in an unknown form";
    return nullptr;
  }
  int fd = g_unix_fd_list_get(fds, 0, nullptr);
  if (fd < 0) {
    why = "the text's memory file did not arrive";
    return nullptr;
  }
  guint64 size = 0;
  GVariantIter* iter = nullptr;
  g_variant_get(params, "(ta(tt))", &size, &iter);
  struct stat st {};
  const int seals = fcntl(fd, F_GET_SEALS);
  // Only a file that can no longer shrink is safe to map: a shorter one
  // would fault on the first read past its end.
  bool sound = fstat(fd, &st) == 0 && static_cast<guint64>(st.st_size) == size && seals >= 0 &&
               (seals & F_SEAL_SHRINK) && (seals & F_SEAL_WRITE);
  // Mapped with its pages present: read one fault at a time, a text of
  // tens of megabytes costs more in faults than in making its strings.
  void* map = sound && size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : nullptr;
  close(fd);
  if (!sound || map == MAP_FAILED) {
    g_variant_iter_free(iter);
    why = "the text's memory file cannot be read";
    return nullptr;
  }
  const char* bytes = static_cast<const char*>(map);
  GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
  guint64 offset = 0, length = 0, next = 0;
  while (g_variant_iter_next(iter, "(tt)", &offset, &length)) {
    // The pieces must cover the text in order, each inside it.
    if (offset != next || length == 0 || length > size - offset) {
      why = "the text's pieces do not fit it";
      break;
    }
    GBytes* piece = g_bytes_new_static(bytes + offset, length);  // copied by the engine
    g_ptr_array_add(items, jsc_value_new_string_from_bytes(ctx, piece));
    g_bytes_unref(piece);
    next = offset + length;
  }
  g_variant_iter_free(iter);
  if (why.empty() && next != size) why = "the text's pieces do not fit it";
  if (map) munmap(map, size);
  JSCValue* array = why.empty() ? jsc_value_new_array_from_garray(ctx, items) : nullptr;
  g_ptr_array_unref(items);
  return array;
}

void on_text(GObject* source, GAsyncResult* result, gpointer data) {
  auto* t = static_cast<Take*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    refuse(t, error ? error->message : "the window did not answer");
    if (error) g_error_free(error);
    return;
  }
  const char* name = webkit_user_message_get_name(reply);
  if (std::strcmp(name, kRefusedMessage) == 0) {
    GVariant* p = webkit_user_message_get_parameters(reply);
    refuse(t, p && g_variant_is_of_type(p, G_VARIANT_TYPE_STRING) ? g_variant_get_string(p, nullptr)
                                                                   : "the window refused the text");
  } else {
    std::string why;
    JSCValue* strings = std::strcmp(name, kTextMessage) == 0
                            ? strings_from(jsc_value_get_context(t->resolve), reply, why)
                            : (why = "the window answered with an unknown message", nullptr);
    if (strings) {
      settle(t, t->resolve, strings);
      g_object_unref(strings);
    } else {
      refuse(t, why.c_str());
    }
  }
  g_object_unref(reply);
}

// take(key, resolve, reject), called by the page interface.
void take(JSCValue* key, JSCValue* resolve, JSCValue* reject, gpointer data) {
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;  // nobody to tell
  auto* t = new Take{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(data));
  if (!page || !jsc_value_is_string(key)) {
    refuse(t, "the text cannot be taken here");
    return;
  }
  gchar* k = jsc_value_to_string(key);
  WebKitUserMessage* msg = webkit_user_message_new(kTakeMessage, g_variant_new_string(k));
  g_free(k);
  webkit_web_page_send_message_to_view(page, msg, nullptr, &on_text, t);
}


}  // namespace

namespace zvx::webext {

void install_text_taker(WebKitWebExtension* extension) {
  g_extension = extension;
  install_page_function(kTakeFunction, &take);
}

}  // namespace zvx::webext
