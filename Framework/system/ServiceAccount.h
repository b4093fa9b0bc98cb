// The account a service runs under, as its logon account text gives it.
#pragma once

#include <cstdint>
#include <string>

class CServiceAccount {
 public:
  // Fills the record from a logon account text. A text without a domain part keeps the
  // domain held before; the domain "." becomes empty; "LocalSystem" (in that case) sets
  // the LocalSystem flag, which nothing clears.
  void SetFromText(std::u16string text);

  // 1 for the built-in system account, else 0.
  std::int32_t m_isLocalSystem = 0;
  std::u16string m_user;
  std::u16string m_domain;
};
