// The demo operator site: serves a folder on 127.0.0.1 (port 8620 unless told otherwise), so
// the program's built-in login address shows a login page that leads into a demo game.
//
//   korvane-demo-site <folder> [port]
//
// Files without an extension are pages (text/html); a folder answers with its index.html.
#include <gio/gio.h>
#include <libsoup/soup.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Takes the type from the text after the last dot. A dot before the last slash belongs to a folder
// name, so "/site.v2/login" has no extension and is served as a page.
const char* ContentType(const std::string& file) {
  size_t dot = file.find_last_of('.');
  size_t slash = file.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "text/html; charset=utf-8";
  std::string ext = file.substr(dot + 1);
  if (ext == "html") return "text/html; charset=utf-8";
  if (ext == "js") return "text/javascript; charset=utf-8";
  if (ext == "css") return "text/css; charset=utf-8";
  if (ext == "png") return "image/png";
  if (ext == "svg") return "image/svg+xml";
  if (ext == "swf") return "application/x-shockwave-flash";
  return "application/octet-stream";
}

void Serve(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer data) {
  // The handler data is main's root string, which lives as long as the main loop that calls this
  // handler.
  const std::string& root = *static_cast<std::string*>(data);
  // Only plain paths below the root: no "..", no hidden files.
  std::string relative = path;
  // Any "/." rejects both ".." steps and names that start with a dot, such as "/../x" or
  // "/.git/config". Backslashes are refused as well.
  if (relative.find("/.") != std::string::npos || relative.find('\\') != std::string::npos) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  std::string file = root + relative;
  // A folder request reads that folder's index.html. If the folder has none, the read below fails
  // and the answer is 404.
  if (g_file_test(file.c_str(), G_FILE_TEST_IS_DIR)) file += "/index.html";
  gchar* contents = nullptr;
  gsize length = 0;
  if (!g_file_get_contents(file.c_str(), &contents, &length, nullptr)) {
    soup_server_message_set_status(message, SOUP_STATUS_NOT_FOUND, nullptr);
    return;
  }
  soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
  // SOUP_MEMORY_TAKE gives the buffer from g_file_get_contents to the message, which frees it, so
  // it is not freed here.
  soup_server_message_set_response(message, ContentType(file), SOUP_MEMORY_TAKE, contents, length);
  // Only files that were served are logged, because not-found answers return before this line.
  std::printf("%s %s\n", soup_server_message_get_method(message), path);
  std::fflush(stdout);
}

void Usage(std::FILE* out, const char* program) {
  std::fprintf(out,
               "usage: %s <folder> [port]\n"
               "Serves <folder> on http://127.0.0.1:<port>/ (8620 unless given); files without an\n"
               "extension are pages, a folder answers with its index.html.\n",
               program);
}

}  // namespace

int main(int argc, char** argv) {
  // Options are checked before the argument count, so --help works wherever it appears. A lone "-"
  // is not treated as an option.
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout, argv[0]);
      return 0;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "%s: unknown option %s\n", argv[0], arg.c_str());
      Usage(stderr, argv[0]);
      return 2;
    }
  }
  if (argc < 2 || argc > 3) {
    Usage(stderr, argv[0]);
    return 2;
  }
  std::string root = argv[1];
  if (!g_file_test(root.c_str(), G_FILE_TEST_IS_DIR)) {
    std::fprintf(stderr, "%s: %s is not a folder\n", argv[0], root.c_str());
    return 2;
  }
  int port = 8620;
  if (argc > 2) {
    char* end = nullptr;
    long value = std::strtol(argv[2], &end, 10);
    // Rejects an empty port, trailing text such as "80x", and values outside 1-65535, including 0.
    if (!*argv[2] || *end || value < 1 || value > 65535) {
      std::fprintf(stderr, "%s: %s is not a port (1-65535)\n", argv[0], argv[2]);
      return 2;
    }
    port = static_cast<int>(value);
  }
  SoupServer* server = soup_server_new(nullptr, nullptr);
  // A null path registers the handler for every request path.
  soup_server_add_handler(server, nullptr, Serve, &root, nullptr);
  GError* error = nullptr;
  if (!soup_server_listen_local(server, static_cast<guint>(port), SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::fprintf(stderr, "cannot listen on 127.0.0.1:%d: %s\n", port, error->message);
    g_error_free(error);
    return 1;
  }
  std::printf("serving %s on http://127.0.0.1:%d/\n", root.c_str(), port);
  std::fflush(stdout);
  // Runs until the process is stopped; the return below is reached only if the loop ends.
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
  return 0;
}
