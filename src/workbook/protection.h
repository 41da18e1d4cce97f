// Sheet protection passwords as spreadsheet programs store them.
//
// The legacy form is a 16-bit hash of the password (attribute "password",
// four hex digits). The newer form stores algorithmName, a base64 salt, a
// spin count and the base64 hash: H0 = SHA-512(salt + UTF-16LE(password)),
// Hi = SHA-512(Hi-1 + LE32(i-1)) for i = 1..spinCount.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace workbook {

//! The legacy 16-bit protection hash of a password (UTF-8).
std::uint16_t LegacyPasswordHash(std::string_view password);
//! SHA-512 of bytes.
std::array<std::uint8_t, 64> Sha512(const std::uint8_t* data, std::size_t size);
//! The newer hash of a password, base64, for the given base64 salt and spin
//! count; nullopt when the salt is not valid base64.
std::optional<std::string> Sha512PasswordHash(std::string_view password, std::string_view salt_base64,
                                              std::uint32_t spin_count);
std::string Base64Encode(const std::vector<std::uint8_t>& bytes);
std::optional<std::vector<std::uint8_t>> Base64Decode(std::string_view text);
//! n random bytes (for a new salt).
std::vector<std::uint8_t> RandomBytes(std::size_t n);

}  // namespace workbook
