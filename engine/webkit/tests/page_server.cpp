/*
 * Serves registered pages over HTTP on loopback from a thread that runs its own GLib main context,
 * so pages are answered while the test thread blocks. The constructor starts that thread and waits
 * for the port it bound. Handle runs on the server thread for each request. Under the mutex it
 * records the path, query and arrival time, then takes the page's Response or a 404 page. Add,
 * Requests and Arrival take the same mutex from the test thread. The destructor queues a quit on
 * the server's context and joins the thread, which then frees the server, loop and context.
 */
#include "page_server.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <future>

namespace korvane::webkit::testing {

struct PageServer::Impl {
  std::mutex mu;
  std::map<std::string, Response> pages;
  std::vector<std::string> requests;
  // Index i here belongs to requests[i]. Both vectors are appended together under `mu`.
  std::vector<std::chrono::steady_clock::time_point> times;  // when each request arrived
  int port = 0;
  GMainContext* context = nullptr;
  GMainLoop* loop = nullptr;
  std::thread thread;

  // The Response is copied under the lock, so the libsoup calls below run without holding `mu`.
  // SOUP_MEMORY_COPY copies the body out of this local.
  static void Handle(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    Response response;
    {
      std::lock_guard<std::mutex> lock(self->mu);
      const char* query = g_uri_get_query(soup_server_message_get_uri(message));
      // The query is kept, so "/seen?r=1" and "/seen" are recorded as different requests.
      self->requests.push_back(std::string(path) + (query ? std::string("?") + query : std::string()));
      self->times.push_back(std::chrono::steady_clock::now());
      auto it = self->pages.find(path);
      if (it == self->pages.end()) {
        response.status = 404;
        response.body = "<html><head><title>missing</title></head><body>missing</body></html>";
      } else {
        response = it->second;
      }
    }
    soup_server_message_set_status(message, static_cast<guint>(response.status), nullptr);
    soup_server_message_set_response(message, response.contentType.c_str(), SOUP_MEMORY_COPY,
                                     response.body.data(), response.body.size());
  }
};

PageServer::PageServer(int wantedPort) : impl_(std::make_unique<Impl>()) {
  std::promise<int> ready;
  impl_->thread = std::thread([this, &ready, wantedPort] {
    Impl& impl = *impl_;
    impl.context = g_main_context_new();
    // Making the context the thread default makes the server attach its sources here, not to the
    // global default context.
    g_main_context_push_thread_default(impl.context);
    SoupServer* server = soup_server_new(nullptr, nullptr);
    soup_server_add_handler(server, nullptr, &Impl::Handle, &impl, nullptr);
    GError* error = nullptr;
    int port = 0;
    // On failure `port` stays 0, so Listening() returns false.
    if (soup_server_listen_local(server, static_cast<guint>(wantedPort), SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
      GSList* uris = soup_server_get_uris(server);
      if (uris) port = g_uri_get_port(static_cast<GUri*>(uris->data));
      g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
    } else {
      g_error_free(error);
    }
    // The loop is created before `ready` is set, so the destructor can always find `impl_->loop`.
    impl.loop = g_main_loop_new(impl.context, FALSE);
    ready.set_value(port);
    g_main_loop_run(impl.loop);
    g_object_unref(server);
    g_main_loop_unref(impl.loop);
    g_main_context_pop_thread_default(impl.context);
    g_main_context_unref(impl.context);
  });
  // This blocks until the thread has bound a port or failed. That keeps `ready`, captured by
  // reference, alive while it is used.
  impl_->port = ready.get_future().get();
}

PageServer::~PageServer() {
  // An idle source on the server's own context makes the quit run on the server thread.
  GSource* quit = g_idle_source_new();
  g_source_set_callback(quit, [](gpointer loop) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(loop));
    return G_SOURCE_REMOVE;
  }, impl_->loop, nullptr);
  g_source_attach(quit, impl_->context);
  g_source_unref(quit);
  impl_->thread.join();
}

bool PageServer::Listening() const { return impl_->port != 0; }

std::vector<std::string> PageServer::Requests() const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  return impl_->requests;
}

std::optional<std::chrono::steady_clock::time_point> PageServer::Arrival(
    const std::string& request, std::chrono::steady_clock::time_point notBefore) const {
  std::lock_guard<std::mutex> lock(impl_->mu);
  // The scan runs newest first and stops at the first request older than `notBefore`. Times are
  // appended in steady_clock order. Example: /a at t1, /b at t2 and /a at t3 give t3 for
  // Arrival("/a", t2), and nothing for a bound later than t3.
  for (size_t i = impl_->requests.size(); i-- > 0 && impl_->times[i] >= notBefore;)
    if (impl_->requests[i] == request) return impl_->times[i];
  return std::nullopt;
}

void PageServer::Add(const std::string& path, Response response) {
  std::lock_guard<std::mutex> lock(impl_->mu);
  impl_->pages[path] = std::move(response);
}

std::string PageServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + path;
}

// Binding port 0 lets the system choose a free port, which is read back before the socket closes.
// The result is 0 when the bind fails.
int PageServer::ClosedPort() {
  // Bind a port, then let it go: nothing listens there afterwards.
  GSocket* socket = g_socket_new(G_SOCKET_FAMILY_IPV4, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_TCP, nullptr);
  GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
  GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
  int port = 0;
  if (g_socket_bind(socket, address, FALSE, nullptr)) {
    GSocketAddress* bound = g_socket_get_local_address(socket, nullptr);
    port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
    g_object_unref(bound);
  }
  g_object_unref(address);
  g_object_unref(loopback);
  g_socket_close(socket, nullptr);
  g_object_unref(socket);
  return port;
}

}  // namespace korvane::webkit::testing
