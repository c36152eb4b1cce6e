#pragma once
// A file as a user keeps it, with its mode and, where the tests may arrange
// it, another owner or attributes; and the check that a rewrite left both
// as they were.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "support/TestSupport.h"

namespace kextest {

// Only the administrator can give a file to someone else.
inline bool MayChangeOwners() { return ::geteuid() == 0; }

inline void UsersFile(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  WriteFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  if (MayChangeOwners()) {
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
  }
}

// Sets or clears an attribute of `path` as chattr does (FS_IMMUTABLE_FL,
// FS_APPEND_FL); false where the file system or the user may not.
inline bool SetFileAttribute(const std::string& path, int attribute, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? flags | attribute : flags & ~attribute;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A plain file still, with the mode and owner it had.
inline void ExpectKept(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  const struct stat st = Lstat(path);
  EXPECT_TRUE(S_ISREG(st.st_mode)) << path;
  EXPECT_EQ(st.st_mode & 07777, mode) << path;
  if (!MayChangeOwners()) return;
  EXPECT_EQ(st.st_uid, owner) << path;
  EXPECT_EQ(st.st_gid, group) << path;
}

// A file in a folder of its own reached through a link beside the plain
// one, each with its own mode and owner.
struct UsersFiles {
  UsersFiles(const TempDir& dir, const std::string& extension)
      : real(dir / ("elsewhere/real" + extension)),
        link(dir / ("linked" + extension)),
        plain(dir / ("plain" + extension)),
        extension_(extension),
        elsewhere_(dir / "elsewhere") {
    ::mkdir(elsewhere_.c_str(), 0755);
    UsersFile(real, 0640, 1234, 5678);
    EXPECT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    UsersFile(plain, 0604, 4321, 8765);
  }

  // Both rewritten with content that begins with `begins`: the link still a
  // link, modes and owners as they were, nothing beside the linked file.
  void ExpectRewritten(const std::string& begins) const {
    EXPECT_TRUE(S_ISLNK(Lstat(link).st_mode));
    EXPECT_TRUE(ReadFile(real).starts_with(begins));
    ExpectKept(real, 0640, 1234, 5678);
    EXPECT_TRUE(ReadFile(plain).starts_with(begins));
    ExpectKept(plain, 0604, 4321, 8765);
    EXPECT_EQ(FolderNames(elsewhere_), std::set<std::string>{"real" + extension_});
  }

  const std::string real, link, plain;

 private:
  const std::string extension_, elsewhere_;
};

}  // namespace kextest
