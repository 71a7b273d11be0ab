/* The start-up peer of the editor: a bare GTK window with one WebKitGTK
 * view that loads one small page from a custom scheme, as the editor loads
 * its own page. It writes "bare-ready" to the file named by ZVX_TRACE once
 * the page's script has run, then stays open until it is killed, so the
 * benchmark can read its memory at rest like the editor's.
 *
 *   zvx_bare_webview --roundtrip N   the page sends N messages one after
 *                                    the other, each answered with "{}"
 *                                    (the least a page->native call can
 *                                    cost), prints "ms=…" and exits */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>probe</title></head>"
    "<body><p>ready</p><script>"
    "window.webkit.messageHandlers.probe.postMessage('ready');"
    "</script></body></html>";

static const char kRoundTripPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>probe</title></head>"
    "<body><p>round trips</p><script>"
    "(async function () {"
    "  var n = Number(location.hash.slice(1)), h = window.webkit.messageHandlers.call;"
    "  var t0 = performance.now();"
    "  for (var i = 0; i < n; i++) JSON.parse(await h.postMessage(JSON.stringify({ cmd: 'ping', args: {} })));"
    "  window.webkit.messageHandlers.probe.postMessage('ms=' + (performance.now() - t0).toFixed(1));"
    "})();"
    "</script></body></html>";

static int roundtrip_mode = 0;

/* "startup page-asked EPOCH_MS" in the trace: the start-up benchmark splits the
 * peer's start at its page's request as it splits the editor's. */
static void trace_page_asked(void) {
  const char* path = getenv("ZVX_TRACE");
  FILE* f = path ? fopen(path, "a") : NULL;
  if (!f) return;
  fprintf(f, "startup page-asked %.1f\n", g_get_real_time() / 1000.0);
  fclose(f);
}

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  trace_page_asked();
  const char* page = roundtrip_mode ? kRoundTripPage : kPage;
  size_t size = strlen(page);
  GInputStream* in = g_memory_input_stream_new_from_data(page, (gssize)size, NULL);
  webkit_uri_scheme_request_finish(request, in, (gint64)size, "text/html");
  g_object_unref(in);
}

static gboolean on_call(WebKitUserContentManager* ucm, JSCValue* value, WebKitScriptMessageReply* reply,
                        gpointer unused) {
  (void)ucm; (void)value; (void)unused;
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), "{}");
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  return TRUE;
}

static void on_ready(WebKitUserContentManager* ucm, WebKitJavascriptResult* r, gpointer unused) {
  (void)ucm; (void)unused;
  if (roundtrip_mode) {
    char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
    printf("%s\n", text);
    g_free(text);
    gtk_main_quit();
    return;
  }
  const char* path = getenv("ZVX_TRACE");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fputs("bare-ready\n", f);
  fclose(f);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  char url[64] = "zvxbare://page/index.html";
  if (argc > 2 && strcmp(argv[1], "--roundtrip") == 0) {
    roundtrip_mode = 1;
    snprintf(url, sizeof url, "zvxbare://page/index.html#%d", atoi(argv[2]));
  }
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, "zvxbare", serve, NULL, NULL);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "probe");
  g_signal_connect(ucm, "script-message-received::probe", G_CALLBACK(on_ready), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(ucm, "call", NULL);
  g_signal_connect(ucm, "script-message-with-reply-received::call", G_CALLBACK(on_call), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
