/* The start-up peer of the editor: a bare GTK window with one WebKitGTK
 * view that loads one small page from a custom scheme, as the editor loads
 * its own page. It writes "bare-ready" to the file named by ZVX_TRACE once
 * the page's script has run, then stays open until it is killed, so the
 * benchmark can read its memory at rest like the editor's. */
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

static void serve(WebKitURISchemeRequest* request, gpointer unused) {
  (void)unused;
  GInputStream* in = g_memory_input_stream_new_from_data(kPage, sizeof kPage - 1, NULL);
  webkit_uri_scheme_request_finish(request, in, sizeof kPage - 1, "text/html");
  g_object_unref(in);
}

static void on_ready(WebKitUserContentManager* ucm, WebKitJavascriptResult* r, gpointer unused) {
  (void)ucm; (void)r; (void)unused;
  const char* path = getenv("ZVX_TRACE");
  if (!path) return;
  FILE* f = fopen(path, "a");
  if (!f) return;
  fputs("bare-ready\n", f);
  fclose(f);
}

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  WebKitWebContext* ctx = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(ctx, "zvxbare", serve, NULL, NULL);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "probe");
  g_signal_connect(ucm, "script-message-received::probe", G_CALLBACK(on_ready), NULL);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "zvxbare://page/index.html");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
