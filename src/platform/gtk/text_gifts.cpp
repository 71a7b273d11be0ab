// Long text arguments from the page's web extension (text_gifts.h).
#include "platform/gtk/text_gifts.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <thread>

#include "platform/gtk/handoff_messages.h"
#include "platform/shell.h"

namespace zvx {

WebKitUserMessage* answer_give(TextHandoff& handoff, const std::string& window, bool own_page,
                               WebKitUserMessage* message) {
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  Result<std::string> key = fail("refused");
  if (own_page && params && g_variant_is_of_type(params, G_VARIANT_TYPE(handoff::kGiveFormat)) && fds &&
      g_unix_fd_list_get_length(fds) == 1) {
    int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate of ours to close
    if (fd >= 0) {
      const auto size = static_cast<std::size_t>(g_variant_get_uint64(params));
      TraceTimer timer("text-accept " + std::to_string(size));
      key = handoff.accept(window, fd, size);
      ::close(fd);
      trace_line("text-given " + window + " " + std::to_string(size) + (key ? "" : " refused " + key.error()));
    }
  }
  if (key) return webkit_user_message_new(handoff::kGivenMessage, g_variant_new_string(key->c_str()));
  return webkit_user_message_new(handoff::kRefusedMessage, g_variant_new_string(key.error().c_str()));
}

namespace {

// A streamed give on its way: read on a thread, answered on the main loop.
struct StreamGive {
  TextHandoff* handoff;
  std::string window;
  WebKitUserMessage* message;  // ours: answered once the text is in
  std::function<bool(const std::string&)> alive;
  Result<std::shared_ptr<const GivenText>> text = fail("refused");
};

gboolean answer_stream(gpointer data) {
  std::unique_ptr<StreamGive> g(static_cast<StreamGive*>(data));
  Result<std::string> key = fail("refused");
  std::string what;
  if (!g->text) {
    key = fail(g->text.error());
  } else {
    what = std::to_string((*g->text)->text().size()) + ((*g->text)->staged() ? " staged" : "");
    if (g->alive(g->window)) key = g->handoff->keep(g->window, std::move(*g->text));
  }
  trace_line("text-streamed " + g->window + " " + what + (key ? "" : " refused " + key.error()));
  webkit_user_message_send_reply(
      g->message, key ? webkit_user_message_new(handoff::kGivenMessage, g_variant_new_string(key->c_str()))
                      : webkit_user_message_new(handoff::kRefusedMessage, g_variant_new_string(key.error().c_str())));
  g_object_unref(g->message);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool receive_given_stream(TextHandoff& handoff, const std::string& window, bool own_page, WebKitUserMessage* message,
                          std::function<bool(const std::string&)> alive) {
  GVariant* params = webkit_user_message_get_parameters(message);
  GUnixFDList* fds = webkit_user_message_get_fd_list(message);
  if (!own_page || !params || !g_variant_is_of_type(params, G_VARIANT_TYPE(handoff::kGiveStreamFormat)) || !fds ||
      g_unix_fd_list_get_length(fds) != 1)
    return false;
  const int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a duplicate of ours to close
  if (fd < 0) return false;
  auto* g = new StreamGive{&handoff, window, WEBKIT_USER_MESSAGE(g_object_ref(message)), std::move(alive)};
  std::string target = g_variant_get_string(params, nullptr);
  // The page's process writes while this one reads: the text goes to the
  // disk as it is made instead of after it.
  std::thread([g, fd, target = std::move(target)] {
    {
      TraceTimer timer("text-stream");
      g->text = receive_text_stream(fd, target);
    }
    ::close(fd);
    // Ahead of redraws: the page waits for this answer to save.
    g_idle_add_full(G_PRIORITY_DEFAULT, &answer_stream, g, nullptr);
  }).detach();
  return true;
}

Status put_given_texts(TextHandoff& handoff, const std::string& window, Json& message, GivenArgs& out,
                       const std::function<bool(const std::string&)>& by_view) {
  auto it = message.find("given");
  if (it == message.end()) return ok_status();
  Json given = std::move(*it);
  message.erase("given");
  if (!given.is_object()) return fail("refused");
  if (!message.contains("args") || !message["args"].is_object()) message["args"] = Json::object();
  Json& args = message["args"];
  // Every key is claimed, so that none is left behind when one fails.
  Status result = ok_status();
  for (auto& [name, key] : given.items()) {
    auto text = key.is_string() ? handoff.claim(window, key.get<std::string>())
                                : Result<std::shared_ptr<const GivenText>>(fail("refused"));
    if (!text) {
      if (result) result = fail(text.error());
      continue;
    }
    if (by_view(name)) {
      out.views.insert_or_assign(name, GivenArg((*text)->text(), (*text)->staged()));
      out.held.push_back(std::move(*text));
      args[name] = std::string();
    } else {
      args[name] = std::string((*text)->text());
    }
  }
  return result;
}

}  // namespace zvx
