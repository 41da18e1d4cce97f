// The zip package of an xlsx file over libzip (see package.h).
#include "workbook/package.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "workbook/error.h"

namespace workbook {

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string ZipMessage(zip_error_t* e) { return zip_error_strerror(e); }

struct ErrorHolder {
  zip_error_t error{};
  ErrorHolder() { zip_error_init(&error); }
  ~ErrorHolder() { zip_error_fini(&error); }
};

struct FileCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

// Reads the whole content of a (kept) source after a zip_close into a string.
std::string ReadSource(zip_source_t* src, const std::string& label) {
  if (zip_source_open(src) < 0) {
    throw Error(ErrorKind::Io, label + ": the new package cannot be read back: " + ZipMessage(zip_source_error(src)));
  }
  std::string out;
  std::array<char, 1 << 16> buf{};
  for (;;) {
    const zip_int64_t n = zip_source_read(src, buf.data(), buf.size());
    if (n < 0) {
      zip_source_close(src);
      throw Error(ErrorKind::Io, label + ": the new package cannot be read back: " + ZipMessage(zip_source_error(src)));
    }
    if (n == 0) break;
    out.append(buf.data(), static_cast<std::size_t>(n));
  }
  zip_source_close(src);
  return out;
}

struct SourceReleaser {
  void operator()(zip_source_t* s) const { zip_source_free(s); }
};
using SourcePtr = std::unique_ptr<zip_source_t, SourceReleaser>;

// Adds or replaces parts in an archive; the data must outlive zip_close.
// Puts each part into the archive, replacing a part of the same name; with a
// deflate level, each part written is compressed at that level (libzip's
// default otherwise).
void PutParts(zip_t* za, const std::vector<std::pair<std::string, const std::string*>>& parts, const std::string& label,
              std::optional<zip_uint32_t> deflate_level = std::nullopt) {
  for (const auto& [name, data] : parts) {
    zip_source_t* s = zip_source_buffer(za, data->data(), data->size(), 0);
    if (s == nullptr) throw Error(ErrorKind::Io, label + ": cannot write part " + name);
    zip_int64_t idx = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
    if (idx >= 0) {
      if (zip_file_replace(za, static_cast<zip_uint64_t>(idx), s, 0) < 0) {
        zip_source_free(s);
        throw Error(ErrorKind::Io, label + ": cannot write part " + name + ": " + zip_strerror(za));
      }
    } else if ((idx = zip_file_add(za, name.c_str(), s, ZIP_FL_ENC_UTF_8)) < 0) {
      zip_source_free(s);
      throw Error(ErrorKind::Io, label + ": cannot write part " + name + ": " + zip_strerror(za));
    }
    if (deflate_level &&
        zip_set_file_compression(za, static_cast<zip_uint64_t>(idx), ZIP_CM_DEFLATE, *deflate_level) < 0) {
      throw Error(ErrorKind::Io, label + ": cannot write part " + name + ": " + zip_strerror(za));
    }
  }
}

// Closes the archive (writing it into its buffer source) and returns the bytes.
std::string Finish(zip_t* za, zip_source_t* src, const std::string& label) {
  if (zip_close(za) < 0) {
    const std::string why = zip_strerror(za);
    zip_discard(za);
    throw Error(ErrorKind::Io, label + ": cannot write the workbook package: " + why);
  }
  return ReadSource(src, label);
}

}  // namespace

std::string ReadFileWithin(const std::filesystem::path& file, const Limits& limits) {
  // A named pipe, a device or a folder is refused before it is opened: an
  // open or a read could wait for ever, or have effects.
  std::error_code ec;
  const auto type = std::filesystem::status(file, ec).type();
  if (ec) throw Error(ErrorKind::Io, file.string() + ": the file cannot be read (" + ec.message() + ")");
  if (type != std::filesystem::file_type::regular) {
    throw Error(ErrorKind::NotWorkbook, file.string() + ": not a regular file (a folder, a named pipe or a device)");
  }
  const auto size = std::filesystem::file_size(file, ec);
  if (ec) throw Error(ErrorKind::Io, file.string() + ": the file cannot be read (" + ec.message() + ")");
  if (size > limits.max_file_size) {
    throw Error(ErrorKind::TooLarge,
                file.string() + ": the file is larger than " + std::to_string(limits.max_file_size >> 20) + " MiB");
  }
  std::ifstream in(file, std::ios::binary);
  std::string bytes(size, '\0');
  if (!in || !in.read(bytes.data(), static_cast<std::streamsize>(size))) {
    throw Error(ErrorKind::Io, file.string() + ": the file cannot be read");
  }
  return bytes;
}

struct Package::Zip {
  zip_t* za = nullptr;
  ~Zip() {
    if (za != nullptr) zip_discard(za);
  }
};

Package::Package(std::string bytes, std::string label, const Limits& limits)
    : bytes_(std::move(bytes)), label_(std::move(label)), limits_(limits), zip_(std::make_unique<Zip>()) {
  if (bytes_.size() > limits_.max_file_size) {
    throw Error(ErrorKind::TooLarge,
                label_ + ": the file is larger than " + std::to_string(limits_.max_file_size >> 20) + " MiB");
  }
  ErrorHolder e;
  zip_source_t* src = zip_source_buffer_create(bytes_.data(), bytes_.size(), 0, &e.error);
  if (src == nullptr) throw Error(ErrorKind::Io, label_ + ": " + ZipMessage(&e.error));
  zip_->za = zip_open_from_source(src, ZIP_RDONLY, &e.error);
  if (zip_->za == nullptr) {
    zip_source_free(src);
    const int code = zip_error_code_zip(&e.error);
    if (code == ZIP_ER_NOZIP || code == ZIP_ER_INCONS || code == ZIP_ER_READ || code == ZIP_ER_SEEK) {
      throw Error(ErrorKind::NotWorkbook, label_ + ": not an xlsx workbook (the file is not a valid zip package: " +
                                              ZipMessage(&e.error) + ")");
    }
    throw Error(ErrorKind::NotWorkbook, label_ + ": the package cannot be opened: " + ZipMessage(&e.error));
  }
  const zip_int64_t n = zip_get_num_entries(zip_->za, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char* name = zip_get_name(zip_->za, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
    if (name == nullptr) continue;
    // Two entries of one name (as the package format compares names) would
    // let this reader and another read different parts under that name.
    if (!index_.emplace(Lower(name), i).second) {
      throw Error(ErrorKind::Corrupt,
                  label_ + ": the package is damaged: it holds the part " + std::string(name) + " more than once");
    }
  }
}

Package::~Package() = default;

std::optional<std::int64_t> Package::Index(std::string_view part) const {
  while (!part.empty() && part.front() == '/') part.remove_prefix(1);
  const auto it = index_.find(Lower(part));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

bool Package::Has(std::string_view part) const { return Index(part).has_value(); }

std::optional<std::string> Package::ReadIfPresent(std::string_view part) {
  if (!Has(part)) return std::nullopt;
  return Read(part);
}

std::string Package::Read(std::string_view part) {
  const std::string name(part);
  const auto idx = Index(part);
  if (!idx) throw Error(ErrorKind::Corrupt, label_ + ": the package has no part " + name);
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(zip_->za, static_cast<zip_uint64_t>(*idx), 0, &st) < 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
    throw Error(ErrorKind::Corrupt, label_ + ": part " + name + " cannot be read: " + zip_strerror(zip_->za));
  }
  if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE) {
    throw Error(ErrorKind::Unsupported, label_ + ": part " + name + " is encrypted");
  }
  const std::uint64_t declared = st.size;
  const std::uint64_t cap =
      std::min(limits_.max_part_size, limits_.max_total_inflated - std::min(inflated_, limits_.max_total_inflated));
  const auto too_large = [&] {
    return Error(ErrorKind::TooLarge,
                 label_ + ": part " + name + " is too large when inflated (over " + std::to_string(cap) + " bytes)");
  };
  if (declared > cap) throw too_large();
  if ((st.valid & ZIP_STAT_COMP_SIZE) != 0 && declared > limits_.ratio_floor &&
      declared / std::max<std::uint64_t>(st.comp_size, 1) > limits_.max_ratio) {
    throw Error(ErrorKind::TooLarge, label_ + ": part " + name + " inflates more than " +
                                         std::to_string(limits_.max_ratio) + " times its compressed size");
  }
  std::unique_ptr<zip_file_t, FileCloser> f(zip_fopen_index(zip_->za, static_cast<zip_uint64_t>(*idx), 0));
  if (!f) {
    throw Error(ErrorKind::Corrupt, label_ + ": part " + name + " cannot be opened: " + zip_strerror(zip_->za));
  }
  // Inflate straight into a buffer of the declared size, then make sure
  // nothing follows: a zip that understates a part's size is refused after
  // one byte more, whatever it would inflate to.
  std::string out(static_cast<std::size_t>(declared), '\0');
  std::uint64_t got = 0;
  while (got < declared) {
    const zip_int64_t n = zip_fread(f.get(), out.data() + got, declared - got);
    if (n < 0) {
      throw Error(ErrorKind::Corrupt, label_ + ": part " + name + " is damaged: " + zip_file_strerror(f.get()));
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  char extra = 0;
  const zip_int64_t more = got == declared ? zip_fread(f.get(), &extra, 1) : 0;
  if (got != declared || more != 0) {
    throw Error(ErrorKind::Corrupt, label_ + ": part " + name + " does not have the size the package declares (" +
                                        std::to_string(declared) + " bytes)");
  }
  inflated_ += out.size();
  return out;
}

std::string Package::Rewrite(const std::map<std::string, std::string>& replace,
                             const std::set<std::string>& remove) const {
  ErrorHolder e;
  // libzip takes the buffer it rewrites as its own (it frees it when the new
  // archive replaces it), so it gets a copy made with malloc.
  void* copy = std::malloc(std::max<std::size_t>(bytes_.size(), 1));
  if (copy == nullptr) throw Error(ErrorKind::Io, label_ + ": out of memory");
  std::memcpy(copy, bytes_.data(), bytes_.size());
  SourcePtr src(zip_source_buffer_create(copy, bytes_.size(), 1, &e.error));
  if (!src) {
    std::free(copy);
    throw Error(ErrorKind::Io, label_ + ": " + ZipMessage(&e.error));
  }
  zip_t* za = zip_open_from_source(src.get(), 0, &e.error);
  if (za == nullptr) throw Error(ErrorKind::Io, label_ + ": cannot rewrite the package: " + ZipMessage(&e.error));
  zip_source_keep(src.get());  // the archive's reference; ours stays with src
  try {
    for (const std::string& name : remove) {
      const zip_int64_t idx = zip_name_locate(za, name.c_str(), ZIP_FL_NOCASE);
      if (idx >= 0 && zip_delete(za, static_cast<zip_uint64_t>(idx)) < 0) {
        throw Error(ErrorKind::Io, label_ + ": cannot remove part " + name + ": " + zip_strerror(za));
      }
    }
    std::vector<std::pair<std::string, const std::string*>> parts;
    for (const auto& [name, data] : replace) parts.emplace_back(name, &data);
    PutParts(za, parts, label_);
  } catch (...) {
    zip_discard(za);
    throw;
  }
  return Finish(za, src.get(), label_);
}

std::string Package::Build(const std::vector<std::pair<std::string, std::string>>& parts, const std::string& label) {
  ErrorHolder e;
  SourcePtr src(zip_source_buffer_create(nullptr, 0, 0, &e.error));
  if (!src) throw Error(ErrorKind::Io, label + ": " + ZipMessage(&e.error));
  zip_t* za = zip_open_from_source(src.get(), ZIP_CREATE | ZIP_TRUNCATE, &e.error);
  if (za == nullptr) throw Error(ErrorKind::Io, label + ": cannot make a package: " + ZipMessage(&e.error));
  zip_source_keep(src.get());
  try {
    std::vector<std::pair<std::string, const std::string*>> refs;
    for (const auto& [name, data] : parts) refs.emplace_back(name, &data);
    // Generated XML is highly repetitive: the fastest level gains nearly as
    // much as the strongest, which spends seconds on a large sheet.
    PutParts(za, refs, label, 1);
  } catch (...) {
    zip_discard(za);
    throw;
  }
  return Finish(za, src.get(), label);
}

}  // namespace workbook
