// A page that stops answering: a script that never returns, or a web process that does not run.
// Every browser's page runs in one web process (see WkBrowser::Open), so such a page would take
// the others with it: a closed game whose page loops forever would leave the login page black
// and dead. The engine ends such a process; the page at fault shows the engine's notice with
// its reload, the other pages in that process load again as they were.
#include "webkit_browser.h"
#include "webkit_engine.h"

#include <vector>

namespace korvane::webkit {

namespace {

// How long a page may leave the engine unanswered before the engine ends its process.
constexpr guint kUnansweredSeconds = 10;
// How often the engine asks a page's process a question of its own: WebKit finds a process not
// answering only when it waits for an answer (a key, a load, a resize), and a page that nobody
// types into is never asked (a click even waits behind a pointer move the page never took).
constexpr guint kQuestionSeconds = 5;
// How long the pages left in a closed page's process have to answer.
constexpr guint kCloseAnswerSeconds = 5;
// The script world the engine's question runs in: not the page's.
constexpr char kQuestionWorld[] = "korvane-engine";

// When the engine last ended a web process: questions asked before went to that process (or
// to one that answered), and the pages there have been dealt with.
gint64 g_lastProcessEnd = 0;

// A question to a page's process, and the wait for its answer.
struct Question {
  WebKitWebView* view;          // a reference of the question's own
  CefRefPtr<WkBrowser> asker;   // the browser whose page is asked, or none (a closed page's process)
  gint64 asked = g_get_monotonic_time();
  guint timer = 0;
  int holders = 2;              // the answer's callback and the timer
};

void Release(Question* question) {
  if (--question->holders > 0) return;
  g_object_unref(question->view);
  delete question;
}

void OnAnswer(GObject* view, GAsyncResult* result, gpointer data) {
  auto* question = static_cast<Question*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value) g_object_unref(value);
  if (error) g_error_free(error);  // the process ended, or the page went: an answer too
  if (question->asker) question->asker->Answered();
  if (question->timer) {  // it will not fire now
    g_source_remove(question->timer);
    question->timer = 0;
    --question->holders;
  }
  Release(question);
}

gboolean OnNoAnswer(gpointer data) {
  auto* question = static_cast<Question*>(data);
  question->timer = 0;
  // Still a browser's page? A page closed meanwhile leaves no process of its own to end.
  bool shown = false;
  {
    Engine& engine = Engine::Get();
    std::lock_guard<std::mutex> lock(engine.mu);
    for (auto& [id, browser] : engine.browsers) shown |= browser->View() == question->view;
  }
  if (shown && question->asked > g_lastProcessEnd) WkBrowser::EndWebProcess(question->view, question->asker != nullptr);
  if (question->asker) question->asker->Answered();
  Release(question);
  return G_SOURCE_REMOVE;
}

void Ask(WebKitWebView* view, CefRefPtr<WkBrowser> asker, guint seconds) {
  auto* question = new Question{WEBKIT_WEB_VIEW(g_object_ref(view)), asker};
  question->timer = g_timeout_add_seconds(seconds, OnNoAnswer, question);
  webkit_web_view_evaluate_javascript(view, "0", -1, kQuestionWorld, nullptr, nullptr, OnAnswer, question);
}

}  // namespace

void WkBrowser::WatchAnswers() {
  g_signal_connect(view_, "notify::is-web-process-responsive", G_CALLBACK(OnAnswering), this);
  questionTimer_ = g_timeout_add_seconds(kQuestionSeconds, OnQuestionTime, this);
}

void WkBrowser::StopWatchingAnswers() {
  if (unansweredTimer_) g_source_remove(unansweredTimer_);
  if (questionTimer_) g_source_remove(questionTimer_);
  unansweredTimer_ = questionTimer_ = 0;
}

gboolean WkBrowser::OnQuestionTime(gpointer data) {
  auto* self = static_cast<WkBrowser*>(data);  // the timer goes before the browser's view does
  if (self->view_ && !self->questionOpen_ && !self->stoppedPage_) {
    self->questionOpen_ = true;
    Ask(self->view_, self, kUnansweredSeconds);
  }
  return G_SOURCE_CONTINUE;
}

void WkBrowser::Answered() { questionOpen_ = false; }

// WebKit's own finding, where it waited for an answer itself.
void WkBrowser::OnAnswering(WebKitWebView* view, GParamSpec*, WkBrowser* self) {
  if (webkit_web_view_get_is_web_process_responsive(view)) {
    if (self->unansweredTimer_) g_source_remove(self->unansweredTimer_);
    self->unansweredTimer_ = 0;
  } else if (!self->unansweredTimer_) {
    self->unansweredTimer_ = g_timeout_add_seconds(kUnansweredSeconds, OnUnansweredTooLong, self);
  }
}

gboolean WkBrowser::OnUnansweredTooLong(gpointer data) {
  auto* self = static_cast<WkBrowser*>(data);  // the timer goes before the browser's view does
  self->unansweredTimer_ = 0;
  if (self->view_ && !webkit_web_view_get_is_web_process_responsive(self->view_)) EndWebProcess(self->view_, true);
  return G_SOURCE_REMOVE;
}

void WkBrowser::EndProcessIfStuck() {
  if (!webkit_web_view_get_is_web_process_responsive(view_)) return EndWebProcess(view_, false);
  // WebKit may not have found out yet: a page that stays in the process is asked.
  WebKitWebView* stays = nullptr;
  {
    Engine& engine = Engine::Get();
    std::lock_guard<std::mutex> lock(engine.mu);
    for (auto& [id, browser] : engine.browsers)
      if (browser.get() != this && browser->View()) stays = browser->View();
  }
  if (stays) Ask(stays, nullptr, kCloseAnswerSeconds);
  // Without one the process ends with its last page; WebKit ends one that does not.
}

void WkBrowser::EndWebProcess(WebKitWebView* via, bool shownPagesStuck) {
  g_lastProcessEnd = g_get_monotonic_time();
  std::vector<CefRefPtr<WkBrowser>> browsers;
  {
    Engine& engine = Engine::Get();
    std::lock_guard<std::mutex> lock(engine.mu);
    for (auto& [id, browser] : engine.browsers)
      if (browser->View()) browsers.push_back(browser);
  }
  // Which page of the process is at fault cannot be told from outside it. At a close, the page
  // that went; else the pages on screen, which the player sees not answering (a hidden login
  // page loads again, and the game page shows why it stopped), or all when none is.
  bool anyShown = false;
  for (auto& browser : browsers) anyShown |= ::IsWindowVisible(browser->GetWindowHandle()) != FALSE;
  for (auto& browser : browsers) {
    bool stuck = shownPagesStuck && (!anyShown || ::IsWindowVisible(browser->GetWindowHandle()));
    browser->processEnd_ = stuck ? ProcessEnd::kStuck : ProcessEnd::kBystander;
  }
  webkit_web_view_terminate_web_process(via);
}

WkBrowser::ProcessEnd WkBrowser::TakeProcessEnd() {
  ProcessEnd end = processEnd_;
  processEnd_ = ProcessEnd::kNone;
  return end;
}

}  // namespace korvane::webkit
