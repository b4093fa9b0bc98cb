/*
 * Keeps principals, group memberships and account rights in SQLite tables linked by SID, and turns
 * Windows-style names into rows. A name is first split into a scope and a plain name, using the
 * computer name and DNS domain read from the registry at that moment, and then sought in that
 * scope. Rights are looked up by SID alone, so a caller gathers an account's SID and its groupsOf
 * before asking holdsRight. Adding or deleting a user touches several rows and runs in a
 * Transaction.
 */
#include "machine/AccountStore.h"

#include <openssl/rand.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

#include "machine/MachineModule.h"
#include "machine/PasswordHash.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::machine::accounts {

namespace {

// Pairs a scope with the text that stands for it in the database. storedScope and scopeOf read the
// table in opposite directions, so changing a text here makes scopeOf throw on rows already
// written.
struct ScopeEntry {
  Scope scope;
  const char* stored;
};

constexpr ScopeEntry kScopes[] = {
    {Scope::NtAuthority, "nt authority"},
    {Scope::BuiltIn, "builtin"},
    {Scope::Local, "local"},
    {Scope::Domain, "domain"},
};

// Characters Windows refuses in a user name.
constexpr std::string_view kForbiddenNameCharacters = "\"/\\[]:;|=,+*?<>@";
constexpr std::size_t kMaxUserNameLength = 20;

const char* storedScope(Scope scope) {
  for (const auto& entry : kScopes)
    if (entry.scope == scope) return entry.stored;
  return "";
}

Scope scopeOf(const std::string& stored) {
  for (const auto& entry : kScopes)
    if (stored == entry.stored) return entry.scope;
  throw StoreError("unknown account scope '" + stored + "'");
}

// The length test comes first because strncasecmp reads up to a.size() bytes from both views, and
// a view need not end in a zero.
bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A fresh account domain SID, S-1-5-21 with three random sub-authorities.
std::string newDomainSid() {
  std::uint32_t parts[3];
  if (RAND_bytes(reinterpret_cast<unsigned char*>(parts), sizeof parts) != 1)
    throw StoreError("cannot draw an account domain identifier");
  return "S-1-5-21-" + std::to_string(parts[0]) + "-" + std::to_string(parts[1]) + "-" + std::to_string(parts[2]);
}

// NOCASE on name also governs the UNIQUE pair, so "Bob" and "BOB" clash within one scope, while
// the local and domain scopes can each have one. right_name has no such collation and compares
// exactly. No foreign keys link the tables, so deleteUser clears the dependent rows itself.
void createSchema(SqliteDb& db) {
  db.exec(
      "CREATE TABLE account_domains(scope TEXT PRIMARY KEY, sid TEXT NOT NULL, next_rid INTEGER NOT NULL);"
      "CREATE TABLE accounts(sid TEXT PRIMARY KEY, scope TEXT NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
      " kind INTEGER NOT NULL, enabled INTEGER NOT NULL, password TEXT, UNIQUE(scope, name));"
      "CREATE TABLE account_members(group_sid TEXT NOT NULL, member_sid TEXT NOT NULL,"
      " PRIMARY KEY(group_sid, member_sid)) WITHOUT ROWID;"
      "CREATE TABLE account_rights(sid TEXT NOT NULL, right_name TEXT NOT NULL,"
      " PRIMARY KEY(sid, right_name)) WITHOUT ROWID;");
}

void insertPrincipal(SqliteDb& db, const std::string& sid, Scope scope, const std::string& name, Kind kind) {
  db.prepare("INSERT INTO accounts(sid, scope, name, kind, enabled) VALUES(?1, ?2, ?3, ?4, 1)")
      .bind(1, sid)
      .bind(2, storedScope(scope))
      .bind(3, name)
      .bind(4, static_cast<std::int64_t>(kind))
      .run();
}

void addMember(SqliteDb& db, const std::string& group, const std::string& member) {
  db.prepare("INSERT OR IGNORE INTO account_members(group_sid, member_sid) VALUES(?1, ?2)")
      .bind(1, group)
      .bind(2, member)
      .run();
}

// What Windows Server starts with: the service accounts of NT AUTHORITY, the built-in
// Administrator, the Administrators alias with both in it, and the default logon rights.
void initDefaults(SqliteDb& db) {
  const std::string localSid = newDomainSid();
  // Both domains get a SID from the start, even without a DNS name. next_rid begins at 1000, so
  // the first user added to a domain gets its SID followed by -1000.
  for (const auto& [scope, sid] : {std::pair<const char*, std::string>{"local", localSid}, {"domain", newDomainSid()}})
    db.prepare("INSERT INTO account_domains(scope, sid, next_rid) VALUES(?1, ?2, 1000)")
        .bind(1, std::string_view(scope))
        .bind(2, sid)
        .run();
  // The built-in Administrator, which the installer's process runs as; it has no
  // password, so it cannot be logged on with one.
  insertPrincipal(db, localSid + "-500", Scope::Local, "Administrator", Kind::User);
  addMember(db, kAdministratorsSid, localSid + "-500");
  insertPrincipal(db, kLocalSystemSid, Scope::NtAuthority, "SYSTEM", Kind::WellKnownGroup);
  insertPrincipal(db, "S-1-5-19", Scope::NtAuthority, "LOCAL SERVICE", Kind::WellKnownGroup);
  insertPrincipal(db, "S-1-5-20", Scope::NtAuthority, "NETWORK SERVICE", Kind::WellKnownGroup);
  insertPrincipal(db, kAdministratorsSid, Scope::BuiltIn, "Administrators", Kind::Alias);
  addMember(db, kAdministratorsSid, kLocalSystemSid);
  grantRight(db, kAdministratorsSid, "SeBatchLogonRight");
  grantRight(db, kAdministratorsSid, "SeInteractiveLogonRight");
  grantRight(db, "S-1-5-19", "SeServiceLogonRight");
  grantRight(db, "S-1-5-20", "SeServiceLogonRight");
}

const ModuleRegistration registration{{"accounts", createSchema, initDefaults, 0}};

// accountOf reads these columns by position, so the two must change together. The hash stays out:
// an Account only tells whether one is set.
constexpr const char* kSelectAccount = "SELECT sid, scope, name, kind, enabled, password IS NOT NULL FROM accounts ";

Account accountOf(const Statement& row) {
  return {row.text(0),         scopeOf(row.text(1)), row.text(2), static_cast<Kind>(row.integer(3)),
          row.integer(4) != 0, row.integer(5) != 0};
}

std::optional<Account> findInScope(SqliteDb& db, Scope scope, std::string_view name) {
  std::lock_guard lock(db.mutex());
  auto row = db.prepare(std::string(kSelectAccount) + "WHERE scope = ?1 AND name = ?2")
                 .bind(1, storedScope(scope))
                 .bind(2, name);
  if (!row.step()) return std::nullopt;
  return accountOf(row);
}

// The order decides when names collide: on a computer called CORP, "CORP" means the local scope
// even if the DNS domain is corp.example.
std::optional<Scope> scopeOfDomain(SqliteDb& db, std::string_view domain) {
  if (domain == "." || sameText(domain, domainName(db, Scope::Local))) return Scope::Local;
  for (Scope scope : {Scope::BuiltIn, Scope::NtAuthority})
    if (sameText(domain, domainName(db, scope))) return scope;
  const std::string dns = dnsDomain(db);
  // Without a DNS domain its NetBIOS name is empty as well, and an empty domain text, as from
  // "\bob" in placeOfName, would match it; the test on dns prevents that.
  if (!dns.empty() && (sameText(domain, dns) || sameText(domain, domainName(db, Scope::Domain)))) return Scope::Domain;
  return std::nullopt;
}

// The user of "user@dnsdomain" when the domain is the machine's DNS domain.
std::optional<std::string_view> userOfPrincipalName(SqliteDb& db, std::string_view text) {
  const auto at = text.rfind('@');
  if (at == std::string_view::npos) return std::nullopt;
  const std::string dns = dnsDomain(db);
  if (dns.empty() || !sameText(text.substr(at + 1), dns)) return std::nullopt;
  return text.substr(0, at);
}

void checkUserName(const std::string& name) {
  const bool onlyDotsAndSpaces = name.find_first_not_of(". ") == std::string::npos;
  if (name.empty() || onlyDotsAndSpaces || name.size() > kMaxUserNameLength ||
      name.find_first_of(kForbiddenNameCharacters) != std::string::npos ||
      std::any_of(name.begin(), name.end(), [](unsigned char c) { return c < 0x20; }))
    throw AccountError("'" + name + "' is not a valid user name (at most 20 characters, none of " +
                       std::string(kForbiddenNameCharacters) + ")");
}

// Joins the domain SID and its counter, then raises the counter: with next_rid 1000 the SID ends
// in -1000 and 1001 is left. Deleting a user does not lower the counter, so its SID is not given
// out again. The read and the update need one transaction around them, which addUser provides, or
// two processes could draw the same number.
std::string nextUserSid(SqliteDb& db, Scope scope) {
  auto row = db.prepare("SELECT sid, next_rid FROM account_domains WHERE scope = ?1").bind(1, storedScope(scope));
  if (!row.step()) throw StoreError("the machine has no account domain for its users");
  const std::string sid = row.text(0) + "-" + std::to_string(row.integer(1));
  db.prepare("UPDATE account_domains SET next_rid = next_rid + 1 WHERE scope = ?1").bind(1, storedScope(scope)).run();
  return sid;
}

}  // namespace

const std::vector<std::string>& knownRights() {
  static const std::vector<std::string> rights{"SeBatchLogonRight", "SeInteractiveLogonRight", "SeServiceLogonRight"};
  return rights;
}

// Rights are stored and compared with exact case, so a caller needs this to turn free text into
// the stored spelling: "sebatchlogonright" becomes "SeBatchLogonRight".
std::optional<std::string> canonicalRight(std::string_view name) {
  for (const auto& right : knownRights())
    if (sameText(name, right)) return right;
  return std::nullopt;
}

std::string dnsDomain(SqliteDb& db) {
  return registry::getString(db, registry::Root::LocalMachine, kTcpipParametersKey, "Domain");
}

std::string domainName(SqliteDb& db, Scope scope) {
  switch (scope) {
    case Scope::NtAuthority:
      return "NT AUTHORITY";
    case Scope::BuiltIn:
      return "BUILTIN";
    case Scope::Local:
      return registry::getString(db, registry::Root::LocalMachine, kComputerNameKey, "ComputerName");
    case Scope::Domain:
      break;
  }
  // The NetBIOS name of a DNS domain: its first label in upper case, at most 15 characters.
  std::string name = dnsDomain(db).substr(0, dnsDomain(db).find('.'));
  // Only the first label is cut: "warehouse-and-logistics.example" ends as "WAREHOUSE-AND-L".
  // Without a DNS domain the name stays empty, and without a dot the whole text is the label.
  if (name.size() > 15) name.resize(15);
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

// A backslash wins over '@': "DOM\a@b" is domain DOM with the name "a@b". A text whose part after
// '@' is not the machine's DNS domain goes to the bare-name search as a whole.
std::optional<Account> resolve(SqliteDb& db, std::string_view text) {
  if (const auto slash = text.find('\\'); slash != std::string_view::npos)
    return resolve(db, text.substr(0, slash), text.substr(slash + 1));
  if (const auto user = userOfPrincipalName(db, text)) return findInScope(db, Scope::Domain, *user);
  return resolve(db, std::nullopt, text);
}

std::optional<Account> resolve(SqliteDb& db, std::optional<std::string_view> domain, std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (domain && !domain->empty()) {
    const auto scope = scopeOfDomain(db, *domain);
    // A named domain is final: if it is unknown or lacks the name, the other scopes are not tried.
    return scope ? findInScope(db, *scope, name) : std::nullopt;
  }
  // The first hit wins, so a built-in principal hides a local user of the same name, and a local
  // user hides a domain user.
  for (Scope scope : {Scope::NtAuthority, Scope::BuiltIn, Scope::Local})
    if (auto found = findInScope(db, scope, name)) return found;
  return dnsDomain(db).empty() ? std::nullopt : findInScope(db, Scope::Domain, name);
}

bool namesThisComputer(SqliteDb& db, std::string_view systemName) {
  if (systemName.empty()) return true;
  if (systemName.rfind("\\\\", 0) == 0) systemName.remove_prefix(2);
  return sameText(systemName, domainName(db, Scope::Local));
}

std::optional<Account> findBySid(SqliteDb& db, const std::string& sid) {
  std::lock_guard lock(db.mutex());
  auto row = db.prepare(std::string(kSelectAccount) + "WHERE sid = ?1").bind(1, sid);
  if (!row.step()) return std::nullopt;
  return accountOf(row);
}

std::vector<Account> allAccounts(SqliteDb& db) {
  std::lock_guard lock(db.mutex());
  std::vector<Account> all;
  // scope sorts by its stored text, so the order is builtin, domain, local, nt authority rather
  // than that of the enum.
  auto rows = db.prepare(std::string(kSelectAccount) + "ORDER BY scope, name");
  while (rows.step()) all.push_back(accountOf(rows));
  return all;
}

std::string qualifiedName(SqliteDb& db, const Account& account) {
  return domainName(db, account.scope) + "\\" + account.name;
}

// Only parses the text; whether the name is valid or taken is left to addUser. Unlike in resolve,
// a bare name means this computer at once, and an '@' with a foreign domain is an error.
std::pair<Scope, std::string> placeOfName(SqliteDb& db, std::string_view text) {
  if (const auto slash = text.find('\\'); slash != std::string_view::npos) {
    const auto scope = scopeOfDomain(db, text.substr(0, slash));
    if (!scope) throw AccountError("this machine knows no domain '" + std::string(text.substr(0, slash)) + "'");
    return {*scope, std::string(text.substr(slash + 1))};
  }
  if (const auto user = userOfPrincipalName(db, text)) return {Scope::Domain, std::string(*user)};
  if (text.find('@') != std::string_view::npos)
    throw AccountError("'" + std::string(text) + "' does not name an account of this machine's DNS domain");
  return {Scope::Local, std::string(text)};
}

Account addUser(SqliteDb& db, const NewUser& user) {
  if (user.scope != Scope::Local && user.scope != Scope::Domain)
    throw AccountError("only local and domain user accounts can be added");
  if (user.scope == Scope::Domain && dnsDomain(db).empty())
    throw AccountError("this computer has no DNS domain, so it has no domain accounts");
  checkUserName(user.name);
  if (user.password.empty()) throw AccountError("a user account needs a password");
  // Hashed before the transaction opens, so the write lock is not held during the work.
  const std::string passwordHash = hashPassword(user.password);
  Transaction tx(db);
  // Checked inside the transaction, so no other writer can take the name between this test and the
  // insert. The UNIQUE constraint would refuse a duplicate too, but this test gives the caller an
  // AccountError that names the account.
  if (findInScope(db, user.scope, user.name))
    throw AccountError("the account " + domainName(db, user.scope) + "\\" + user.name + " exists already");
  const std::string sid = nextUserSid(db, user.scope);
  db.prepare("INSERT INTO accounts(sid, scope, name, kind, enabled, password) VALUES(?1, ?2, ?3, ?4, ?5, ?6)")
      .bind(1, sid)
      .bind(2, storedScope(user.scope))
      .bind(3, user.name)
      .bind(4, static_cast<std::int64_t>(Kind::User))
      .bind(5, user.enabled ? 1 : 0)
      .bind(6, passwordHash)
      .run();
  if (user.administrator) addMember(db, kAdministratorsSid, sid);
  tx.commit();
  return *findBySid(db, sid);
}

// The three deletes commit together, so a failure part-way does not leave the account half
// removed. Memberships are matched on member_sid alone, since a user is not the group side of one.
void deleteUser(SqliteDb& db, const Account& account) {
  if (account.kind != Kind::User) throw AccountError("only user accounts can be deleted");
  Transaction tx(db);
  db.prepare("DELETE FROM account_members WHERE member_sid = ?1").bind(1, account.sid).run();
  db.prepare("DELETE FROM account_rights WHERE sid = ?1").bind(1, account.sid).run();
  db.prepare("DELETE FROM accounts WHERE sid = ?1").bind(1, account.sid).run();
  tx.commit();
}

bool passwordMatches(SqliteDb& db, const Account& account, std::string_view password) {
  std::string stored;
  {
    // The block confines the lock and the statement to the read; the hash is checked after both
    // are released. An account without a password gives no row and so matches nothing, not even an
    // empty password.
    std::lock_guard lock(db.mutex());
    auto row = db.prepare("SELECT password FROM accounts WHERE sid = ?1 AND password IS NOT NULL").bind(1, account.sid);
    if (!row.step()) return false;
    stored = row.text(0);
  }
  // The qualifier is needed: within accounts the plain name finds this function, which hides the
  // one in kr::machine.
  return machine::passwordMatches(stored, password);
}

std::vector<std::string> groupsOf(SqliteDb& db, const std::string& sid) {
  std::lock_guard lock(db.mutex());
  std::vector<std::string> groups;
  auto rows = db.prepare("SELECT group_sid FROM account_members WHERE member_sid = ?1 ORDER BY group_sid").bind(1, sid);
  while (rows.step()) groups.push_back(rows.text(0));
  return groups;
}

std::vector<std::string> rightsOf(SqliteDb& db, const std::string& sid) {
  std::lock_guard lock(db.mutex());
  std::vector<std::string> rights;
  auto rows = db.prepare("SELECT right_name FROM account_rights WHERE sid = ?1 ORDER BY right_name").bind(1, sid);
  while (rows.step()) rights.push_back(rows.text(0));
  return rights;
}

bool holdsRight(SqliteDb& db, const std::vector<std::string>& sids, std::string_view right) {
  std::lock_guard lock(db.mutex());
  // One lock spans the loop, so no other thread that takes it can change rights between two SIDs.
  // The right must have its canonical spelling, and an empty list gives false.
  for (const auto& sid : sids)
    if (db.prepare("SELECT 1 FROM account_rights WHERE sid = ?1 AND right_name = ?2")
            .bind(1, sid)
            .bind(2, right)
            .step())
      return true;
  return false;
}

bool grantRight(SqliteDb& db, const std::string& sid, std::string_view right) {
  std::lock_guard lock(db.mutex());
  db.prepare("INSERT OR IGNORE INTO account_rights(sid, right_name) VALUES(?1, ?2)").bind(1, sid).bind(2, right).run();
  // The count is 0 when IGNORE skipped an existing grant. The lock keeps another thread's
  // statement from coming between the insert and this call.
  return db.changes() > 0;
}

bool revokeRight(SqliteDb& db, const std::string& sid, std::string_view right) {
  std::lock_guard lock(db.mutex());
  db.prepare("DELETE FROM account_rights WHERE sid = ?1 AND right_name = ?2").bind(1, sid).bind(2, right).run();
  return db.changes() > 0;
}

}  // namespace kr::machine::accounts
