#include "win32/Logon.h"

#include <openssl/crypto.h>

#include <memory>

#include "crt/Utf.h"
#include "machine/AccountStore.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "win32/ThreadIdentity.h"
#include "win32/Version.h"

namespace kr::win32 {

namespace {

using namespace kr::machine;

// A logon token: the identity it was made with, fixed at logon as on Windows.
class LogonToken : public KernelObject {
 public:
  explicit LogonToken(Identity identity) : identity_(std::make_shared<const Identity>(std::move(identity))) {}
  const std::shared_ptr<const Identity>& identity() const { return identity_; }

 private:
  std::shared_ptr<const Identity> identity_;
};

// The identity a thread impersonates; it outlives the closing of the token's handle.
thread_local std::shared_ptr<const Identity> impersonated;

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

const LogonRight* logonRightOf(DWORD logonType) {
  for (const auto& entry : kLogonRights)
    if (entry.logonType == logonType) return &entry;
  return nullptr;
}

Identity processIdentity() {
  auto& machine = Machine::current();
  const std::string account = machine.fact("process.account").value_or(accounts::kDefaultProcessAccount);
  const auto found = accounts::resolve(machine.db(), account);
  Identity identity = found ? identityOfAccount(found->sid) : Identity{};
  if (!found) {
    const auto slash = account.find('\\');
    identity.domain = slash == std::string::npos ? "" : account.substr(0, slash);
    identity.name = slash == std::string::npos ? account : account.substr(slash + 1);
  }
  // Without elevation the Administrators group is filtered out of the process's token.
  const bool elevated = machine.flag("process.elevated");
  identity.administrator = elevated;
  if (!elevated)
    for (std::size_t i = identity.groupSids.size(); i-- > 0;)
      if (identity.groupSids[i] == accounts::kAdministratorsSid) {
        identity.groupSids.erase(identity.groupSids.begin() + static_cast<std::ptrdiff_t>(i));
        identity.groupNames.erase(identity.groupNames.begin() + static_cast<std::ptrdiff_t>(i));
      }
  return identity;
}

// Windows 2000 lets only callers holding SeTcbPrivilege log users on.
bool callerMayLogOnUsers() {
  const auto version = windowsVersion();
  return !(version.major == 5 && version.minor == 0) || processIdentity().sid == accounts::kLocalSystemSid;
}

// Checks the logon and says why it is refused; ERROR_SUCCESS when it may proceed.
DWORD checkLogon(const std::optional<accounts::Account>& account, const std::u16string& password,
                 const LogonRight& logon, SqliteDb& db) {
  if (!callerMayLogOnUsers()) return ERROR_PRIVILEGE_NOT_HELD;
  if (!account || account->kind != accounts::Kind::User) return ERROR_LOGON_FAILURE;
  std::string utf8 = kr::toUtf8(password);
  const bool matches = accounts::passwordMatches(db, *account, utf8);
  OPENSSL_cleanse(utf8.data(), utf8.size());
  if (!matches) return ERROR_LOGON_FAILURE;
  if (!account->enabled) return ERROR_ACCOUNT_DISABLED;
  std::vector<std::string> sids = accounts::groupsOf(db, account->sid);
  sids.push_back(account->sid);
  if (!accounts::holdsRight(db, sids, logon.right)) return ERROR_LOGON_TYPE_NOT_GRANTED;
  return ERROR_SUCCESS;
}

std::string shownAccount(LPCWSTR user, LPCWSTR domain) {
  const std::string name = kr::toUtf8(user);
  return domain && *domain ? kr::toUtf8(domain) + "\\" + name : name;
}

}  // namespace

Identity identityOfAccount(const std::string& sid) {
  auto& db = Machine::current().db();
  Identity identity;
  const auto account = accounts::findBySid(db, sid);
  if (!account) return identity;
  identity.sid = sid;
  identity.domain = accounts::domainName(db, account->scope);
  identity.name = account->name;
  for (const auto& group : accounts::groupsOf(db, sid)) {
    const auto member = accounts::findBySid(db, group);
    identity.groupSids.push_back(group);
    identity.groupNames.push_back(member ? accounts::qualifiedName(db, *member) : group);
    if (group == accounts::kAdministratorsSid) identity.administrator = true;
  }
  return identity;
}

Identity threadIdentity() {
  if (impersonated) {
    Identity identity = *impersonated;
    identity.impersonating = true;
    return identity;
  }
  return processIdentity();
}

}  // namespace kr::win32

extern "C" {

BOOL WINAPI LogonUserW(LPCWSTR user, LPCWSTR domain, LPCWSTR password, DWORD logonType, DWORD logonProvider,
                       HANDLE* token) {
  using namespace kr::win32;
  const LogonRight* logon = logonRightOf(logonType);
  if (!user || !token || !logon || logonProvider != LOGON32_PROVIDER_DEFAULT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *token = nullptr;
  try {
    auto& db = kr::machine::Machine::current().db();
    const std::string domainText = domain ? kr::toUtf8(domain) : std::string();
    const auto account = kr::machine::accounts::resolve(db, domainText, kr::toUtf8(user));
    const DWORD refusal = checkLogon(account, password ? password : u"", *logon, db);
    const std::string who = shownAccount(user, domain) + " (" + logon->name + ")";
    if (refusal != ERROR_SUCCESS) {
      kr::machine::journal("logon", who + " refused with " + std::to_string(refusal));
      SetLastError(refusal);
      return FALSE;
    }
    kr::machine::journal("logon", who + " accepted");
    *token = insertHandle(std::make_shared<LogonToken>(identityOfAccount(account->sid)));
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}

BOOL WINAPI ImpersonateLoggedOnUser(HANDLE token) {
  const auto logonToken = kr::win32::findHandleOf<kr::win32::LogonToken>(token);
  if (!logonToken) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  kr::win32::impersonated = logonToken->identity();
  return TRUE;
}

BOOL WINAPI RevertToSelf() {
  kr::win32::impersonated.reset();
  return TRUE;
}

BOOL WINAPI IsUserAnAdmin() {
  try {
    return kr::win32::threadIdentity().administrator ? TRUE : FALSE;
  } catch (const std::exception&) {
    return FALSE;
  }
}

}  // extern "C"
