/*
 * Splits or prefixes account texts in place, overwriting the caller's strings.
 */
#include "system/AccountName.h"

bool SplitAccountName(std::u16string& account, std::u16string& domain) {
  // "@" is tried first, so "a\b@c" gives domain "c" and account "a\b".
  if (const auto at = account.find(u'@'); at != std::u16string::npos) {
    domain = account.substr(at + 1);
    account.resize(at);
    return true;
  }
  if (const auto slash = account.find(u'\\'); slash != std::u16string::npos) {
    domain = account.substr(0, slash);
    account.erase(0, slash + 1);
    return true;
  }
  return false;
}

std::size_t PrependLocalAccountPrefix(std::u16string& account) {
  account.insert(0, u".\\");
  return account.size();
}
