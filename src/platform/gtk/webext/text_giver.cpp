// The page's give function (text_giver.h): give(text, resolve, reject),
// where text is a string or an array of strings (the pieces of one text).
// The text is written as UTF-8 into a memory file, which is sealed so that
// it cannot change once the shell has checked it, and sent to the page's
// window; the window answers with the key the page's call names it by.
#include "platform/gtk/webext/text_giver.h"

#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/gtk/handoff_messages.h"
#include "platform/gtk/webext/page_function.h"

namespace {

using namespace zvx::handoff;

WebKitWebExtension* g_extension = nullptr;

struct Give {
  JSCValue* resolve;
  JSCValue* reject;
};

void settle(Give* g, JSCValue* callback, const char* text) {
  JSCValue* v = jsc_value_new_string(jsc_value_get_context(callback), text);
  JSCValue* r = jsc_value_function_call(callback, JSC_TYPE_VALUE, v, G_TYPE_NONE);
  if (r) g_object_unref(r);
  g_object_unref(v);
  g_object_unref(g->resolve);
  g_object_unref(g->reject);
  delete g;
}

bool write_all(int fd, const char* data, gsize size) {
  while (size) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<gsize>(n);
  }
  return true;
}

// Appends one string's UTF-8 to the file; false when it is no string.
bool write_string(int fd, JSCValue* s, guint64& size) {
  if (!jsc_value_is_string(s)) return false;
  GBytes* bytes = jsc_value_to_string_as_bytes(s);
  gsize n = 0;
  const char* data = static_cast<const char*>(g_bytes_get_data(bytes, &n));
  bool ok = write_all(fd, data, n);
  g_bytes_unref(bytes);
  size += n;
  return ok;
}

// The text in a sealed memory file, or -1.
int sealed_text(JSCValue* text, guint64& size) {
  int fd = memfd_create("zvx-given", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool ok = true;
  size = 0;
  if (jsc_value_is_array(text)) {
    JSCValue* len = jsc_value_object_get_property(text, "length");
    const gint32 n = jsc_value_to_int32(len);
    g_object_unref(len);
    for (gint32 i = 0; ok && i < n; i++) {
      JSCValue* item = jsc_value_object_get_property_at_index(text, static_cast<guint>(i));
      ok = write_string(fd, item, size);
      g_object_unref(item);
    }
  } else {
    ok = write_string(fd, text, size);
  }
  if (!ok || fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
    close(fd);
    return -1;
  }
  return fd;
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

void give(JSCValue* text, JSCValue* resolve, JSCValue* reject, gpointer data) {
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;  // nobody to tell
  auto* g = new Give{JSC_VALUE(g_object_ref(resolve)), JSC_VALUE(g_object_ref(reject))};
  WebKitWebPage* page = webkit_web_extension_get_page(g_extension, GPOINTER_TO_SIZE(data));
  guint64 size = 0;
  int fd = page ? sealed_text(text, size) : -1;
  if (fd < 0) {
    settle(g, g->reject, "the text cannot be given here");
    return;
  }
  GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // the list owns the file now
  WebKitUserMessage* msg = webkit_user_message_new_with_fd_list(kGiveMessage, g_variant_new_uint64(size), fds);
  g_object_unref(fds);
  webkit_web_page_send_message_to_view(page, msg, nullptr, &on_given, g);
}


}  // namespace

namespace zvx::webext {

void install_text_giver(WebKitWebExtension* extension) {
  g_extension = extension;
  install_page_function(kGiveFunction, &give);
}

}  // namespace zvx::webext
