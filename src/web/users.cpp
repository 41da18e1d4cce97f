// The users file (see users.h).
#include "web/users.h"

#include <sodium.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "driver/check_main.h"
#include "text/utf8.h"

namespace tally::web {
namespace fs = std::filesystem;
namespace {

void InitSodium() {
  // Only a negative result means failure; a repeat call after a successful start returns 1, so
  // every libsodium entry point in this file calls this first.
  if (sodium_init() < 0) throw std::runtime_error("the cryptography library (libsodium) cannot start");
}

std::string Hash(const std::string& password) {
  InitSodium();
  char out[crypto_pwhash_STRBYTES];
  // The encoded text carries its own random salt and the interactive cost limits, so a later
  // verify reads both back from the hash alone.
  if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
    throw std::runtime_error("not enough memory to hash the password");
  }
  // crypto_pwhash_str ends the encoding with a NUL, so the std::string stops at the end of the
  // hash text.
  return out;
}

// A hash of a password nobody knows, verified against when the name is
// unknown so that both answers cost the same.
const std::string& DecoyHash() {
  // call_once computes the decoy once even when several threads verify at the same time; the 32
  // random input bytes are never kept, so no known password matches it.
  static std::once_flag once;
  static std::string decoy;
  std::call_once(once, [] {
    unsigned char random[32];
    randombytes_buf(random, sizeof random);
    decoy = Hash(std::string(reinterpret_cast<const char*>(random), sizeof random));
  });
  return decoy;
}

void SaveUsers(const fs::path& file, const std::vector<User>& users) {
  std::string text;
  // One tab-separated line per user, the format LoadUsers reads back.
  for (const User& u : users) text += u.name + "\t" + u.institution + "\t" + u.hash + "\n";
  // The temporary file sits in the same directory as the target, so the rename below replaces the
  // file in one step.
  const fs::path temp = file.parent_path() / (file.filename().string() + ".new");
  {
    // umask is process-wide, so it is narrowed to owner-only only for the open and restored right
    // after it.
    const mode_t old_mask = ::umask(077);
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    ::umask(old_mask);
    out << text;
    // Flushing before the stream check makes a failed write throw before the rename, leaving the
    // old file in place.
    out.flush();
    if (!out) throw std::runtime_error("cannot write the users file " + temp.string());
  }
  std::error_code ec;
  // A leftover temporary file is reused by trunc with its old mode, so the owner-only permissions
  // are also set here explicitly.
  fs::permissions(temp, fs::perms::owner_read | fs::perms::owner_write, ec);
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    throw std::runtime_error("cannot replace the users file " + file.string() + ": " + ec.message());
  }
}

}  // namespace

fs::path UsersFile(const fs::path& home) { return home / "tallyscope-users"; }

bool IsValidUserName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (const char c : name) {
    const bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

std::vector<User> LoadUsers(const fs::path& file) {
  std::vector<User> users;
  std::error_code ec;
  // A missing file gives an empty list, so the first AddUser creates the file.
  if (!fs::exists(file, ec)) return users;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the users file " + file.string());
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Blank lines are skipped but still counted, so the line number in the error matches the file.
    ++number;
    if (line.empty()) continue;
    std::istringstream fields(line);
    User u;
    if (!std::getline(fields, u.name, '\t') || !std::getline(fields, u.institution, '\t') ||
        !std::getline(fields, u.hash) || !IsValidUserName(u.name) || u.hash.empty()) {
      throw std::runtime_error("the users file " + file.string() + " is damaged at line " + std::to_string(number));
    }
    users.push_back(std::move(u));
  }
  return users;
}

void AddUser(const fs::path& file, const std::string& name, const std::string& institution,
             const std::string& password) {
  if (!IsValidUserName(name)) {
    throw UserError("利用者名は英数字と . _ - の1～64文字です。 (" + name + ")");
  }
  if (text::Length(institution) != 4 || !run::IsSafeInstitutionCode(institution)) {
    throw UserError("金融機関コードは4桁の数字です。 (" + institution + ")");
  }
  // size() counts bytes, so four three-byte UTF-8 characters (12 bytes) pass.
  if (password.size() < 8) throw UserError("パスワードは8文字以上にしてください。");
  std::vector<User> users = LoadUsers(file);
  for (const User& u : users) {
    if (u.name == name) throw UserError("利用者「" + name + "」はすでに登録されています。");
  }
  // The costly hash is computed only after every check has passed.
  users.push_back(User{name, institution, Hash(password)});
  SaveUsers(file, users);
}

bool RemoveUser(const fs::path& file, const std::string& name) {
  std::vector<User> users = LoadUsers(file);
  // erase_if returns the number of entries removed; zero means the name was absent, and the file
  // is not rewritten.
  const auto kept = std::erase_if(users, [&](const User& u) { return u.name == name; });
  if (kept == 0) return false;
  SaveUsers(file, users);
  return true;
}

std::optional<User> VerifyPassword(const std::vector<User>& users, const std::string& name,
                                   const std::string& password) {
  InitSodium();
  const User* found = nullptr;
  for (const User& u : users) {
    // The loop never breaks, so the whole list is scanned wherever the name is, and with duplicate
    // names the last entry wins.
    if (u.name == name) found = &u;
  }
  const std::string& hash = found != nullptr ? found->hash : DecoyHash();
  const bool match = crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
  // found is tested only after the verify, so an unknown name costs the same Argon2 work as a
  // wrong password.
  if (found == nullptr || !match) return std::nullopt;
  return *found;
}

}  // namespace tally::web
