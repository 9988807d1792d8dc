// Loads as every engine reports them: frames in order, the load start the client can stop,
// failures with Chromium's codes, addresses the engine hands to the client.
#include "contract_test.h"

#include <algorithm>

namespace korvane::contract {
namespace {

TEST_F(ContractTest, ALoadReportsEachFrameInOrderAndEachDocumentGetsOneScriptContext) {
  harness->Serve("/login", {"Login", 200, {{"news", "/news"}}});
  harness->Serve("/news", {"", 404});
  harness->Serve("/more", {"More"});
  harness->Serve("/plain", {"Plain"});
  std::string login = harness->Url("/login"), news = harness->Url("/news");
  CefRefPtr<CefBrowser> browser = OpenLoaded(login);
  ASSERT_TRUE(browser);
  EXPECT_TRUE(client().InOrder({"created", "start main " + login, "title Login", "end main 200 " + login}));
  EXPECT_TRUE(client().InOrder({"start main " + login, "start news " + news, "end news 404 " + news,
                                "end main 200 " + login}))
      << "a sub-frame's load is inside its page's";
  EXPECT_EQ(client().Count("message document [main|" + login + "]"), 1);
  EXPECT_TRUE(harness->AwaitLine("message document [news|" + news + "]"));

  CefRefPtr<CefFrame> frame = browser->GetFrame(CefString("news"));
  ASSERT_TRUE(frame) << "the sub-frame is found by its name";
  EXPECT_FALSE(frame->IsMain());
  EXPECT_EQ(frame->GetParent()->GetIdentifier(), browser->GetMainFrame()->GetIdentifier());
  EXPECT_EQ(browser->GetFrameCount(), 2u);

  // A link in the sub-frame loads that frame alone, under the same frame.
  std::string more = harness->Url("/more");
  harness->PageGoesTo(browser, frame, more);
  ASSERT_TRUE(harness->AwaitLine("end news 200 " + more));
  EXPECT_TRUE(client().InOrder({"start news " + more, "end news 200 " + more}));
  EXPECT_EQ(client().Lines("start main ").size(), 1u);
  EXPECT_EQ(U8(frame->GetURL()), more);
  EXPECT_TRUE(frame->IsValid());

  // A new page in the main frame takes the old sub-frames with it.
  std::string plain = harness->Url("/plain");
  harness->PageGoesTo(browser, browser->GetMainFrame(), plain);
  ASSERT_TRUE(harness->AwaitLine("end main 200 " + plain));
  EXPECT_FALSE(frame->IsValid());
  EXPECT_EQ(browser->GetFrameCount(), 1u);
}

// How the page came to the game's address before the client stops the load and steps back.
struct HistoryShape {
  const char* name;
  const char* before;  // "" | "other" (to another page and back by links) | "back" (there and back in history)
  bool fromFrame;      // a sub-frame of the page goes to the game's address
};

void PrintTo(const HistoryShape& shape, std::ostream* out) { *out << shape.name; }

class LoadStartContract : public ContractTest, public ::testing::WithParamInterface<HistoryShape> {};

// The client's OnLoadStart comes once the new document is in the history and before any of
// its scripts: a client that stops the load there and steps back keeps the page it had, in
// every history shape, and the new document never runs.
TEST_P(LoadStartContract, StopAndBackInLoadStartKeepThePageAndTheNewDocumentNeverRuns) {
  const HistoryShape& shape = GetParam();
  harness->Serve("/login", {"Login", 200, {{"part", "/part"}}});
  harness->Serve("/part", {"Part"});
  harness->Serve("/other", {"Other"});
  harness->Serve("/game", {"Game"});
  std::string login = harness->Url("/login"), other = harness->Url("/other"), game = harness->Url("/game?client=1");
  CefRefPtr<CefBrowser> browser = OpenLoaded(login);
  ASSERT_TRUE(browser);
  auto arrive = [&](const std::string& page, const std::function<void()>& go) {
    long ends = client().Count("end main 200 " + page);
    go();
    return harness->Await([&] { return client().Count("end main 200 " + page) > ends; });
  };
  if (std::string(shape.before) == "other") {
    ASSERT_TRUE(arrive(other, [&] { harness->PageGoesTo(browser, browser->GetMainFrame(), other); }));
    ASSERT_TRUE(arrive(login, [&] { harness->PageGoesTo(browser, browser->GetMainFrame(), login); }));
  } else if (std::string(shape.before) == "back") {
    ASSERT_TRUE(arrive(other, [&] { harness->PageGoesTo(browser, browser->GetMainFrame(), other); }));
    ASSERT_TRUE(arrive(login, [&] { browser->GoBack(); }));
  }
  std::string frameName = shape.fromFrame ? "part" : "main";
  CefRefPtr<CefFrame> from = shape.fromFrame ? browser->GetFrame(CefString("part")) : browser->GetMainFrame();
  ASSERT_TRUE(from);

  bool seenBack = false;
  client().onLoadStart = [&](CefRefPtr<CefBrowser> b, CefRefPtr<CefFrame> frame) {
    if (U8(frame->GetURL()).find("client=1") == std::string::npos) return;
    seenBack = b->CanGoBack();
    b->StopLoad();
    b->GoBack();
  };
  size_t before = client().Lines().size();
  harness->PageGoesTo(browser, from, game);
  ASSERT_TRUE(harness->AwaitLine("start " + frameName + " " + game));
  EXPECT_TRUE(seenBack) << "the new entry is in the history when OnLoadStart comes";
  if (!shape.fromFrame) {
    EXPECT_TRUE(harness->Await([&] {
      std::vector<std::string> lines = client().Lines();
      return std::find(lines.begin() + before, lines.end(), "end main 200 " + login) != lines.end();
    })) << "back on the page";
  }
  ASSERT_TRUE(harness->Settle(browser));
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), login);
  EXPECT_FALSE(client().Has("message document [" + frameName + "|" + game + "]")) << "the game's document ran";
  EXPECT_FALSE(client().Has("end " + frameName + " 200 " + game));
}

INSTANTIATE_TEST_SUITE_P(HistoryShapes, LoadStartContract,
                         ::testing::Values(HistoryShape{"FirstPage", "", false},
                                           HistoryShape{"AfterOtherPages", "other", false},
                                           HistoryShape{"AfterAHistoryNavigation", "back", false},
                                           HistoryShape{"FromAFrame", "", true},
                                           HistoryShape{"FromAFrameAfterOtherPages", "other", true}),
                         [](const ::testing::TestParamInfo<HistoryShape>& info) { return info.param.name; });

TEST_F(ContractTest, AFailedLoadReportsChromiumsCodeAndLoadStringShowsAPageUnderItsAddress) {
  std::string refused = harness->RefusedUrl();
  CefRefPtr<CefBrowser> browser = harness->Open(refused);
  ASSERT_TRUE(browser);
  ASSERT_TRUE(harness->AwaitLine("error main -102 net::ERR_CONNECTION_REFUSED " + refused));

  browser->GetMainFrame()->LoadString("<html><head><title>Failed</title></head></html>", refused);
  EXPECT_TRUE(harness->AwaitLine("message document [main|" + refused + "]")) << "the page the client gave runs";
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), refused);
  // The failed load had its error and no end: nothing came between it and the next load.
  std::vector<std::string> lines = client().Lines();
  auto error = std::find(lines.begin(), lines.end(), "error main -102 net::ERR_CONNECTION_REFUSED " + refused);
  ASSERT_NE(error, lines.end());
  EXPECT_EQ(*std::next(error), "start main " + refused);
}

// Addresses of schemes the engine does not load go to the client, and the page stays; a
// document the page made itself (blob:) loads like any other.
TEST_F(ContractTest, SchemesTheEngineDoesNotLoadGoToTheClientAndDocumentsThePageMadeLoad) {
  harness->Serve("/page", {"Page"});
  std::string page = harness->Url("/page");
  CefRefPtr<CefBrowser> browser = OpenLoaded(page);
  ASSERT_TRUE(browser);

  harness->PageGoesTo(browser, browser->GetMainFrame(), "korvane-test:thing");
  ASSERT_TRUE(harness->AwaitLine("protocol korvane-test:thing"));
  EXPECT_TRUE(harness->AwaitLine("error main -3 net::ERR_ABORTED korvane-test:thing"));
  ASSERT_TRUE(harness->Settle(browser));
  EXPECT_EQ(U8(browser->GetMainFrame()->GetURL()), page);

  std::string made = harness->PageMakesADocument(browser, "Made");
  ASSERT_EQ(made.rfind("blob:", 0), 0u) << made;
  harness->PageGoesTo(browser, browser->GetMainFrame(), made);
  EXPECT_TRUE(harness->AwaitLine("message document [main|" + made + "]"));
  EXPECT_TRUE(harness->AwaitLine("title Made"));
  EXPECT_FALSE(client().Has("protocol " + made));
}

}  // namespace
}  // namespace korvane::contract
