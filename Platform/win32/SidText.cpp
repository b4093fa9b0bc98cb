/*
 * Turns SIDs from text into bytes and back, with both directions sharing one layout: revision,
 * count of sub-authorities, six bytes of authority, then four bytes for each sub-authority. Input
 * that breaks the layout's limits gives an empty optional instead of an exception.
 */
#include "win32/SidText.h"

#include <charconv>
#include <cstring>

namespace kr::win32 {

namespace {

constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kMaxSubAuthorities = 15;

// The whole piece must be decimal digits: "12a" stops before the end, and an empty piece, a sign
// or a value above 64 bits is refused.
bool parseNumber(std::string_view text, std::uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::optional<std::vector<BYTE>> sidFromText(const std::string& text) {
  if (text.rfind("S-1-", 0) != 0) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  // Starts after "S-1-", so "S-1-5-32-544" gives 5, 32 and 544. A trailing dash leaves an empty
  // piece, which parseNumber refuses.
  for (std::size_t at = 4;;) {
    const auto end = text.find('-', at);
    std::uint64_t value = 0;
    if (!parseNumber(std::string_view(text).substr(at, end == std::string::npos ? std::string::npos : end - at), value))
      return std::nullopt;
    numbers.push_back(value);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  // The loop has stored at least one number, so this can't wrap below zero.
  const std::size_t subAuthorities = numbers.size() - 1;
  if (numbers[0] >= (1ULL << 48) || subAuthorities > kMaxSubAuthorities) return std::nullopt;
  std::vector<BYTE> sid(kHeaderBytes + 4 * subAuthorities);
  sid[0] = 1;
  sid[1] = static_cast<BYTE>(subAuthorities);
  // The authority is stored with its highest byte first, so 5 becomes 00 00 00 00 00 05.
  for (int i = 0; i < 6; ++i) sid[2 + i] = static_cast<BYTE>(numbers[0] >> (8 * (5 - i)));
  for (std::size_t i = 0; i < subAuthorities; ++i) {
    if (numbers[i + 1] > 0xFFFFFFFFu) return std::nullopt;
    const auto part = static_cast<std::uint32_t>(numbers[i + 1]);
    std::memcpy(sid.data() + kHeaderBytes + 4 * i, &part, 4);
  }
  return sid;
}

std::optional<std::string> sidToText(const void* sid, std::size_t size) {
  const auto* bytes = static_cast<const BYTE*>(sid);
  // The size is checked before bytes[1] is read, since the count itself lies in the header.
  if (!bytes || size < kHeaderBytes || bytes[0] != 1 || bytes[1] > kMaxSubAuthorities ||
      size < kHeaderBytes + 4u * bytes[1])
    return std::nullopt;
  std::uint64_t authority = 0;
  for (int i = 0; i < 6; ++i) authority = authority << 8 | bytes[2 + i];
  std::string text = "S-1-" + std::to_string(authority);
  for (int i = 0; i < bytes[1]; ++i) {
    std::uint32_t part;
    std::memcpy(&part, bytes + kHeaderBytes + 4 * i, 4);
    text += "-" + std::to_string(part);
  }
  return text;
}

}  // namespace kr::win32
