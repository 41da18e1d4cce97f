// Shared pieces of the robustness tests (see robust_support.h).
#include "robust/robust_support.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "db/results.h"
#include "db/rules_text.h"
#include "run/errors.h"
#include "support/xlsx_fixture.h"

namespace tally::robust {

// Builds the scaffolding that the robustness tests share. A Home owns a ScratchDir and fills it
// with a rule database, an empty results database and a books folder. Prepare sets up a run's
// state, and RunCheck uses it to drive Check_Main through the headless front end, keeping the
// transcript line by line. Inspect reads a database through Shell by splitting the shell's output
// on printed markers. ReplacePart rebuilds a package from Unzip, Deflated and BuildZip, and
// SpaceBomb repeats one self-contained deflate piece. Fork, Wait and Pipe run children and pass
// 64-bit numbers between processes.
ScratchDir::ScratchDir() {
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  // /dev/shm is used only when it is a directory this process can write. Otherwise the system
  // temporary folder is used, and the error_code overload keeps the check from throwing.
  const fs::path base = fs::is_directory(shm, ec) && access(shm.c_str(), W_OK) == 0 ? shm : fs::temp_directory_path();
  std::string tmpl = (base / "tallyscope-robust-XXXXXX").string();
  // mkdtemp rewrites the XXXXXX in place, which is why tmpl is a mutable string passed by data().
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder in " + base.string());
  path_ = tmpl;
}

ScratchDir::~ScratchDir() {
  std::error_code ec;
  // Owner permissions are added back first, so a folder that a test made read-only can still be
  // removed. The error_code overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

Home::Home() {
  db::BuildRules(fs::path(TALLYSCOPE_TEST_DATA) / "robust/rules.sql", RulesFile(), kPassword);
  run::RunState g;
  g.settings = Settings();
  // The name matches ResultsFile(), so Make_DataDB creates the file that the tests later open and
  // inspect.
  g.gData_DB = "UWYI555134.mdb";
  db::Make_DataDB(g);
  fs::create_directory(Books());
}

run::Settings Home::Settings() const {
  run::Settings s = run::LoadSettings(dir_.path());
  // Whatever password the settings file holds, runs use kPassword.
  s.db_password = kPassword;
  return s;
}

void Home::Prepare(run::RunState& g, run::Interaction* ui, const std::string& code) const {
  g.settings = Settings();
  g.ui = ui;
  g.gKinyu_CD = code;
  g.gMulti_Mode = code == "9999";
  // Code "9999" selects multi mode and appends the code, giving "UWYI5551349999.mdb". Any other
  // code gives "UWYI555134.mdb".
  g.gData_DB = "UWYI555134" + std::string(g.gMulti_Mode ? code : "") + ".mdb";
  // The clock is fixed at 10^9 seconds after the epoch, so every run stamps the same time.
  g.now = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1000000000)); };
}

void Report::Write(const fs::path& file) const {
  test::XlsxFixture f;
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    auto& sheet = f.Sheet(sheets[s]);
    if (s == 0) {
      // Only the first worksheet gets the identity cells and the protection.
      sheet.Text("A3", a3).Text("A4", a4).Number("E3", 123, "0000").Text("E4", e4).Text("A5", "2001H002");
      sheet.Protect("Tarmin");
    }
    // Row 1 is the sum of rows 2 and 3 (the column rule); F = D + E (the row rule).
    for (int i = 1; i <= 40; ++i) {
      const std::string r = std::to_string(9 + i);
      // With scale 1, row 1 has D=50 and E=25, which equal rows 2+3 (20+30 and 10+15). Every row
      // has F=D+E, so row 1's F is 75.
      const double d = (i == 1 ? 50 : i * 10) * scale;
      const double e = (i == 1 ? 25 : i * 5) * scale;
      sheet.Number("B" + r, i).Text("C" + r, item(i));
      sheet.Number("D" + r, d).Number("E" + r, e).Number("F" + r, d + e);
      sheet.Unlocked("D" + r).Unlocked("E" + r).Unlocked("F" + r);
    }
  }
  f.Write(file);
}

bool Outcome::Has(const std::string& fragment) const {
  for (const auto& l : lines) {
    if (l.find(fragment) != std::string::npos) return true;
  }
  return false;
}

std::string Outcome::Text() const {
  std::string all;
  for (const auto& l : lines) all += l + "\n";
  return all;
}

Outcome RunCheck(const Home& home, const fs::path& workbook, const std::string& answers, ui::HeadlessOptions options,
                 const std::string& code, const std::function<void(run::RunState&)>& before) {
  Outcome out;
  std::ostringstream transcript;
  ui::HeadlessUi front(ui::Script::FromText(answers), ui::TranscriptSink(transcript), options);
  run::RunState g;
  home.Prepare(g, &front, code);
  g.gFolder = workbook.parent_path().string();
  g.gFile_Name = workbook.filename().string();
  // The before hook runs after Prepare and the file settings, so it can override either of them.
  if (before) before(g);
  try {
    // If EndProgram is thrown, the assignment never happens, so out.summary keeps only what
    // reached it through the pointer.
    out.summary = run::Check_Main(g, &out.summary);
  } catch (const run::EndProgram&) {
    out.stopped = true;
  }
  // The transcript is split even when the run stopped, so Has and Text still see its messages.
  std::istringstream in(transcript.str());
  for (std::string line; std::getline(in, line);) out.lines.push_back(line);
  return out;
}

std::string Shell(const fs::path& database, const std::string& sql, const std::string& password) {
  test::TempDir dir;
  std::string quoted;
  // Single quotes are doubled for the SQL literal. kPassword x'AB…' becomes 'x''AB…''', and the
  // shell reads that back as x'AB…'.
  for (char c : password) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  test::WriteFile(dir / "in.sql", "PRAGMA key = '" + quoted + "';\n" + sql + "\n");
  std::string out;
  // stderr is merged into the output, so callers see the shell's error messages as text.
  test::RunCommand("sqlcipher -batch '" + database.string() + "' < '" + (dir / "in.sql").string() + "' 2>&1", &out);
  return out;
}

DatabaseView Inspect(const fs::path& database, const std::string& password) {
  // The two SELECTs print marker lines that separate the integrity result from the dump in one run
  // of the shell.
  const std::string out =
      Shell(database, "SELECT '==integrity';\nPRAGMA integrity_check;\nSELECT '==dump';\n.dump", password);
  DatabaseView view;
  const auto i = out.find("==integrity\n");
  const auto d = out.find("==dump\n");
  // Missing or out-of-order markers mean the shell never got through the script, so all of its
  // output goes into integrity.
  if (i == std::string::npos || d == std::string::npos || d < i) {
    view.integrity = out;  // the shell could not read the file: its words
    return view;
  }
  // 12 is the length of "==integrity\n" and 7 is the length of "==dump\n". The integrity text is
  // everything between the two markers.
  view.integrity = out.substr(i + 12, d - i - 12);
  while (!view.integrity.empty() && view.integrity.back() == '\n') view.integrity.pop_back();
  view.dump = out.substr(d + 7);
  return view;
}

std::vector<std::pair<std::string, std::string>> Unzip(const std::string& zip) {
  zip_error_t error;
  zip_error_init(&error);
  // With freep 0, the source does not take ownership of zip's buffer, which stays alive until
  // zip_discard.
  zip_source_t* source = zip_source_buffer_create(zip.data(), zip.size(), 0, &error);
  if (source == nullptr) throw std::runtime_error("zip source");
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // The open failed, so the archive never took the source, and it is freed here.
    zip_source_free(source);
    throw std::runtime_error("not a zip package");
  }
  std::vector<std::pair<std::string, std::string>> parts;
  const zip_int64_t n = zip_get_num_entries(archive, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st);
    zip_file_t* f = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (f == nullptr) throw std::runtime_error("zip entry");
    std::string data(st.size, '\0');
    const zip_int64_t got = zip_fread(f, data.data(), st.size);
    zip_fclose(f);
    // A short read means the entry did not inflate to its stated size.
    if (got != static_cast<zip_int64_t>(st.size)) throw std::runtime_error("zip entry read");
    parts.emplace_back(st.name, std::move(data));
  }
  zip_discard(archive);
  return parts;
}

namespace {

// Raw deflate of data, ending with flush (Z_FINISH for a whole stream,
// Z_FULL_FLUSH for a piece that may be repeated: it refers to nothing
// before it and ends on a byte boundary).
std::string RawDeflate(const std::string& data, int flush) {
  z_stream s{};
  // windowBits -15 writes raw deflate with no zlib header or trailer, which is the form zip
  // stores.
  if (deflateInit2(&s, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflateInit2");
  // The buffer is sized to deflateBound plus a margin, so one deflate call produces the whole
  // output.
  std::string out(deflateBound(&s, data.size()) + 64, '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, flush);
  out.resize(s.total_out);
  deflateEnd(&s);
  return out;
}

void Put16(std::string& out, std::uint32_t v) {
  // Little-endian, as zip headers need.
  out += static_cast<char>(v & 0xff);
  out += static_cast<char>((v >> 8) & 0xff);
}
void Put32(std::string& out, std::uint64_t v) {
  // Only the low 32 bits of v are written.
  Put16(out, static_cast<std::uint32_t>(v & 0xffff));
  Put16(out, static_cast<std::uint32_t>((v >> 16) & 0xffff));
}

}  // namespace

ZipEntry Deflated(const std::string& name, const std::string& data) {
  ZipEntry e;
  e.name = name;
  e.raw = RawDeflate(data, Z_FINISH);
  e.crc =
      static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
  e.size = data.size();
  return e;
}

ZipEntry SpaceBomb(const std::string& name, std::uint64_t size, std::uint64_t declared) {
  const std::string mib(1 << 20, ' ');
  // A full flush makes the piece self-contained and byte-aligned, so copies can be concatenated
  // into one valid stream.
  const std::string piece = RawDeflate(mib, Z_FULL_FLUSH);
  const auto piece_crc = crc32(0, reinterpret_cast<const Bytef*>(mib.data()), static_cast<uInt>(mib.size()));
  ZipEntry e;
  e.name = name;
  uLong crc = 0;
  // Pieces are added until size is reached, so 3.5 MiB yields 4 pieces (4 MiB). crc32_combine
  // extends the CRC without touching the bytes.
  for (std::uint64_t done = 0; done < size; done += mib.size()) {
    e.raw += piece;
    crc = crc32_combine(crc, piece_crc, static_cast<z_off_t>(mib.size()));
  }
  // Z_FINISH on empty input emits just a final block, which ends the stream.
  e.raw += RawDeflate("", Z_FINISH);  // the final (empty) block
  e.crc = static_cast<std::uint32_t>(crc);
  // The headers declare this size, whatever the data actually inflates to.
  e.size = declared;
  return e;
}

std::string BuildZip(const std::vector<ZipEntry>& entries) {
  std::string out;
  std::string directory;
  for (const ZipEntry& e : entries) {
    // The local header's offset is taken before it is written, for the central directory record.
    const std::uint64_t offset = out.size();
    // One lambda writes both records. The central record adds the version made by, comment, disk,
    // attribute and offset fields.
    const auto header = [&](std::string& to, bool central) {
      Put32(to, central ? 0x02014b50 : 0x04034b50);
      if (central) Put16(to, 20);  // made by
      Put16(to, 20);               // needed
      Put16(to, 0);                // flags
      Put16(to, e.method);
      Put16(to, 0);     // time
      Put16(to, 0x21);  // date: 1980-01-01
      Put32(to, e.crc);
      Put32(to, e.raw.size());
      Put32(to, e.size);
      Put16(to, static_cast<std::uint32_t>(e.name.size()));
      Put16(to, 0);  // extra
      if (central) {
        Put16(to, 0);  // comment
        Put16(to, 0);  // disk
        Put16(to, 0);  // internal attributes
        Put32(to, 0);  // external attributes
        Put32(to, offset);
      }
      to += e.name;
    };
    header(out, false);
    out += e.raw;
    header(directory, true);
  }
  const std::uint64_t directory_at = out.size();
  out += directory;
  // End-of-central-directory record: disk numbers 0, entry count on this disk and in total,
  // directory size and start, and an empty comment.
  Put32(out, 0x06054b50);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put16(out, static_cast<std::uint32_t>(entries.size()));
  Put32(out, directory.size());
  Put32(out, directory_at);
  Put16(out, 0);
  return out;
}

std::string ReplacePart(const std::string& zip, const std::string& part, const std::string& data) {
  std::vector<ZipEntry> entries;
  bool found = false;
  for (const auto& [name, content] : Unzip(zip)) {
    if (name == part) found = true;
    // Every part is re-deflated, unchanged ones included, so all entries become method 8 with true
    // sizes.
    entries.push_back(Deflated(name, name == part ? data : content));
  }
  // A part that is not in the package is appended at the end.
  if (!found) entries.push_back(Deflated(part, data));
  return BuildZip(entries);
}

pid_t Fork(const std::function<int()>& body) {
  const pid_t pid = fork();
  // The parent gets the child's pid back. Only the child goes on to run body.
  if (pid != 0) return pid;
  int status = 99;
  try {
    status = body();
  } catch (...) {
    // An exception escaping body makes the child exit with 98.
    status = 98;
  }
  // _exit skips atexit handlers and stdio flushing, so the child does not repeat the parent's
  // buffered output or cleanup.
  _exit(status);
}

int Wait(pid_t pid) {
  int status = 0;
  // Retries when a signal interrupts the wait. The raw status is returned for WIFEXITED and
  // WEXITSTATUS.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

Pipe::Pipe() {
  if (pipe(fd_) != 0) throw std::runtime_error("pipe");
}

Pipe::~Pipe() {
  for (int fd : fd_) {
    if (fd >= 0) close(fd);
  }
}

void Pipe::Write(std::int64_t value) {
  if (write(fd_[1], &value, sizeof value) != static_cast<ssize_t>(sizeof value)) throw std::runtime_error("pipe write");
}

bool Pipe::Read(std::int64_t& value, int timeout_ms) {
  // A timeout makes poll return 0, and Read then returns false.
  pollfd p{fd_[0], POLLIN, 0};
  int ready = 0;
  while ((ready = poll(&p, 1, timeout_ms)) < 0 && errno == EINTR) {
  }
  if (ready <= 0) return false;
  ssize_t n = 0;
  while ((n = read(fd_[0], &value, sizeof value)) < 0 && errno == EINTR) {
  }
  // When every write end is closed, read returns 0, which is not 8 bytes, so Read returns false.
  // This is why each process closes the end it does not use.
  return n == static_cast<ssize_t>(sizeof value);
}

void Pipe::KeepReadEnd() {
  if (fd_[1] >= 0) close(fd_[1]);
  // Setting -1 keeps the destructor from closing the descriptor a second time.
  fd_[1] = -1;
}

void Pipe::KeepWriteEnd() {
  if (fd_[0] >= 0) close(fd_[0]);
  fd_[0] = -1;
}

}  // namespace tally::robust
