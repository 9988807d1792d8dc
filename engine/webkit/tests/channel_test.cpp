// The page-to-browser channel: what a web process (here, a child of the test) sends reaches
// the browser process's main loop whole and in order; strangers and broken peers are shut out.
#include "webkit_channel.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <thread>
#include <string>
#include <vector>

namespace korvane::webkit {
namespace {

struct Received {
  guint64 page;
  std::string name;
  std::string parameters;  // printed GVariant
  bool wellFormed;         // an "av" in normal form
  ChannelQuestion question;
};

class ChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name = OpenChannel([this](guint64 page, const char* n, GVariant* parameters, ChannelQuestion question) {
      gchar* text = g_variant_print(parameters, FALSE);
      received.push_back({page, n, text,
                          g_variant_is_of_type(parameters, G_VARIANT_TYPE("av")) &&
                              g_variant_is_normal_form(parameters),
                          question});
      g_free(text);
      if (onQuestion && question) onQuestion(received.back());
    });
    ASSERT_FALSE(name.empty());
  }
  void TearDown() override { CloseChannel(); }

  // Runs `work` in a child process, serving the main loop until the child has ended and its
  // messages are in (or two seconds have passed). The child's exit code.
  int InChild(const std::function<void()>& work, size_t expected) {
    pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      work();
      _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    bool ended = false;
    int status = 0;
    while (g_get_monotonic_time() < deadline && (!ended || received.size() < expected)) {
      g_main_context_iteration(nullptr, FALSE);
      if (!ended && waitpid(child, &status, WNOHANG) == child) ended = true;
      g_usleep(1000);
    }
    if (!ended) waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Writes raw bytes on a fresh connection to the channel, once let in.
  void SendRaw(const std::string& bytes) {
    int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    memcpy(address.sun_path + 1, name.data(), name.size());
    connect(fd, reinterpret_cast<sockaddr*>(&address),
            static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
    char welcome = 0;
    pollfd wait{fd, POLLIN, 0};
    if (poll(&wait, 1, 200) == 1 && recv(fd, &welcome, 1, 0) == 1) {  // let in
      ssize_t written = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      (void)written;
    }
    close(fd);
  }

  std::string name;
  std::vector<Received> received;
  std::function<void(const Received&)> onQuestion;
};

GVariant* Strings(std::initializer_list<std::string> items) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  for (auto& item : items) g_variant_builder_add(&builder, "v", g_variant_new_string(item.c_str()));
  return g_variant_ref_sink(g_variant_builder_end(&builder));
}

// The frame layout: name size, data size (both 32-bit), page (64-bit), serial and a reserved
// word (32-bit), name, data.
std::string Frame(guint32 nameSize, guint32 dataSize, guint64 page, const std::string& rest) {
  std::string frame(reinterpret_cast<const char*>(&nameSize), 4);
  frame.append(reinterpret_cast<const char*>(&dataSize), 4);
  frame.append(reinterpret_cast<const char*>(&page), 8);
  frame.append(8, '\0');
  return frame + rest;
}

TEST_F(ChannelTest, AChildsMessagesArriveWholeAndInOrder) {
  std::string large(200000, 'x');  // spans many reads
  InChild(
      [&] {
        ASSERT_TRUE(ConnectChannel(name));
        GVariant* first = Strings({"PayUrl", "https://pay.example.com/1"});
        GVariant* second = Strings({large});
        GVariant* third = Strings({});
        SendOnChannel(7, "jsCallMsg", first);
        SendOnChannel(7, "big", second);
        SendOnChannel(9, "korvane:frame-loaded", third);
        for (GVariant* v : {first, second, third}) g_variant_unref(v);
      },
      3);
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].page, 7u);
  EXPECT_EQ(received[0].name, "jsCallMsg");
  EXPECT_EQ(received[0].parameters, "[<'PayUrl'>, <'https://pay.example.com/1'>]");
  EXPECT_EQ(received[1].name, "big");
  EXPECT_EQ(received[1].parameters, "[<'" + large + "'>]");
  EXPECT_EQ(received[2].page, 9u);
  EXPECT_EQ(received[2].parameters, "[]");
}

TEST_F(ChannelTest, AQuestionWaitsForItsOwnAnswerAndALateAnswerIsNotTakenForTheNext) {
  // The first question is left unanswered until the child has given up on it; the second is
  // answered at once. The child must read 7 for the second, never the first one's late 3.
  std::vector<ChannelQuestion> unanswered;
  onQuestion = [&](const Received& message) {
    if (message.name == "first") {
      unanswered.push_back(message.question);
    } else {
      for (ChannelQuestion late : unanswered) AnswerOnChannel(late, 3);
      AnswerOnChannel(message.question, 7);
    }
  };
  int exitCode = InChild(
      [&] {
        ASSERT_TRUE(ConnectChannel(name));
        GVariant* none = Strings({});
        guint8 answer = 0;
        EXPECT_FALSE(AskOnChannel(5, "first", none, 100, &answer)) << "no answer in time";
        EXPECT_TRUE(AskOnChannel(5, "second", none, 2000, &answer));
        EXPECT_EQ(answer, 7);
        EXPECT_TRUE(SendOnChannel(5, "after", none)) << "the channel stays usable";
        g_variant_unref(none);
      },
      3);
  EXPECT_EQ(exitCode, 0) << "the child's checks failed";
  ASSERT_EQ(received.size(), 3u);
  EXPECT_TRUE(received[0].question);
  EXPECT_TRUE(received[1].question);
  EXPECT_FALSE(received[2].question) << "a plain message waits for nothing";
  AnswerOnChannel(received[1].question, 1);  // after its process has gone: nothing happens
}

TEST_F(ChannelTest, AProcessThatIsNotAChildIsShutOut) {
  // This process connects to its own channel (from another thread while this one serves the
  // loop): it is not its own child.
  std::thread stranger([&] { SendRaw(Frame(3, 0, 1, "abc")); });
  for (int i = 0; i < 300; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  stranger.join();
  EXPECT_TRUE(received.empty());
  EXPECT_FALSE(ConnectChannel("korvane-engine-nobody-listens"));
}

TEST_F(ChannelTest, BrokenFramesNeverReachTheBrowser) {
  InChild(
      [&] {
        // Bytes that are not an "av" arrive as some well-formed "av", never as themselves.
        SendRaw(Frame(4, 5, 2, std::string("junk") + "\xff\x01\x02\x03\x04"));
        // A frame claiming more than any message may hold ends the connection there.
        SendRaw(Frame(4, 0x7fffffff, 2, "huge") + Frame(4, 0, 2, "late"));
      },
      1);
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0].name, "junk");
  EXPECT_TRUE(received[0].wellFormed) << received[0].parameters;
}

}  // namespace
}  // namespace korvane::webkit
