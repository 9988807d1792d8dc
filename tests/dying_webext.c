/* A web-process extension whose process ends as it starts: an engine whose page processes
 * cannot run, as when WebKit's processes fail to launch on a damaged install. */
#include <unistd.h>

void webkit_web_extension_initialize_with_user_data(void* extension, const void* data) {
  (void)extension;
  (void)data;
  _exit(1);
}
