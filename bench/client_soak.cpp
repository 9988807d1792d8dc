// Login -> game -> close cycles of the whole client on the simulated engine and the headless
// display, in this process: its memory (RSS) and threads after each cycle, and the slope of
// the memory over the cycles. A benchmark, run by scripts/bench.sh, not a test.
//
//   client_soak [--cycles=N]   (50 by default)
//
// Lines "REPORT <key> <value>" carry the figures scripts/bench.sh puts in its report.
#include "client_test_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace client_testing {
namespace {

int g_cycles = 50;

long Status(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key + ":", 0) == 0) return std::stol(line.substr(key.size() + 1));
  return 0;
}

class ClientSoak : public ClientTest {};

TEST_F(ClientSoak, LoginGameCloseCycles) {
  StartClient();
  std::vector<double> rss;
  long threads = 0;
  for (int cycle = 1; cycle <= g_cycles; ++cycle) {
    HWND game = LogIn();
    ASSERT_NE(game, nullptr) << "cycle " << cycle << ": no game window";
    display().AnswerNextMessageBox(IDYES);
    ClickControl(game, u"closebtn");
    Settle();
    ASSERT_FALSE(IsWindow(game)) << "cycle " << cycle << ": the game window stayed";
    rss.push_back(Status("VmRSS") / 1024.0);
    threads = Status("Threads");
    std::printf("cycle %d: RSS %.1f MB, %ld threads\n", cycle, rss.back(), threads);
    std::fflush(stdout);
  }
  // Least squares over the second half of the cycles: the first ones fill caches and arenas.
  double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (size_t i = rss.size() / 2; i < rss.size(); ++i) {
    double x = static_cast<double>(i);
    n += 1, sx += x, sy += rss[i], sxx += x * x, sxy += x * rss[i];
  }
  double slope = n > 1 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
  std::printf("\n%d cycles on the simulated engine: RSS %.1f MB after the first, %.1f MB after the last, slope over the second half %.3f MB"
              " a cycle, %ld threads\n", g_cycles, rss.front(), rss.back(), slope, threads);
  std::printf("REPORT soak_sim_cycles %d\nREPORT soak_sim_rss_last_mb %.1f\nREPORT soak_sim_rss_slope_mb %.4f\n"
              "REPORT soak_sim_threads %ld\n", g_cycles, rss.back(), slope, threads);
}

}  // namespace
}  // namespace client_testing

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  for (int i = 1; i < argc; ++i)
    if (std::string(argv[i]).rfind("--cycles=", 0) == 0) client_testing::g_cycles = std::atoi(argv[i] + 9);
  return RUN_ALL_TESTS();
}
