#pragma once
// A file as a user keeps it, with its mode and, where the tests may arrange
// it, another owner; and the check that a rewrite left both as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "support/TestSupport.h"

namespace kextest {

// Only the administrator can give a file to someone else.
inline bool MayChangeOwners() { return ::geteuid() == 0; }

inline void UsersFile(const std::string& path, mode_t mode, uid_t owner, gid_t group) {
  WriteFile(path, "old");
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
  if (MayChangeOwners()) ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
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

}  // namespace kextest
