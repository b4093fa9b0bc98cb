/*
 * Joins the three pieces and lower-cases the result, so the case of ASCII letters does not change
 * the pass phrase.
 */
#include "SilentPassPhrase.h"

#include "crt/Mbcs.h"

namespace {

void AppendLeadingBytes(const std::u16string& piece, std::string& phrase) {
  for (char16_t unit : piece) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    if (low == '\0') return;
    phrase += low;
    // "sa" gives only "s": U+0073 has a zero high byte.
    if (high == '\0') return;
    phrase += high;
  }
}

}  // namespace

std::string BuildSilentPassPhrase(const std::u16string& account, const std::u16string& server,
                                  const std::u16string& catalog) {
  std::string phrase;
  AppendLeadingBytes(account, phrase);
  phrase += '.';
  AppendLeadingBytes(server, phrase);
  phrase += '.';
  AppendLeadingBytes(catalog, phrase);
  // No zero byte was appended, so the lower-casing reaches the end.
  _mbslwr(reinterpret_cast<unsigned char*>(phrase.data()));
  return phrase;
}
