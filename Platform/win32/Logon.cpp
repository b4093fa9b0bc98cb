/*
 * Logs users on against the machine's account store and lets a thread act as them. LogonUserW
 * checks the account, the password and the right for the logon type, then keeps the resulting
 * identity in a LogonToken behind a kernel handle. ImpersonateLoggedOnUser puts that identity on
 * the calling thread, RevertToSelf takes it off, and IsUserAnAdmin looks at the groups of the
 * identity the thread then has.
 */
#include "win32/Logon.h"

#include <openssl/crypto.h>
#include <strings.h>

#include <algorithm>
#include <memory>

#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "machine/ThreadIdentity.h"
#include "win32/Version.h"

namespace {

using namespace kr::machine;

constexpr const char* kAdministratorsGroup = "BUILTIN\\Administrators";
constexpr const char* kLocalSystemAccount = "NT AUTHORITY\\SYSTEM";

// A logon token: the identity it was made with, fixed at logon as on Windows.
class LogonToken : public kr::win32::KernelObject {
 public:
  explicit LogonToken(ThreadIdentity identity) : identity_(std::move(identity)) {}
  const ThreadIdentity& identity() const { return identity_; }

 private:
  ThreadIdentity identity_;
};

// Ties a logon type to the account right it needs and to the word the journal shows.
struct LogonRight {
  DWORD logonType;
  const char* right;
  const char* name;
};

constexpr LogonRight kLogonRights[] = {
    {LOGON32_LOGON_INTERACTIVE, "SeInteractiveLogonRight", "interactive"},
    {LOGON32_LOGON_BATCH, "SeBatchLogonRight", "batch"},
    {LOGON32_LOGON_SERVICE, "SeServiceLogonRight", "service"},
};

// Null for a type outside the table, which LogonUserW turns into ERROR_INVALID_PARAMETER.
const LogonRight* logonRightOf(DWORD logonType) {
  for (const auto& entry : kLogonRights)
    if (entry.logonType == logonType) return &entry;
  return nullptr;
}

// Windows 2000 lets only callers holding SeTcbPrivilege, the system alone, log users on.
bool callerMayLogOnUsers() {
  const auto version = kr::win32::windowsVersion();
  // Version 5.0 is Windows 2000; the account name is compared without regard to case.
  return !(version.major == 5 && version.minor == 0) ||
         strcasecmp(callingThreadIdentity().account.c_str(), kLocalSystemAccount) == 0;
}

// Why the logon is refused, or ERROR_SUCCESS when it may proceed.
DWORD checkLogon(SqliteDb& db, const std::optional<accounts::Account>& account, const std::u16string& password,
                 const LogonRight& logon) {
  if (!callerMayLogOnUsers()) return ERROR_PRIVILEGE_NOT_HELD;
  // A missing account and a group give the same error as a wrong password, so the error does not
  // tell the caller which names exist.
  if (!account || account->kind != accounts::Kind::User) return ERROR_LOGON_FAILURE;
  std::string utf8 = kr::toUtf8(password);
  const bool matches = accounts::passwordMatches(db, *account, utf8);
  // The UTF-8 copy of the password is wiped once it has been compared; OPENSSL_cleanse is not
  // optimised away as a plain memset could be.
  OPENSSL_cleanse(utf8.data(), utf8.size());
  if (!matches) return ERROR_LOGON_FAILURE;
  if (!account->enabled) return ERROR_ACCOUNT_DISABLED;
  // A right may be held by the account itself or through a group, so both kinds of SID are asked
  // about.
  std::vector<std::string> sids = accounts::groupsOf(db, account->sid);
  sids.push_back(account->sid);
  if (!accounts::holdsRight(db, sids, logon.right)) return ERROR_LOGON_TYPE_NOT_GRANTED;
  return ERROR_SUCCESS;
}

// The identity of a logged-on account: its name and the groups it is in now.
ThreadIdentity identityOf(SqliteDb& db, const accounts::Account& account) {
  // Groups are kept by qualified name, the form IsUserAnAdmin compares with; a group SID that
  // finds no account is left out.
  ThreadIdentity identity{accounts::qualifiedName(db, account), {}};
  for (const auto& sid : accounts::groupsOf(db, account.sid))
    if (const auto group = accounts::findBySid(db, sid)) identity.groups.push_back(accounts::qualifiedName(db, *group));
  return identity;
}

std::string shownAccount(LPCWSTR user, LPCWSTR domain) {
  const std::string name = kr::toUtf8(user);
  return domain && *domain ? kr::toUtf8(domain) + "\\" + name : name;
}

}  // namespace

extern "C" {

BOOL WINAPI LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD logonProvider,
                       HANDLE* token) {
  // Cleared before the checks, so a refused call does not leave an old handle value behind.
  if (token) *token = nullptr;
  const LogonRight* logon = logonRightOf(logonType);
  if (!user || !token || !logon || logonProvider != LOGON32_PROVIDER_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    auto& db = Machine::current().db();
    const std::string domainText = domain ? kr::toUtf8(domain) : std::string();
    const auto account = accounts::resolve(db, domainText, kr::toUtf8(user));
    // A null password is checked as an empty one.
    const DWORD refusal = checkLogon(db, account, password ? password : u"", *logon);
    const std::string who = shownAccount(user, domain) + " (" + logon->name + ")";
    if (refusal != ERROR_SUCCESS) {
      journal("logon", who + " refused with " + std::to_string(refusal));
      SetLastError(refusal);
      return FALSE;
    }
    journal("logon", who + " accepted");
    *token = kr::win32::insertHandle(std::make_shared<LogonToken>(identityOf(db, *account)));
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  // Null both for a handle that is not open and for one of another kind of object.
  const auto logonToken = kr::win32::findHandleOf<LogonToken>(token);
  if (!logonToken) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  setThreadIdentity(logonToken->identity());
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  setThreadIdentity(std::nullopt);
  return TRUE;
}

BOOL WINAPI IsUserAnAdmin() {
  try {
    const auto groups = callingThreadIdentity().groups;
    return std::find(groups.begin(), groups.end(), kAdministratorsGroup) != groups.end() ? TRUE : FALSE;
  } catch (const std::exception&) {
    // An identity that cannot be read counts as no administrator.
    return FALSE;
  }
}

}  // extern "C"
