// The hooked database file layer (see io_faults.h): an SQLite VFS that wraps
// the default one and forwards every call, calling the hook first for the
// operations that change a file.
#include "robust/io_faults.h"

#include <sqlite3.h>

#include <cstddef>
#include <cstring>

namespace tally::robust {
namespace {

// The default file layer, found on the first install only; once it is set, later installs just
// swap the hook and leave the registered wrapper as it is.
sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
// Called before and after each write, truncate, sync and delete; while it is empty the wrapper
// only forwards.
std::function<void(const IoEvent&)> g_hook;
// Numbers the hooked operations of every file in one sequence starting at 1; the before and after
// events of one operation share a number.
long g_count = 0;

// Calls the hook around an operation; returns the operation's result.
template <typename F>
int Around(IoOp op, const char* file, F&& operation) {
  // The last field false marks the event sent before the operation; the event after it repeats the
  // operation, file and number with true.
  const IoEvent e{op, file != nullptr ? std::string_view(file) : std::string_view(), ++g_count, false};
  if (g_hook) g_hook(e);
  const int rc = operation();
  if (g_hook) g_hook(IoEvent{e.op, e.file, e.index, true});
  return rc;
}

// The file as SQLite sees it: our methods, then the real file's structure.
struct HookedFile {
  // Must stay the first member so that the sqlite3_file pointer SQLite hands back can be cast to
  // HookedFile.
  sqlite3_file base;
  const char* name;
  sqlite3_file* real;
};
// The header is rounded up to a multiple of 16 so the real layer's structure after it stays
// aligned: a 24-byte HookedFile takes 32 bytes.
constexpr std::size_t kHeader = (sizeof(HookedFile) + 15) / 16 * 16;

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<HookedFile*>(f)->real; }

// Closing and reading go straight through; reads never reach the hook.
int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 at) { return Real(f)->pMethods->xRead(Real(f), buf, n, at); }
const char* Name(sqlite3_file* f) { return reinterpret_cast<HookedFile*>(f)->name; }

int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 at) {
  return Around(IoOp::Write, Name(f), [&] { return Real(f)->pMethods->xWrite(Real(f), buf, n, at); });
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  return Around(IoOp::Truncate, Name(f), [&] { return Real(f)->pMethods->xTruncate(Real(f), size); });
}
int Sync(sqlite3_file* f, int flags) {
  return Around(IoOp::Sync, Name(f), [&] { return Real(f)->pMethods->xSync(Real(f), flags); });
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int level) { return Real(f)->pMethods->xLock(Real(f), level); }
int Unlock(sqlite3_file* f, int level) { return Real(f)->pMethods->xUnlock(Real(f), level); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
int Fetch(sqlite3_file* f, sqlite3_int64 at, int n, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), at, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 at, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), at, p); }

// Version 3 includes the shared-memory and memory-map methods, and all of them forward to the real
// file.
const sqlite3_io_methods kMethods = {3,
                                     Close,
                                     Read,
                                     Write,
                                     Truncate,
                                     Sync,
                                     FileSize,
                                     Lock,
                                     Unlock,
                                     CheckReservedLock,
                                     FileControl,
                                     SectorSize,
                                     DeviceCharacteristics,
                                     ShmMap,
                                     ShmLock,
                                     ShmBarrier,
                                     ShmUnmap,
                                     Fetch,
                                     Unfetch};

// SQLite gives the szOsFile bytes at f: this header first, then the real layer's structure at
// offset kHeader.
int Open(sqlite3_vfs*, const char* name, sqlite3_file* f, int flags, int* out_flags) {
  auto* hooked = reinterpret_cast<HookedFile*>(f);
  hooked->name = name;
  hooked->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + kHeader);
  // The real open fills the trailing structure and sets its own methods only if it succeeds.
  const int rc = g_real->xOpen(g_real, name, hooked->real, flags, out_flags);
  // SQLite calls xClose only when pMethods is set, which the real layer does
  // exactly when it opened the file.
  hooked->base.pMethods = hooked->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}

// Deleting (a journal, for one) is hooked by file name, with no open file behind it.
int Delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return Around(IoOp::Delete, name, [&] { return g_real->xDelete(g_real, name, sync_dir); });
}

}  // namespace

// Each call replaces the hook; the wrapper is built and registered only on the first call.
void InstallIoHook(std::function<void(const IoEvent&)> hook) {
  g_hook = std::move(hook);
  if (g_real != nullptr) return;
  sqlite3_initialize();
  g_real = sqlite3_vfs_find(nullptr);
  // Every other call goes to the real layer unchanged: it sees the same
  // fields (pAppData, sizes) as its own structure holds.
  std::memcpy(&g_vfs, g_real, sizeof g_vfs);
  g_vfs.pNext = nullptr;
  g_vfs.zName = "tallyscope-robust-hooked";
  // Each file needs room for the header and for the real layer's structure behind it.
  g_vfs.szOsFile = static_cast<int>(kHeader) + g_real->szOsFile;
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  // The 1 makes the wrapper the default layer, so a connection that names no layer goes through
  // the hook.
  sqlite3_vfs_register(&g_vfs, 1);
}

// The count is never reset here, so callers compare two readings to count the operations between
// them.
long IoCount() { return g_count; }

}  // namespace tally::robust
