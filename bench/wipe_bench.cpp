// The cache wipe of a tree of 20,000 files (200 folders of 100) against rm -rf of the same
// tree, alternately, median of the runs.
//
//   wipe_bench [runs]
//
// Lines "REPORT <key> <value>" carry the figures scripts/bench.sh puts in its report.
#include "app/AppState.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Builds 200 folders of 100 small files each, 20,000 files in all, each holding "cache entry N".
void Build(const fs::path& folder) {
  for (int d = 0; d < 200; ++d) {
    fs::path sub = folder / ("entries" + std::to_string(d));
    fs::create_directories(sub);
    for (int f = 0; f < 100; ++f) std::ofstream(sub / ("f_" + std::to_string(f))) << "cache entry " << f;
  }
}

double Ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since).count();
}

// Takes its argument by value, so sorting leaves the caller's vector untouched. With an even count
// it picks the upper middle value: for 4 runs, index 2.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  // A non-numeric argument gives 0 from atoi and is raised to 1.
  int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // mkdtemp replaces the XXXXXX in place, and pattern then holds the created folder's path.
  char pattern[] = "/tmp/korvane-wipe-bench-XXXXXX";
  if (!mkdtemp(pattern)) return 1;
  fs::path root = pattern, cache = root / "Ostrel", other = root / "other";
  std::vector<double> wipe, rm;
  for (int i = 0; i < runs; ++i) {
    Build(cache);
    // ClearCache wipes whatever cachePath names, so the path is set again each run.
    CAppState::GetInstance()->cachePath = DuiLib::CDuiString(cache.u16string().c_str());
    auto start = std::chrono::steady_clock::now();
    CAppState::GetInstance()->ClearCache();
    wipe.push_back(Ms(start));
    // The wipe must leave the cache folder empty; any file left fails the run with exit code 1.
    if (!fs::is_empty(cache)) {
      std::fprintf(stderr, "the wipe left files\n");
      return 1;
    }
    Build(other);
    // rm -rf removes the whole "other" tree, and the next run rebuilds it.
    std::string command = "rm -rf '" + other.string() + "'";
    start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) return 1;
    rm.push_back(Ms(start));
    std::printf("run %d: wipe %.1f ms, rm -rf %.1f ms\n", i + 1, wipe.back(), rm.back());
  }
  // A ratio below 1 means the wipe was faster than rm -rf.
  double w = Median(wipe), r = Median(rm);
  std::printf("\n20,000 files (median of %d): wipe %.1f ms, rm -rf %.1f ms, ratio %.3f\n", runs, w, r, w / r);
  std::printf("REPORT wipe_ms %.1f\nREPORT rm_ms %.1f\nREPORT wipe_ratio %.3f\n", w, r, w / r);
  std::error_code ignored;
  // Removal errors are put in ignored instead of throwing.
  fs::remove_all(root, ignored);
  return 0;
}
