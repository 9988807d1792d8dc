// What a failed load and an ended page are called.
#include "webkit_errors.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

namespace {

using korvane::webkit::ErrorCode;
using korvane::webkit::ErrorName;
using korvane::webkit::StoppedPageHtml;

// Each row becomes a GError with an empty message, so only its domain and code steer ErrorCode.
// The name is looked up from the returned code, so a wrong code fails both expectations. Several
// errors share one code: host and network unreachable both give ERR_ADDRESS_UNREACHABLE, and both
// resolver errors give ERR_NAME_NOT_RESOLVED.
TEST(ErrorsTest, WebKitsErrorsHaveChromiumsCodesAndNames) {
  struct Case {
    GQuark domain;
    int code;
    cef_errorcode_t expected;
    const char* name;
  } cases[] = {
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED, ERR_ABORTED, "net::ERR_ABORTED"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_UNKNOWN_PROTOCOL, ERR_UNKNOWN_URL_SCHEME,
       "net::ERR_UNKNOWN_URL_SCHEME"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST, ERR_FILE_NOT_FOUND, "net::ERR_FILE_NOT_FOUND"},
      {WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_TRANSPORT, ERR_FAILED, "net::ERR_FAILED"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE, ERR_ABORTED,
       "net::ERR_ABORTED"},
      {WEBKIT_POLICY_ERROR, WEBKIT_POLICY_ERROR_CANNOT_SHOW_URI, ERR_FAILED, "net::ERR_FAILED"},
      {G_IO_ERROR, G_IO_ERROR_CONNECTION_REFUSED, ERR_CONNECTION_REFUSED, "net::ERR_CONNECTION_REFUSED"},
      {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, ERR_TIMED_OUT, "net::ERR_TIMED_OUT"},
      {G_IO_ERROR, G_IO_ERROR_HOST_UNREACHABLE, ERR_ADDRESS_UNREACHABLE, "net::ERR_ADDRESS_UNREACHABLE"},
      {G_IO_ERROR, G_IO_ERROR_NETWORK_UNREACHABLE, ERR_ADDRESS_UNREACHABLE, "net::ERR_ADDRESS_UNREACHABLE"},
      {G_IO_ERROR, G_IO_ERROR_CANCELLED, ERR_ABORTED, "net::ERR_ABORTED"},
      {G_IO_ERROR, G_IO_ERROR_BROKEN_PIPE, ERR_FAILED, "net::ERR_FAILED"},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_NOT_FOUND, ERR_NAME_NOT_RESOLVED, "net::ERR_NAME_NOT_RESOLVED"},
      {G_RESOLVER_ERROR, G_RESOLVER_ERROR_TEMPORARY_FAILURE, ERR_NAME_NOT_RESOLVED, "net::ERR_NAME_NOT_RESOLVED"},
      {G_TLS_ERROR, G_TLS_ERROR_BAD_CERTIFICATE, ERR_SSL_PROTOCOL_ERROR, "net::ERR_SSL_PROTOCOL_ERROR"},
      {G_FILE_ERROR, G_FILE_ERROR_NOENT, ERR_FAILED, "net::ERR_FAILED"},  // no domain of a load's
  };
  for (const Case& c : cases) {
    GError* error = g_error_new_literal(c.domain, c.code, "");
    // The domain's string and the numeric code are streamed so that a failure names the row that
    // broke.
    EXPECT_EQ(ErrorCode(error), c.expected) << g_quark_to_string(c.domain) << ' ' << c.code;
    EXPECT_STREQ(ErrorName(ErrorCode(error)), c.name);
    // Every error made in the loop is freed before the next row.
    g_error_free(error);
  }
}

// Both "zh-CN" and "zh_TW" expect the same simplified Chinese titles, and an empty locale falls
// back to English. `stuck` chooses between the "not answering" and "stopped" wording.
TEST(ErrorsTest, TheStoppedPageSaysWhyInTheEnginesLanguage) {
  struct Case {
    const char* locale;
    bool stuck;
    const char* title;
  } cases[] = {
      {"zh-CN", true, "页面没有响应"},
      {"zh-CN", false, "页面已停止运行"},
      {"zh_TW", false, "页面已停止运行"},
      {"en-US", true, "The page is not answering"},
      {"en-US", false, "The page has stopped"},
      {"", false, "The page has stopped"},
  };
  for (const Case& c : cases) {
    std::string html = StoppedPageHtml(c.locale, c.stuck);
    // The title must appear in both the <title> and the <h2>. On a failure the whole page is
    // printed.
    EXPECT_NE(html.find(std::string("<title>") + c.title + "</title>"), std::string::npos) << html;
    EXPECT_NE(html.find(std::string("<h2>") + c.title + "</h2>"), std::string::npos) << html;
    // The page must declare UTF-8, or the Chinese titles would not be read as the bytes the test
    // compares.
    EXPECT_NE(html.find("charset='utf-8'"), std::string::npos);
  }
}

}  // namespace
