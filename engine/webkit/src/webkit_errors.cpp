/*
 * Turns WebKit's GError values into Chromium's network error codes and their "net::" names, and
 * builds the HTML page shown in place of a page whose web process stopped. ErrorCode walks an
 * ordered table of domain and code rows, and ErrorName looks the resulting code up in a separate
 * name table. StoppedPageHtml picks the Chinese or the English texts by the locale's prefix.
 */
#include "webkit_errors.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

namespace korvane::webkit {

namespace {

// The domain is a function because GLib quarks are only known at run time, not at compile time.
struct ErrorMapping {
  GQuark (*domain)();
  int code;  // -1: any code of the domain
  cef_errorcode_t error;
};

// In order: the first row that matches gives the code.
const ErrorMapping kErrorMappings[] = {
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, ERR_UNKNOWN_URL_SCHEME},
    {webkit_network_error_quark, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, ERR_FILE_NOT_FOUND},
    {webkit_policy_error_quark, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, ERR_ABORTED},
    {g_io_error_quark, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED},
    {g_io_error_quark, G_IO_ERROR_TIMED_OUT, ERR_TIMED_OUT},
    {g_io_error_quark, G_IO_ERROR_HOST_UNREACHABLE, ERR_ADDRESS_UNREACHABLE},
    {g_io_error_quark, G_IO_ERROR_NETWORK_UNREACHABLE, ERR_ADDRESS_UNREACHABLE},
    {g_io_error_quark, G_IO_ERROR_CANCELLED, ERR_ABORTED},
    {g_resolver_error_quark, -1, ERR_NAME_NOT_RESOLVED},
    {g_tls_error_quark, -1, ERR_SSL_PROTOCOL_ERROR},
};

// Every code that kErrorMappings can give has a name here; ERR_FAILED and any other code fall
// through to "net::ERR_FAILED".
const struct {
  cef_errorcode_t code;
  const char* name;
} kErrorNames[] = {
    {ERR_ABORTED, "net::ERR_ABORTED"},
    {ERR_UNKNOWN_URL_SCHEME, "net::ERR_UNKNOWN_URL_SCHEME"},
    {ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND"},
    {ERR_CONNECTION_REFUSED, "net::ERR_CONNECTION_REFUSED"},
    {ERR_TIMED_OUT, "net::ERR_TIMED_OUT"},
    {ERR_ADDRESS_UNREACHABLE, "net::ERR_ADDRESS_UNREACHABLE"},
    {ERR_NAME_NOT_RESOLVED, "net::ERR_NAME_NOT_RESOLVED"},
    {ERR_SSL_PROTOCOL_ERROR, "net::ERR_SSL_PROTOCOL_ERROR"},
};

const struct StoppedPageTexts {
  const char* stuckTitle;
  const char* endedTitle;
  const char* hint;
} kChineseTexts{"页面没有响应", "页面已停止运行", "重新载入页面即可继续。"},
    kEnglishTexts{"The page is not answering", "The page has stopped", "Reload the page to go on."};

}  // namespace

// The first matching row wins, so order matters for overlapping rows. For example, any code in the
// resolver domain gives ERR_NAME_NOT_RESOLVED, and a domain with no row gives ERR_FAILED. The
// error must not be null.
cef_errorcode_t ErrorCode(const GError* error) {
  for (const ErrorMapping& mapping : kErrorMappings)
    if (error->domain == mapping.domain() && (mapping.code == -1 || error->code == mapping.code))
      return mapping.error;
  return ERR_FAILED;
}

const char* ErrorName(cef_errorcode_t code) {
  for (const auto& entry : kErrorNames)
    if (entry.code == code) return entry.name;
  return "net::ERR_FAILED";
}

// rfind with position 0 is a prefix test: "zh_CN" and "zh-TW" give Chinese, while "en-US" or an
// empty locale give English. The texts go into the markup unescaped.
std::string StoppedPageHtml(const std::string& locale, bool stuck) {
  const StoppedPageTexts& texts = locale.rfind("zh", 0) == 0 ? kChineseTexts : kEnglishTexts;
  std::string title = stuck ? texts.stuckTitle : texts.endedTitle;
  return "<html><head><meta charset='utf-8'><title>" + title +
         "</title></head><body style='font-family: sans-serif; text-align: center; margin-top: 15%'>"
         "<h2>" + title + "</h2><p>" + texts.hint + "</p></body></html>";
}

}  // namespace korvane::webkit
