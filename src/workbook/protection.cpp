// Sheet protection password hashes (see protection.h).
#include "workbook/protection.h"

#include <random>

namespace workbook {

namespace {

// UTF-8 to code points; invalid bytes are taken as they are.
std::vector<std::uint32_t> CodePoints(std::string_view s) {
  // A lead byte takes its full length only when that many bytes follow; otherwise the shorter
  // checks below may match instead. A lone byte (ASCII, a continuation byte, or a lead at the very
  // end) becomes a code point of its own value. Continuation bytes add their low six bits without
  // being checked.
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    std::uint32_t cp = c;
    if (c >= 0xF0 && i + 3 < s.size())
      n = 4, cp = c & 0x07;
    else if (c >= 0xE0 && i + 2 < s.size())
      n = 3, cp = c & 0x0F;
    else if (c >= 0xC0 && i + 1 < s.size())
      n = 2, cp = c & 0x1F;
    for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Eighty 64-bit constants, one per round of Block: kK[i] is added in round i.
constexpr std::array<std::uint64_t, 80> kK = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL, 0x3956c25bf348b538ULL,
    0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL, 0xd807aa98a3030242ULL, 0x12835b0145706fbeULL,
    0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL, 0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL,
    0xc19bf174cf692694ULL, 0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL, 0x983e5152ee66dfabULL,
    0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL, 0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL,
    0x06ca6351e003826fULL, 0x142929670a0e6e70ULL, 0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL,
    0x53380d139d95b3dfULL, 0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL, 0xd192e819d6ef5218ULL,
    0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL, 0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL,
    0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL, 0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL,
    0x682e6ff3d6b2b8a3ULL, 0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL, 0xca273eceea26619cULL,
    0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL, 0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL,
    0x113f9804bef90daeULL, 0x1b710b35131c471bULL, 0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL,
    0x431d67c49c100d4cULL, 0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL};

std::uint64_t Rotr(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Folds one 128-byte block into the running state h. The block's 16 big-endian words are expanded
// to 80, then 80 rounds mix them into a copy of h, and the copy is added back word by word. All
// arithmetic wraps modulo 2^64.
void Block(std::array<std::uint64_t, 8>& h, const std::uint8_t* p) {
  std::array<std::uint64_t, 80> w{};
  for (int i = 0; i < 16; ++i) {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = (v << 8) | p[i * 8 + k];
    w[static_cast<std::size_t>(i)] = v;
  }
  for (std::size_t i = 16; i < 80; ++i) {
    const std::uint64_t s0 = Rotr(w[i - 15], 1) ^ Rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
    const std::uint64_t s1 = Rotr(w[i - 2], 19) ^ Rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  std::uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
  for (std::size_t i = 0; i < 80; ++i) {
    const std::uint64_t t1 = hh + (Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41)) + ((e & f) ^ (~e & g)) + kK[i] + w[i];
    const std::uint64_t t2 = (Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    hh = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
  }
  h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e, h[5] += f, h[6] += g, h[7] += hh;
}

}  // namespace

std::uint16_t LegacyPasswordHash(std::string_view password) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t cp : CodePoints(password)) {
    // One byte per character: the low byte, or the high byte when the low is 0.
    const auto low = static_cast<std::uint8_t>(cp & 0xFF);
    bytes.push_back(low != 0 ? low : static_cast<std::uint8_t>((cp >> 8) & 0xFF));
  }
  // Bytes are fed last to first, then the byte count. For the password "A", bytes are {0x41}. The
  // first step gives v = 0x41, the length step gives ((0x41 << 1) & 0x7FFF) ^ 1 = 0x83, and the
  // final XOR gives 0xCEC8.
  std::uint32_t v = 0;
  // Rotates the low 15 bits of v left by one (bit 14 wraps to bit 0), then XORs in b.
  const auto step = [&v](std::uint32_t b) { v = ((((v >> 14) & 1U) | ((v << 1) & 0x7FFFU)) ^ b); };
  for (std::size_t i = bytes.size(); i-- > 0;) step(bytes[i]);
  step(static_cast<std::uint32_t>(bytes.size()));
  v ^= 0xCE4BU;
  return static_cast<std::uint16_t>(v);
}

std::array<std::uint8_t, 64> Sha512(const std::uint8_t* data, std::size_t size) {
  std::array<std::uint64_t, 8> h = {0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL,
                                    0xa54ff53a5f1d36f1ULL, 0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL,
                                    0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL};
  // Whole 128-byte blocks are hashed straight from data. The remainder (0 to 127 bytes) is copied
  // into tail for padding.
  std::size_t i = 0;
  for (; i + 128 <= size; i += 128) Block(h, data + i);
  std::array<std::uint8_t, 256> tail{};
  const std::size_t rest = size - i;
  for (std::size_t k = 0; k < rest; ++k) tail[k] = data[i + k];
  tail[rest] = 0x80;
  // The 0x80 marker and a 16-byte length must follow the data, so a remainder of up to 111 bytes
  // fits one final block and more needs two. For size 100, 117 <= 128 gives one block; for size
  // 112, 129 > 128 gives two.
  const std::size_t len = rest + 1 + 16 <= 128 ? 128 : 256;
  const std::uint64_t bits = static_cast<std::uint64_t>(size) * 8;
  // The bit count is written big-endian into the last eight bytes. The eight length bytes before
  // them stay zero from tail's initialisation.
  for (int k = 0; k < 8; ++k) tail[len - 1 - static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(bits >> (8 * k));
  Block(h, tail.data());
  if (len == 256) Block(h, tail.data() + 128);
  std::array<std::uint8_t, 64> out{};
  for (std::size_t k = 0; k < 8; ++k)
    for (std::size_t b = 0; b < 8; ++b) out[k * 8 + b] = static_cast<std::uint8_t>(h[k] >> (56 - 8 * b));
  return out;
}

std::optional<std::string> Sha512PasswordHash(std::string_view password, std::string_view salt_base64,
                                              std::uint32_t spin_count) {
  auto salt = Base64Decode(salt_base64);
  if (!salt) return std::nullopt;
  // The buffer is the decoded salt followed by the password as UTF-16LE, two bytes per unit.
  std::vector<std::uint8_t> buf = std::move(*salt);
  for (std::uint32_t cp : CodePoints(password)) {
    auto unit = [&buf](std::uint32_t u) {
      buf.push_back(static_cast<std::uint8_t>(u & 0xFF));
      buf.push_back(static_cast<std::uint8_t>(u >> 8));
    };
    // Code points past 16 bits become a surrogate pair. For U+1F600 the subtraction gives 0xF600,
    // so the units are 0xD83D and 0xDC00 + 0x200 = 0xDE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      unit(0xD800 + (cp >> 10));
      unit(0xDC00 + (cp & 0x3FF));
    } else {
      unit(cp);
    }
  }
  std::array<std::uint8_t, 64> h = Sha512(buf.data(), buf.size());
  std::array<std::uint8_t, 68> next{};
  // Each round hashes the previous 64-byte hash followed by the round index as four little-endian
  // bytes. With spin_count 0, the hash of the buffer itself is encoded.
  for (std::uint32_t i = 0; i < spin_count; ++i) {
    std::copy(h.begin(), h.end(), next.begin());
    for (std::size_t k = 0; k < 4; ++k) next[64 + k] = static_cast<std::uint8_t>(i >> (8 * k));
    h = Sha512(next.data(), next.size());
  }
  return Base64Encode(std::vector<std::uint8_t>(h.begin(), h.end()));
}

std::string Base64Encode(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes gives four characters. Missing bytes count as zero, and their
  // output positions become '='. For {0x4D, 0x61}, v = 0x4D6100 splits into 19, 22, 4 and 0,
  // giving "TWE=".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::uint32_t b0 = bytes[i];
    const std::uint32_t b1 = i + 1 < bytes.size() ? bytes[i + 1] : 0;
    const std::uint32_t b2 = i + 2 < bytes.size() ? bytes[i + 2] : 0;
    const std::uint32_t v = (b0 << 16) | (b1 << 8) | b2;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t acc = 0;
  int bits = 0;
  bool padding = false;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=') {
      // After any '=', another alphabet character makes the text invalid. More '=' and whitespace
      // are still accepted.
      padding = true;
      continue;
    } else if (c == ' ' || c == '\n' || c == '\r' || c == '\t') {
      continue;
    } else {
      return std::nullopt;
    }
    if (padding) return std::nullopt;
    // Bits collect six at a time, and a byte is emitted whenever eight are pending. Fewer than 14
    // are ever pending, so the 32-bit acc is enough. Leftover bits at the end are dropped. "TWE="
    // emits 0x4D after its second character and 0x61 after its third.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  return out;
}

std::vector<std::uint8_t> RandomBytes(std::size_t n) {
  std::random_device rd;
  std::vector<std::uint8_t> out(n);
  // Each output byte is the low byte of its own std::random_device call.
  for (auto& b : out) b = static_cast<std::uint8_t>(rd() & 0xFF);
  return out;
}

}  // namespace workbook
