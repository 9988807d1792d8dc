#include "webkit_channel.h"

#include "webkit_wire.h"

#include <glib-unix.h>

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <random>

namespace korvane::webkit {

namespace {

sockaddr_un Address(const std::string& name, socklen_t* size) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Abstract namespace: a leading NUL, no file to clean up.
  std::memcpy(address.sun_path + 1, name.data(), std::min(name.size(), sizeof(address.sun_path) - 2));
  *size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + std::min(name.size(), sizeof(address.sun_path) - 2));
  return address;
}

// ---- Browser process -----------------------------------------------------------------------

struct Connection {
  int fd = -1;
  guint64 id = 0;  // never reused, unlike the descriptor
  guint source = 0;
  std::string buffer;
};

struct Listener {
  int fd = -1;
  guint source = 0;
  ChannelDelivery deliver;
  std::map<int, std::unique_ptr<Connection>> connections;
  guint64 nextId = 1;
};

Listener* g_listener = nullptr;  // UI thread only

Connection* Find(int fd) {
  if (!g_listener) return nullptr;
  auto it = g_listener->connections.find(fd);
  return it == g_listener->connections.end() ? nullptr : it->second.get();
}

// Delivers every whole record in the connection's buffer; false when the peer is broken.
// Delivery may serve nested loops, in which the channel may close: the connection is looked
// up again after each message.
bool DeliverFrames(int fd) {
  size_t offset = 0;
  for (;;) {
    Connection* connection = Find(fd);
    if (!connection) return false;
    const std::string& buffer = connection->buffer;
    size_t used = 0;
    Record record;
    RecordRead read = ReadRecord(buffer.data() + offset, buffer.size() - offset, &used, &record);
    if (read == RecordRead::kBroken) return false;
    if (read == RecordRead::kNeedMore) break;
    offset += used;
    ChannelQuestion question;
    if (record.serial) question = {connection->id, record.serial};
    ChannelDelivery deliver = g_listener->deliver;
    deliver(record.page, record.name.c_str(), record.parameters, question);
    g_variant_unref(record.parameters);
  }
  if (Connection* connection = Find(fd)) connection->buffer.erase(0, offset);
  return true;
}

// Forgets a connection from inside its own source, which the caller then removes.
gboolean Drop(int fd) {
  if (g_listener && g_listener->connections.erase(fd)) close(fd);
  return G_SOURCE_REMOVE;
}

gboolean OnReadable(gint fd, GIOCondition, gpointer) {
  Connection* connection = Find(fd);
  if (!connection) return G_SOURCE_REMOVE;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof(chunk));
    if (n > 0) {
      connection->buffer.append(chunk, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // End of stream or an error: what arrived whole is still delivered.
    DeliverFrames(fd);
    return Drop(fd);
  }
  return DeliverFrames(fd) ? G_SOURCE_CONTINUE : Drop(fd);
}

// A peer is let in when it is a process this one started (WebKit's web processes are).
bool IsOwnChild(int fd) {
  ucred peer{};
  socklen_t size = sizeof(peer);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  if (peer.uid != getuid()) return false;
  std::ifstream stat("/proc/" + std::to_string(peer.pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  size_t close = line.rfind(')');
  int parent = 0;
  if (close == std::string::npos || std::sscanf(line.c_str() + close + 2, "%*c %d", &parent) != 1) return false;
  return parent == getpid();
}

gboolean OnConnect(gint fd, GIOCondition, gpointer) {
  if (!g_listener) return G_SOURCE_REMOVE;
  int peer = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (peer < 0) return G_SOURCE_CONTINUE;
  if (!IsOwnChild(peer)) {
    close(peer);
    return G_SOURCE_CONTINUE;
  }
  // The welcome: the web process uses the channel only once it is let in.
  char welcome = 1;
  if (send(peer, &welcome, 1, MSG_NOSIGNAL) != 1) {
    close(peer);
    return G_SOURCE_CONTINUE;
  }
  auto connection = std::make_unique<Connection>();
  connection->fd = peer;
  connection->id = g_listener->nextId++;
  connection->source = g_unix_fd_add(peer, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP | G_IO_ERR), OnReadable,
                                     nullptr);
  g_listener->connections[peer] = std::move(connection);
  return G_SOURCE_CONTINUE;
}

// ---- Web process ---------------------------------------------------------------------------

int g_channel = -1;  // the web process's main thread only
guint32 g_lastSerial = 0;
Answer g_reply{};  // an answer being read, across questions that gave up waiting
size_t g_replyHave = 0;

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = send(fd, data, size, MSG_NOSIGNAL);  // a gone browser is an error, not a signal
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string OpenChannel(ChannelDelivery deliver) {
  if (g_listener) CloseChannel();
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::string();
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof(name), "korvane-engine-%d-%08x%08x", getpid(), random(), random());
  socklen_t size = 0;
  sockaddr_un address = Address(name, &size);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return std::string();
  }
  g_listener = new Listener();
  g_listener->fd = fd;
  g_listener->deliver = std::move(deliver);
  g_listener->source = g_unix_fd_add(fd, G_IO_IN, OnConnect, nullptr);
  return name;
}

void CloseChannel() {
  if (!g_listener) return;
  Listener* listener = g_listener;
  g_listener = nullptr;
  for (auto& [fd, connection] : listener->connections) {
    g_source_remove(connection->source);
    close(fd);
  }
  g_source_remove(listener->source);
  close(listener->fd);
  delete listener;
}

void AnswerOnChannel(ChannelQuestion question, guint8 answer) {
  if (!g_listener || !question) return;
  for (auto& [fd, connection] : g_listener->connections) {
    if (connection->id != question.connection) continue;
    Answer reply{question.serial, answer};
    // A small write to a socket whose peer waits for it; a peer that reads nothing more
    // (gone, or stuck) loses the answer rather than blocking the browser.
    ssize_t written = send(fd, &reply, sizeof(reply), MSG_NOSIGNAL | MSG_DONTWAIT);
    (void)written;
    return;
  }
}

bool HasChannel() { return g_channel >= 0; }

bool ConnectChannel(const std::string& name) {
  if (name.empty()) return false;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  socklen_t size = 0;
  sockaddr_un address = Address(name, &size);
  // Let in, or shut out (another network namespace, a sandbox's process that is not the
  // browser's child): without the welcome the page's messages take WebKit's way.
  char welcome = 0;
  pollfd wait{fd, POLLIN, 0};
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || poll(&wait, 1, 5000) != 1 ||
      recv(fd, &welcome, 1, 0) != 1 || welcome != 1) {
    close(fd);
    return false;
  }
  g_channel = fd;
  return true;
}

namespace {

bool SendFrame(guint64 page, const std::string& name, GVariant* parameters, guint32 serial) {
  if (g_channel < 0) return false;
  std::string record = EncodeRecord(page, name, parameters, serial);
  if (WriteAll(g_channel, record.data(), record.size())) return true;
  close(g_channel);  // the browser process is gone or broke the stream
  g_channel = -1;
  return false;
}

}  // namespace

bool SendOnChannel(guint64 page, const std::string& name, GVariant* parameters) {
  return SendFrame(page, name, parameters, 0);
}

bool AskOnChannel(guint64 page, const std::string& name, GVariant* parameters, int timeoutMs, guint8* answer) {
  guint32 serial = ++g_lastSerial ? g_lastSerial : ++g_lastSerial;
  if (!SendFrame(page, name, parameters, serial)) return false;
  gint64 deadline = g_get_monotonic_time() + gint64{timeoutMs} * 1000;
  Answer& reply = g_reply;
  size_t& have = g_replyHave;
  for (;;) {
    gint64 left = (deadline - g_get_monotonic_time()) / 1000;
    if (left < 0) return false;
    pollfd wait{g_channel, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    ssize_t n = recv(g_channel, reinterpret_cast<char*>(&reply) + have, sizeof(reply) - have, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // the browser process is gone
      close(g_channel);
      g_channel = -1;
      return false;
    }
    have += static_cast<size_t>(n);
    if (have < sizeof(reply)) continue;
    have = 0;
    if (reply.serial != serial) continue;  // the late answer to a question that gave up waiting
    *answer = static_cast<guint8>(reply.value);
    return true;
  }
}

}  // namespace korvane::webkit
