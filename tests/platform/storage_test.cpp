// Files: whole-file atomic writes, failing writes, setting unreadable files aside.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/storage.h"
#include "tests/support/fixtures.h"

namespace {

using namespace platform;
using testing_support::Docs;
using testing_support::EngineFixture;

QStringList filesIn(const Docs& d) { return QDir(QString::fromStdString(d.path())).entryList(QDir::Files | QDir::Hidden); }

TEST(Storage, WritesReplaceTheWholeFileAndReadsGiveItBack) {
  EngineFixture env;
  EXPECT_FALSE(storage::read("a.txt"));
  EXPECT_FALSE(storage::exists("a.txt"));
  ASSERT_TRUE(storage::write("a.txt", std::string(5000, 'x')));
  ASSERT_TRUE(storage::write("a.txt", std::string("short\0bin\n", 10)));
  EXPECT_EQ(storage::read("a.txt"), std::string("short\0bin\n", 10));
  EXPECT_EQ(env.docs.read("a.txt"), std::string("short\0bin\n", 10));
  EXPECT_TRUE(storage::write("empty.txt", ""));
  EXPECT_EQ(storage::read("empty.txt"), "");
  EXPECT_EQ(filesIn(env.docs), (QStringList{"a.txt", "empty.txt"}));  // nothing left beside them

  EXPECT_TRUE(storage::rename("a.txt", "empty.txt"));  // replaces the target
  EXPECT_FALSE(storage::exists("a.txt"));
  EXPECT_EQ(storage::read("empty.txt")->size(), 10u);
  EXPECT_TRUE(storage::remove("empty.txt"));
  EXPECT_FALSE(storage::remove("empty.txt"));
}

TEST(Storage, ResourcesAreReadFromTheirOwnFolder) {
  EngineFixture env;
  const auto res = storage::read("userInfo.json", storage::Folder::Resources);
  ASSERT_TRUE(res);
  EXPECT_NE(res->find("pressed"), std::string::npos);
  EXPECT_FALSE(storage::read("userInfo.json"));  // not in the documents folder
}

TEST(Storage, AFailedWriteLeavesTheOldFileWhole) {
  EngineFixture env;
  const std::string old = "{\"pressed\":[true]}";
  ASSERT_TRUE(storage::write("userInfo.json", old));
  // A file size limit makes the write fail part way through, as a full disk would.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = storage::write("userInfo.json", std::string(100000, 'y'));
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(ok);
  EXPECT_EQ(env.docs.read("userInfo.json"), old);
  EXPECT_EQ(filesIn(env.docs), QStringList{"userInfo.json"});  // no half-written file beside it
}

TEST(Storage, WritesIntoAMissingOrBlockedFolderFailWithoutCrashing) {
  Docs base;
  struct Case {
    const char* what;
    std::string documents;
  } cases[] = {{"missing", base.path() + "/no/such/folder"}, {"a file", base.file("plain")}};
  base.write("plain", "not a folder");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EngineConfig cfg;
    cfg.documentsDir = c.documents;
    cfg.resourcesDir = boot::defaultResourcesDir();
    Engine engine(cfg);
    EXPECT_FALSE(storage::write("x.json", "{}"));
    EXPECT_FALSE(storage::read("x.json"));
    EXPECT_EQ(storage::setAside("x.json"), "");
  }
  // A target that is itself a folder cannot be replaced either.
  EngineFixture env;
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(env.docs.file("dir.json"))));
  EXPECT_FALSE(storage::write("dir.json", "{}"));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(env.docs.file("dir.json"))).isDir());
}

TEST(Storage, UnreadableFilesAreSetAsideUnderNamesNotYetTaken) {
  EngineFixture env;
  env.docs.write("markRead.json", "first");
  EXPECT_EQ(storage::setAside("markRead.json"), "markRead.json.unreadable");
  env.docs.write("markRead.json", "second");
  EXPECT_EQ(storage::setAside("markRead.json"), "markRead.json.unreadable.2");
  env.docs.write("markRead.json", "third");
  EXPECT_EQ(storage::setAside("markRead.json"), "markRead.json.unreadable.3");
  EXPECT_FALSE(storage::exists("markRead.json"));
  EXPECT_EQ(env.docs.read("markRead.json.unreadable"), "first");
  EXPECT_EQ(env.docs.read("markRead.json.unreadable.2"), "second");
  EXPECT_EQ(env.docs.read("markRead.json.unreadable.3"), "third");
  EXPECT_EQ(storage::setAside("nothing.json"), "");
}

// Reading a FIFO would wait for a writer forever, a device may never end, and a file past
// the bound would be read whole: each reads as unreadable while it is still there to keep aside.
TEST(Storage, OnlyRegularFilesWithinTheBoundAreRead) {
  EngineFixture env;
  ASSERT_EQ(::mkfifo(env.docs.file("fifo.json").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("/dev/zero", env.docs.file("zero.json").c_str()), 0);
  ASSERT_TRUE(QDir().mkdir(QString::fromStdString(env.docs.file("dir.json"))));
  env.docs.write("big.json", std::string(1001, 'x'));
  env.docs.write("fits.json", std::string(1000, 'x'));
  for (const char* name : {"fifo.json", "zero.json", "dir.json", "big.json"}) {
    EXPECT_FALSE(storage::read(name, storage::Folder::Documents, 1000)) << name;
    EXPECT_TRUE(storage::exists(name)) << name;
  }
  EXPECT_EQ(storage::read("fits.json", storage::Folder::Documents, 1000)->size(), 1000u);
  EXPECT_EQ(storage::setAside("fifo.json"), "fifo.json.unreadable");
}

TEST(Storage, ASaveReplacesALinkInsteadOfWritingThroughIt) {
  EngineFixture env;
  Docs outside;
  outside.write("victim.txt", "precious");
  ASSERT_EQ(::symlink(outside.file("victim.txt").c_str(), env.docs.file("favourites.json").c_str()), 0);
  ASSERT_EQ(::symlink(outside.file("missing.txt").c_str(), env.docs.file("markRead.json").c_str()), 0);
  ASSERT_TRUE(storage::write("favourites.json", "[]"));
  ASSERT_TRUE(storage::write("markRead.json", "{}"));
  EXPECT_EQ(outside.read("victim.txt"), "precious");
  EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(outside.file("missing.txt"))));
  for (const char* name : {"favourites.json", "markRead.json"}) {
    const QFileInfo f(QString::fromStdString(env.docs.file(name)));
    EXPECT_FALSE(f.isSymLink()) << name;
    EXPECT_TRUE(f.isFile()) << name;
  }
  EXPECT_EQ(env.docs.read("favourites.json"), "[]");
  EXPECT_EQ(filesIn(env.docs), (QStringList{"favourites.json", "markRead.json"}));
}

TEST(Storage, AWriteOfWhatAPrivateFileHoldsLeavesItAsItIs) {
  EngineFixture env;
  auto inode = [&](const char* name) {
    struct stat st {};
    return ::lstat(env.docs.file(name).c_str(), &st) == 0 ? st.st_ino : ino_t(0);
  };
  ASSERT_TRUE(storage::write("a.json", "{\"pressed\":[]}"));
  const ino_t first = inode("a.json");
  ASSERT_TRUE(storage::write("a.json", "{\"pressed\":[]}"));
  EXPECT_EQ(inode("a.json"), first) << "the same bytes: not written again";
  ASSERT_TRUE(storage::write("a.json", "{\"pressed\":[1]}"));
  EXPECT_NE(inode("a.json"), first) << "new bytes replace the file";
  EXPECT_EQ(env.docs.read("a.json"), "{\"pressed\":[1]}");
  // A file others may read is written again, and so made the user's alone.
  env.docs.write("b.json", "[]");
  ASSERT_EQ(::chmod(env.docs.file("b.json").c_str(), 0644), 0);
  const ino_t shared = inode("b.json");
  ASSERT_TRUE(storage::write("b.json", "[]"));
  EXPECT_NE(inode("b.json"), shared);
  struct stat st {};
  ASSERT_EQ(::lstat(env.docs.file("b.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);
  EXPECT_EQ(filesIn(env.docs), (QStringList{"a.json", "b.json"}));
}

}  // namespace
