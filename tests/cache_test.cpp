// The cache wipe: what it deletes, what it keeps, the lines it prints, and that it never
// reaches outside the cache folder.
#include "client_test_support.h"

#include "app/AppState.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace client_testing {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path) { std::ofstream(path).put('x'); }

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class CacheTest : public ClientTest {
 protected:
  // Runs the wipe on `folder` and returns what it printed.
  std::string Wipe(const std::u16string& folder) {
    CAppState::GetInstance()->cachePath = folder.c_str();
    ::testing::internal::CaptureStdout();
    CAppState::GetInstance()->ClearCache();
    fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
  }
  std::u16string Wide(const fs::path& path) {
    std::string s = path.string();
    return CefString(s).ToString16();
  }
};

TEST_F(CacheTest, StartUpEmptiesTheCacheFolderAndKeepsWhatItCannotOrMustNotDelete) {
  fs::create_directories(cacheDir_ / "a" / "b" / "c");
  Touch(cacheDir_ / "a" / "b" / "c" / "deep.bin");
  Touch(cacheDir_ / "a" / "top.bin");
  fs::create_directories(cacheDir_ / ".hidden");
  Touch(cacheDir_ / ".hidden" / "inside");
  Touch(cacheDir_ / "ro.txt");
  chmod((cacheDir_ / "ro.txt").c_str(), 0444);
  fs::create_directories(tempDir_ / "outside");
  Touch(tempDir_ / "outside" / "keep.txt");
  fs::create_directory_symlink(tempDir_ / "outside", cacheDir_ / "dirlink");
  fs::create_symlink(tempDir_ / "outside" / "keep.txt", cacheDir_ / "filelink");
  fs::create_directories(cacheDir_ / "sys");
  Touch(cacheDir_ / "sys" / "in-sys");
  bool systemBits = setxattr((cacheDir_ / "sys").c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;

  ::testing::internal::CaptureStdout();
  StartClient();
  fflush(stdout);
  std::string printed = ::testing::internal::GetCapturedStdout();

  std::vector<std::string> expected = {"ro.txt had been opend by some application, can't delete."};
  if (systemBits) expected.push_back("This is system file, can't delete!");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedLines(printed), expected);

  std::vector<std::string> left;
  for (auto& entry : fs::recursive_directory_iterator(cacheDir_))
    left.push_back(fs::relative(entry.path(), cacheDir_).string());
  std::sort(left.begin(), left.end());
  if (systemBits)
    EXPECT_EQ(left, (std::vector<std::string>{"ro.txt", "sys"}));
  else
    EXPECT_EQ(left, (std::vector<std::string>{"ro.txt"}));
  EXPECT_TRUE(fs::exists(tempDir_ / "outside" / "keep.txt")) << "a link was followed";
  EXPECT_EQ(ExitClient(), 0);
}

TEST_F(CacheTest, FirstRunReportsTheMissingFolderAndGoesOn) {
  ::testing::internal::CaptureStdout();
  StartClient();
  fflush(stdout);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Path is invalid.\n");
  EXPECT_NE(LoginWnd(), nullptr);
  EXPECT_EQ(ExitClient(), 0);
}

TEST_F(CacheTest, AnEmptyFolderPrintsNothingAndStays) {
  fs::create_directories(cacheDir_);
  EXPECT_EQ(Wipe(Wide(cacheDir_)), "");
  EXPECT_TRUE(fs::is_directory(cacheDir_));
}

TEST_F(CacheTest, NeverDeletesOutsideTheCacheFolder) {
  fs::create_directories(tempDir_ / "elsewhere");
  Touch(tempDir_ / "elsewhere" / "precious");
  fs::create_directory_symlink(tempDir_ / "elsewhere", cacheDir_.parent_path() / "linked-cache");

  // A cache folder that is itself a link is left alone.
  EXPECT_EQ(Wipe(Wide(tempDir_ / "linked-cache")),
            (tempDir_ / "linked-cache").string() + " is a link, nothing deleted.\n");
  EXPECT_TRUE(fs::exists(tempDir_ / "elsewhere" / "precious"));

  // Without a cache folder the pattern would be the root of the current drive.
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
  ASSERT_EQ(chdir((tempDir_ / "elsewhere").c_str()), 0);
  std::string printed = Wipe(u"");
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(printed, "The cache path is empty, nothing deleted.\n");
  EXPECT_TRUE(fs::exists(tempDir_ / "elsewhere" / "precious"));

  // A name holding a backslash, which no Windows name does, would be read as a path: here one
  // that leads out of the cache folder to the precious file.
  fs::path cacheTop = cacheDir_;  // <temp>/Ostrel
  fs::create_directories(cacheTop);
  std::string escape = "..\\elsewhere\\precious";
  Touch(cacheTop / escape);
  Wipe(Wide(cacheTop));
  EXPECT_TRUE(fs::exists(tempDir_ / "elsewhere" / "precious")) << "deleted through " << escape;
}

TEST_F(CacheTest, PathsTooLongForTheirBufferAreSkippedWithALine) {
  fs::create_directories(cacheDir_);
  // A child pattern (folder + name + "\*") or a full path past 259 bytes.
  size_t room = 259 - cacheDir_.string().size() - 1;
  std::string longFolder(room - 1, 'd');  // its pattern needs room + 1 bytes
  std::string longFile(room + 1, 'f');
  fs::create_directories(cacheDir_ / longFolder);
  Touch(cacheDir_ / longFolder / "x");
  Touch(cacheDir_ / longFile);
  Touch(cacheDir_ / "short");

  std::vector<std::string> expected = {longFolder + ": the path is too long, skipped.",
                                       longFile + ": the path is too long, skipped."};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedLines(Wipe(Wide(cacheDir_))), expected);
  EXPECT_TRUE(fs::exists(cacheDir_ / longFolder / "x"));
  EXPECT_TRUE(fs::exists(cacheDir_ / longFile));
  EXPECT_FALSE(fs::exists(cacheDir_ / "short")) << "the walk stopped at the long entry";

  // A name that fits exactly (259 bytes with the separator) is deleted.
  fs::remove_all(cacheDir_);
  fs::create_directories(cacheDir_);
  Touch(cacheDir_ / std::string(room, 'e'));
  EXPECT_EQ(Wipe(Wide(cacheDir_)), "");
  EXPECT_TRUE(fs::is_empty(cacheDir_));
}

}  // namespace
}  // namespace client_testing
