/* The second start-up peer: the least a GTK + WebKitGTK program does to
 * show a page, written the way the libraries' own examples do it and
 * nothing like the editor (no custom scheme, no settings, no content
 * manager of its own beyond the one message that says the page's script
 * ran). It appends "minimal-ready" to the file named by ZVX_TRACE when the
 * page's script has run, then stays open until it is killed. */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <stdio.h>
#include <stdlib.h>

static void on_ready(WebKitUserContentManager* manager, WebKitJavascriptResult* result, gpointer data) {
  const char* path = getenv("ZVX_TRACE");
  FILE* f = path ? fopen(path, "a") : NULL;
  (void)manager; (void)result; (void)data;
  if (!f) return;
  fputs("minimal-ready\n", f);
  fclose(f);
}

int main(int argc, char** argv) {
  GtkWidget *window, *view;
  WebKitUserContentManager* manager;
  gtk_init(&argc, &argv);
  window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 860);
  view = webkit_web_view_new();
  manager = webkit_web_view_get_user_content_manager(WEBKIT_WEB_VIEW(view));
  webkit_user_content_manager_register_script_message_handler(manager, "ready");
  g_signal_connect(manager, "script-message-received::ready", G_CALLBACK(on_ready), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view),
                            "<!doctype html><html><head><meta charset=\"utf-8\"><title>minimal</title></head>"
                            "<body><p>minimal</p><script>window.webkit.messageHandlers.ready.postMessage('');"
                            "</script></body></html>",
                            NULL);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
