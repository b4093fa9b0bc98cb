/*
 * Takes a logon account text apart; the split leaves the user in text.
 */
#include "system/ServiceAccount.h"

#include "system/AccountName.h"

void CServiceAccount::SetFromText(std::u16string text) {
  SplitAccountName(text, m_domain);
  m_user = text;
  if (m_domain == u".") m_domain.clear();
  if (m_user == u"LocalSystem") m_isLocalSystem = 1;
}
