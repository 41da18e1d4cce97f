// The users of the web front end: who may sign in, for which institution.
//
// The users live in one file of the home folder, "tallyscope-users", one
// user a line: name, institution code and the password's hash, separated by
// tabs. The hash is libsodium's crypto_pwhash_str (Argon2id, memory-hard,
// salted, its parameters inside the text); no password is ever stored or
// logged. The file is readable by its owner only and is replaced atomically
// (a temporary file beside it, then a rename), so a server reading it while
// `tallyscope users` changes it sees the old list or the new one.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tally::web {

//! One user.
struct User {
  std::string name;         //!< 1 to 64 of A-Z a-z 0-9 . _ -
  std::string institution;  //!< the four-character institution code
  std::string hash;         //!< crypto_pwhash_str text
};

//! A name, code or password that cannot be taken; the message says why.
class UserError : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

//! The users file of a home folder.
std::filesystem::path UsersFile(const std::filesystem::path& home);

//! Whether a user name has the allowed form.
bool IsValidUserName(const std::string& name);

//! The users of the file, in file order; none when the file does not exist.
//! Throws std::runtime_error naming the file when it cannot be read or a
//! line is malformed.
std::vector<User> LoadUsers(const std::filesystem::path& file);

//! Adds a user. Throws UserError for a name already taken, a malformed name
//! or institution code, or a password shorter than 8 bytes; std::runtime_error
//! naming the file when it cannot be written.
void AddUser(const std::filesystem::path& file, const std::string& name, const std::string& institution,
             const std::string& password);

//! Removes a user; false when there is none of that name.
bool RemoveUser(const std::filesystem::path& file, const std::string& name);

//! The user of that name when the password is theirs. An unknown name costs
//! the same work as a wrong password, so the answer's time tells nothing.
std::optional<User> VerifyPassword(const std::vector<User>& users, const std::string& name,
                                   const std::string& password);

}  // namespace tally::web
