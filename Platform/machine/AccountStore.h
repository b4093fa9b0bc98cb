// The machine's accounts as stored: the well-known and built-in principals, the local
// accounts of this computer and the accounts of its DNS domain, with their password
// hashes, Administrators membership and account rights (kept by SID, as the LSA does).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "machine/SqliteDb.h"

namespace kr::machine::accounts {

// A request the account store refuses (a name taken, a bad name, no DNS domain …).
class KRAPI AccountError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a principal belongs. The domain name of a scope follows the machine's current
// names: "NT AUTHORITY", "BUILTIN", the computer's NetBIOS name, its DNS domain's.
enum class Scope { NtAuthority, BuiltIn, Local, Domain };

// The kinds of principal, with their SID_NAME_USE values.
enum class Kind : int { User = 1, Alias = 4, WellKnownGroup = 5 };

struct Account {
  std::string sid;
  Scope scope;
  std::string name;
  Kind kind;
  bool enabled;
  bool hasPassword;
};

inline constexpr const char* kAdministratorsSid = "S-1-5-32-544";
inline constexpr const char* kLocalSystemSid = "S-1-5-18";

// The account rights the machine knows, by their canonical names.
KRAPI const std::vector<std::string>& knownRights();
// The canonical name of a known right (names compare without case), or nothing.
KRAPI std::optional<std::string> canonicalRight(std::string_view name);

KRAPI std::string domainName(SqliteDb& db, Scope scope);
// The machine's primary DNS domain, empty when it has none.
KRAPI std::string dnsDomain(SqliteDb& db);

// Finds a principal by name as Windows does: "DOMAIN\name" (the domain "." is this
// computer, a DNS domain stands for its NetBIOS name), "name@dnsdomain", or a bare name
// sought in NT AUTHORITY, BUILTIN, this computer and then the DNS domain.
KRAPI std::optional<Account> resolve(SqliteDb& db, std::string_view text);
// The same with the domain apart; no domain (or an empty one) is a bare name.
KRAPI std::optional<Account> resolve(SqliteDb& db, std::optional<std::string_view> domain, std::string_view name);
KRAPI std::optional<Account> findBySid(SqliteDb& db, const std::string& sid);
// True when a system name given to an account or policy call means this computer: an
// empty name, or its NetBIOS name with or without the leading "\\".
KRAPI bool namesThisComputer(SqliteDb& db, std::string_view systemName);
KRAPI std::vector<Account> allAccounts(SqliteDb& db);
// "DOMAIN\name" of a principal.
KRAPI std::string qualifiedName(SqliteDb& db, const Account& account);

// Where an account named so belongs: "DOMAIN\name", "name@dnsdomain", or a bare name
// (this computer). Raises AccountError for a domain the machine does not know.
KRAPI std::pair<Scope, std::string> placeOfName(SqliteDb& db, std::string_view text);

struct NewUser {
  Scope scope = Scope::Local;
  std::string name;
  std::string_view password;
  bool administrator = false;
  bool enabled = true;
};

// Adds a local or domain user account; its password is kept as a salted hash only.
KRAPI Account addUser(SqliteDb& db, const NewUser& user);
// Deletes a user account with its memberships and rights.
KRAPI void deleteUser(SqliteDb& db, const Account& account);
KRAPI bool passwordMatches(SqliteDb& db, const Account& account, std::string_view password);

// The SIDs of the groups the principal belongs to.
KRAPI std::vector<std::string> groupsOf(SqliteDb& db, const std::string& sid);
// The rights granted to the principal itself.
KRAPI std::vector<std::string> rightsOf(SqliteDb& db, const std::string& sid);
// True when the right is granted to one of the SIDs (an account and its groups).
KRAPI bool holdsRight(SqliteDb& db, const std::vector<std::string>& sids, std::string_view right);
// Grant and revoke by SID; true when the set of rights changed.
KRAPI bool grantRight(SqliteDb& db, const std::string& sid, std::string_view right);
KRAPI bool revokeRight(SqliteDb& db, const std::string& sid, std::string_view right);

}  // namespace kr::machine::accounts
