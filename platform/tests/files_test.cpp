// The C runtime's file functions with Windows-style paths and Windows attributes.
#include <direct.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

namespace fs = std::filesystem;

// Checks that the C runtime's file calls and GetFileAttributes accept backslash paths on a POSIX
// file system and report Windows-style attributes and errors. SetUp gives each test a fresh folder
// from mkdtemp. TearDown adds owner permissions to that folder and removes everything, passing an
// error_code so cleanup failures are ignored rather than thrown. Tests build real files, links,
// permissions and extended attributes with std::filesystem and POSIX calls, then look at them only
// through Windows-style names: Win swaps every slash for a backslash, and List runs a
// _findfirst/_findnext walk into a map from name to attribute bits.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the template must be a writable array and not a
    // literal.
    char tmpl[] = "/tmp/korvane-files-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    root = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root, ec);
  }
  // Writes one byte so the file exists and is not empty.
  static void Touch(const fs::path& p) { std::ofstream(p) << "x"; }
  // The folder's listing as name -> attributes, through a Windows-style pattern.
  std::map<std::string, unsigned> List(const std::string& windowsPattern) {
    std::map<std::string, unsigned> out;
    _finddata_t data;
    // -1 means no entry matched, giving an empty map.
    intptr_t h = _findfirst(windowsPattern.c_str(), &data);
    if (h == -1) return out;
    // Each found entry, including "." and "..", is stored under its name.
    do out[data.name] = data.attrib;
    while (_findnext(h, &data) == 0);
    // After the last entry _findnext fails and sets errno to ENOENT.
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_findclose(h), 0);
    return out;
  }
  std::string Win(const fs::path& p) {
    std::string s = p.string();
    for (auto& c : s)
      if (c == '/') c = '\\';
    return s;
  }
  fs::path root;
};

TEST_F(FilesTest, ListingReportsWindowsAttributes) {
  fs::create_directory(root / "folder");
  fs::create_directory(root / ".hidden");
  Touch(root / "plain.txt");
  Touch(root / ".dotfile");
  Touch(root / "readonly.txt");
  fs::permissions(root / "readonly.txt", fs::perms::owner_read);
  fs::create_directory(root / "rofolder");
  fs::permissions(root / "rofolder", fs::perms::owner_read | fs::perms::owner_exec);
  fs::create_directory_symlink(root / "folder", root / "dirlink");
  fs::create_symlink(root / "plain.txt", root / "filelink");

  auto listing = List(Win(root) + "\\*");
  // Attribute bits: 16 subfolder, 2 hidden, 1 read-only. A leading dot counts as hidden, so
  // .hidden is 16+2=18, and a folder without owner write is read-only, so rofolder is 16+1=17.
  // Both links report 0, with neither the subfolder bit nor their target's bits.
  std::map<std::string, unsigned> expected = {
      {".", 16},       {"..", 16},          {"folder", 16},       {".hidden", 18}, {"plain.txt", 0},
      {".dotfile", 2}, {"readonly.txt", 1}, {"rofolder", 17},     {"dirlink", 0},  {"filelink", 0},
  };
  EXPECT_EQ(listing, expected);
}

TEST_F(FilesTest, SystemAndHiddenBitsComeFromTheDosAttributeXattr) {
  fs::create_directory(root / "sys");
  const char value[] = "0x4";
  // The value is passed with length 3, with no terminating zero; a file system without user
  // extended attributes fails the call and the test is skipped.
  if (setxattr((root / "sys").c_str(), "user.DOSATTRIB", value, 3, 0) != 0)
    GTEST_SKIP() << "user extended attributes are not supported here";
  Touch(root / "hid");
  // 0x22 holds the hidden bit 2 and the archive bit 0x20; only hidden is expected back.
  setxattr((root / "hid").c_str(), "user.DOSATTRIB", "0x22", 4, 0);  // hidden + archive: archive is not taken
  // A forward slash before the "*" is accepted next to the backslashes of the rest of the path.
  auto listing = List(Win(root) + "/*");
  // 20 is the subfolder bit 16 plus the system bit 4 read from the extended attribute.
  EXPECT_EQ(listing["sys"], 20u);
  EXPECT_EQ(listing["hid"], 2u);
}

TEST_F(FilesTest, PatternsMatchAsOnWindows) {
  Touch(root / "a.log");
  Touch(root / "B.LOG");
  Touch(root / "c.txt");
  // Matching ignores case, so "*.log" also finds B.LOG; "?" matches exactly one character, so only
  // c.txt fits "?.txt".
  auto logs = List(Win(root) + "\\*.log");
  EXPECT_EQ(logs.size(), 2u);
  EXPECT_TRUE(logs.count("B.LOG"));
  EXPECT_EQ(List(Win(root) + "\\?.txt").size(), 1u);
  EXPECT_EQ(List(Win(root) + "\\*.*").size(), 5u);  // with "." and ".."
}

TEST_F(FilesTest, MissingFolderOrNoMatchFailsWithNoSuchFile) {
  _finddata_t data;
  errno = 0;
  // A missing folder and a pattern with no match both give -1 with errno ENOENT.
  EXPECT_EQ(_findfirst((Win(root) + "\\missing\\*").c_str(), &data), -1);
  EXPECT_EQ(errno, ENOENT);
  errno = 0;
  EXPECT_EQ(_findfirst((Win(root) + "\\*.none").c_str(), &data), -1);
  EXPECT_EQ(errno, ENOENT);
  // A null pattern and a handle never returned by _findfirst fail with -1.
  EXPECT_EQ(_findfirst(nullptr, &data), -1);
  EXPECT_EQ(_findnext(12345, &data), -1);
  EXPECT_EQ(_findclose(12345), -1);
}

TEST_F(FilesTest, RemoveDeletesFilesAndLinksButNotFoldersOrReadOnlyFiles) {
  fs::create_directory(root / "folder");
  Touch(root / "folder" / "inside");
  Touch(root / "plain");
  Touch(root / "readonly");
  fs::permissions(root / "readonly", fs::perms::owner_read);
  fs::create_directory_symlink(root / "folder", root / "link");

  EXPECT_EQ(remove(Win(root / "plain").c_str()), 0);
  EXPECT_FALSE(fs::exists(root / "plain"));

  errno = 0;
  // Unlike POSIX, where the folder's permissions decide, a read-only file is refused with EACCES
  // and kept.
  EXPECT_EQ(remove(Win(root / "readonly").c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(fs::exists(root / "readonly"));

  errno = 0;
  // A folder is not removed by remove and also gives EACCES.
  EXPECT_EQ(remove(Win(root / "folder").c_str()), -1);
  EXPECT_EQ(errno, EACCES);

  // The link goes; what it points to stays.
  EXPECT_EQ(remove(Win(root / "link").c_str()), 0);
  // symlink_status looks at the link itself; exists on the plain path would follow it.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "link")));
  EXPECT_TRUE(fs::exists(root / "folder" / "inside"));

  errno = 0;
  EXPECT_EQ(remove(Win(root / "nothing").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
}

// As on Windows, a file that a process holds open cannot be deleted (another process's, such
// as a running engine's database, or this one's); once it is closed it can.
TEST_F(FilesTest, RemoveRefusesAFileThatAProcessHasOpen) {
  Touch(root / "held");
  int ready[2], release[2];
  // Two pipes: ready tells the parent that the child has opened the file, and release tells the
  // child to close it and exit.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t holder = fork();
  ASSERT_GE(holder, 0);
  // Child: open the file, signal, then block until released.
  if (holder == 0) {
    int fd = open((root / "held").c_str(), O_RDONLY);
    char c = 1;
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    close(fd);
    // _exit ends the forked copy without running exit handlers or static destructors inherited
    // from the test process.
    _exit(0);
  }
  char c = 0;
  // Blocks until the child holds the file open, so the remove below always meets an open file.
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  errno = 0;
  EXPECT_EQ(remove(Win(root / "held").c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  EXPECT_TRUE(fs::exists(root / "held"));
  (void)!write(release[1], &c, 1);
  // Once waitpid returns, the child and its descriptor are gone, so the remove succeeds.
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(remove(Win(root / "held").c_str()), 0);
  EXPECT_FALSE(fs::exists(root / "held"));

  Touch(root / "mine");
  // A file held open by this process through fopen is refused in the same way until closed.
  FILE* mine = fopen((root / "mine").c_str(), "r");
  ASSERT_NE(mine, nullptr);
  EXPECT_EQ(remove(Win(root / "mine").c_str()), -1);
  EXPECT_EQ(errno, EACCES);
  fclose(mine);
  EXPECT_EQ(remove(Win(root / "mine").c_str()), 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

TEST_F(FilesTest, RmdirRemovesOnlyEmptyFolders) {
  fs::create_directories(root / "full" / "sub");
  fs::create_directory(root / "empty");
  errno = 0;
  // A folder with contents gives ENOTEMPTY; after the empty one is removed, a second try gives
  // ENOENT, and a file gives ENOTDIR.
  EXPECT_EQ(_rmdir(Win(root / "full").c_str()), -1);
  EXPECT_EQ(errno, ENOTEMPTY);
  EXPECT_EQ(_rmdir(Win(root / "empty").c_str()), 0);
  EXPECT_FALSE(fs::exists(root / "empty"));
  errno = 0;
  EXPECT_EQ(_rmdir(Win(root / "empty").c_str()), -1);
  EXPECT_EQ(errno, ENOENT);
  Touch(root / "file");
  EXPECT_EQ(_rmdir(Win(root / "file").c_str()), -1);
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_EQ(_mkdir(Win(root / "made").c_str()), 0);
  EXPECT_TRUE(fs::is_directory(root / "made"));
}

TEST_F(FilesTest, ListingIsASnapshotSoAWalkCanDeleteAsItGoes) {
  for (int i = 0; i < 20; ++i) Touch(root / ("f" + std::to_string(i)));
  _finddata_t data;
  std::string dir = Win(root) + "\\";
  intptr_t h = _findfirst((dir + "*").c_str(), &data);
  ASSERT_NE(h, -1);
  int deleted = 0;
  do {
    std::string name = data.name;
    // The walk deletes each file as it reaches it; all 20 must be deleted and none skipped, which
    // holds only if the listing was taken when _findfirst ran.
    if (name != "." && name != ".." && remove((dir + name).c_str()) == 0) ++deleted;
  } while (_findnext(h, &data) == 0);
  _findclose(h);
  EXPECT_EQ(deleted, 20);
  EXPECT_TRUE(fs::is_empty(root));
}

}  // namespace

// A trailing backslash on a folder still resolves it; a plain file reads as FILE_ATTRIBUTE_NORMAL,
// a link as a reparse point (also a directory when it points to a folder), and a missing name as
// INVALID_FILE_ATTRIBUTES.
TEST_F(FilesTest, FileAttributesReportLinksAsReparsePoints) {
  fs::create_directory(root / "folder");
  Touch(root / "file");
  Touch(root / "ro");
  chmod((root / "ro").c_str(), 0444);
  fs::create_directory_symlink(root / "folder", root / "dirlink");
  fs::create_symlink(root / "file", root / "filelink");
  const struct {
    const char* name;
    DWORD attributes;
  } cases[] = {
      {"folder", FILE_ATTRIBUTE_DIRECTORY},
      {"folder\\", FILE_ATTRIBUTE_DIRECTORY},
      {"file", FILE_ATTRIBUTE_NORMAL},
      {"ro", FILE_ATTRIBUTE_READONLY},
      {"dirlink", FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY},
      {"filelink", FILE_ATTRIBUTE_REPARSE_POINT},
      {"missing", INVALID_FILE_ATTRIBUTES},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE adds the case name to any failure inside this iteration.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GetFileAttributesA((Win(root) + "\\" + c.name).c_str()), c.attributes);
  }
  // The wide version takes a char16_t path, and a failure sets the last error to
  // ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(u"/nonexistent/korvane"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}
