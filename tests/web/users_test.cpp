// The users file and the `tallyscope users` command.
#include "web/users.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "e2e/e2e_support.h"
#include "support/support.h"

namespace tally::web {
namespace {

namespace fs = std::filesystem;

// Adds two users to a fresh users file, then checks what the file stores, its permission bits, and
// that verification needs both the right name and the right password.
TEST(WebUsers, PasswordsAreStoredAsHashesAndChecked) {
  test::TempDir dir;
  const fs::path file = UsersFile(dir.path());
  AddUser(file, "clerk", "0123", "first-password");
  AddUser(file, "auditor.2", "0456", "second-password");
  const std::vector<User> users = LoadUsers(file);
  ASSERT_EQ(users.size(), 2u);
  // The check relies on LoadUsers keeping the order of addition, so the second user added,
  // auditor.2, is at index 1 and carries 0456.
  EXPECT_EQ(users[1].institution, "0456");

  const std::string stored = test::ReadFile(file);
  EXPECT_EQ(stored.find("first-password"), std::string::npos);
  // The stored text holds an argon2id hash string and not the plain password.
  EXPECT_NE(stored.find("$argon2id$"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // Masking the mode with 0777 leaves only the permission bits, which must be 0600: read and write
  // for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(VerifyPassword(users, "clerk", "first-password"));
  // On success the result points at the matching stored user, so the institution comes from the
  // user's record rather than from the input.
  EXPECT_EQ(VerifyPassword(users, "clerk", "first-password")->institution, "0123");
  EXPECT_FALSE(VerifyPassword(users, "clerk", "second-password"));
  EXPECT_FALSE(VerifyPassword(users, "nobody", "first-password"));

  EXPECT_TRUE(RemoveUser(file, "clerk"));
  // A second removal of the same name returns false, so RemoveUser reports whether it found the
  // name.
  EXPECT_FALSE(RemoveUser(file, "clerk"));
  EXPECT_FALSE(VerifyPassword(LoadUsers(file), "clerk", "first-password"));
}

TEST(WebUsers, MalformedUsersAreRefused) {
  test::TempDir dir;
  const fs::path file = UsersFile(dir.path());
  AddUser(file, "clerk", "0123", "first-password");
  struct Case {
    const char* name;
    std::string user, code, password;
  };
  const std::vector<Case> cases = {
      {"a name taken", "clerk", "0123", "another-password"}, {"a name with a tab", "a\tb", "0123", "long-enough"},
      {"a name with a slash", "a/b", "0123", "long-enough"}, {"an empty name", "", "0123", "long-enough"},
      {"a code of three", "new", "012", "long-enough"},      {"a code with a dot", "new", "01.3", "long-enough"},
      {"a short password", "new", "0123", "short"},
  };
  // Every case must throw UserError rather than write a bad or duplicate line.
  for (const Case& c : cases) EXPECT_THROW(AddUser(file, c.user, c.code, c.password), UserError) << c.name;
  // After seven refused adds the file still holds only the first user, so a throwing AddUser
  // leaves the file as it was.
  EXPECT_EQ(LoadUsers(file).size(), 1u);
}

TEST(WebUsers, CommandAddsListsAndRemoves) {
  test::TempDir dir;
  // The trailing spaces in program and home keep the joined pieces apart as separate shell
  // arguments.
  const std::string program = e2e::Program().string() + " users ";
  const std::string home = " --home " + dir.path().string() + " ";
  std::string out;
  // The password reaches the command through standard input because of --password-stdin, so it
  // never appears among the arguments.
  EXPECT_EQ(
      test::RunCommand(
          "printf 'typed-password\\n' | " + program + "add" + home + "--institution 0123 --password-stdin clerk", &out),
      0);
  EXPECT_EQ(out, "Added clerk (0123)\n");
  EXPECT_EQ(test::RunCommand(program + "list" + home, &out), 0);
  EXPECT_EQ(out, "clerk\t0123\n");
  EXPECT_TRUE(VerifyPassword(LoadUsers(UsersFile(dir.path())), "clerk", "typed-password"));
  // Adding the same name again through the command must exit nonzero; its error text goes to
  // /dev/null.
  EXPECT_NE(test::RunCommand("printf 'typed-password\\n' | " + program + "add" + home +
                                 "--institution 0123 --password-stdin clerk 2>/dev/null",
                             &out),
            0);
  EXPECT_EQ(test::RunCommand(program + "remove" + home + "clerk", &out), 0);
  EXPECT_EQ(test::RunCommand(program + "list" + home, &out), 0);
  // Once the only user is removed, list prints nothing at all.
  EXPECT_EQ(out, "");
}

}  // namespace
}  // namespace tally::web
