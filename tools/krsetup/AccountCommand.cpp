// krsetup account: the machine's local and domain accounts, their Administrators
// membership and account rights. Passwords are read from standard input (asked for
// without echo on a terminal) and kept only as salted hashes.
#include <unistd.h>

#include <iostream>

#include "Command.h"
#include "SecretInput.h"
#include "machine/AccountStore.h"
#include "machine/Machine.h"

namespace krsetup {

namespace {

namespace accounts = kr::machine::accounts;
using kr::machine::Machine;
using kr::machine::SqliteDb;

// words holds what is not an option, in the order typed: the verb first, then its operands. An
// empty machine means that --machine was not given.
struct AccountArguments {
  std::vector<std::string> words;
  bool administrator = false;
  bool disabled = false;
  std::string machine;
};

// Sorts the arguments without regard to their position, so --admin may stand before or after the
// name. It does not check whether an option suits the verb; the functions for the verbs check only
// the number of words.
AccountArguments parseAccountArguments(const Arguments& args) {
  AccountArguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // Must come first: for "--machine DIR" it moves i on to DIR, so that the folder is not taken
    // for a word.
    if (takeOption(args, i, "--machine", parsed.machine)) continue;
    if (args[i] == "--admin")
      parsed.administrator = true;
    else if (args[i] == "--disabled")
      parsed.disabled = true;
    else if (args[i].rfind("--", 0) == 0)
      throw UsageError("unknown option " + args[i] +
                       " (a password is read from standard input, never taken as an argument)");
    else
      parsed.words.push_back(args[i]);
  }
  return parsed;
}

// Fills the caller's Secret instead of returning a string. The second reading happens only when
// standard input is a terminal, where a typing slip cannot be seen; piped input therefore needs
// just one line.
void readNewPassword(const std::string& account, Secret& password) {
  readSecretLine("Password for " + account + ": ", password);
  if (isatty(STDIN_FILENO)) {
    Secret again;
    readSecretLine("Retype the password: ", again);
    if (again.text() != password.text()) throw std::runtime_error("the passwords do not match");
  }
}

// Turns a missing account into an error, so callers can use the result unchecked. It is a
// runtime_error and not a UsageError because the command was typed correctly and only the machine
// lacks the name.
accounts::Account existing(SqliteDb& db, const std::string& name) {
  const auto account = accounts::resolve(db, name);
  if (!account) throw std::runtime_error("no account named '" + name + "' on this machine");
  return *account;
}

// Gives the store's own spelling of a right, which is then used both for the change and for the
// message. An unknown right is a mistake in the command, hence UsageError.
std::string canonicalRight(const std::string& name) {
  const auto right = accounts::canonicalRight(name);
  if (!right) throw UsageError("unknown account right '" + name + "'");
  return *right;
}

// {"a", "b"} gives "a, b"; an empty list gives "(none)", so a printed line never ends in nothing.
std::string joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items) text += (text.empty() ? "" : ", ") + item;
  return text.empty() ? "(none)" : text;
}

const char* kindName(accounts::Kind kind) {
  switch (kind) {
    case accounts::Kind::User:
      return "user";
    case accounts::Kind::Alias:
      return "group";
    case accounts::Kind::WellKnownGroup:
      return "well-known account";
  }
  // Reached only by a value outside the enumerators, as each case above returns.
  return "";
}

// Shows the account's own rights apart from those it gets through its groups, so a reader can tell
// which ones a revoke on the account itself would affect.
void printAccount(SqliteDb& db, const accounts::Account& account) {
  std::vector<std::string> groups;
  std::vector<std::string> inherited;
  for (const auto& sid : accounts::groupsOf(db, account.sid)) {
    const auto group = accounts::findBySid(db, sid);
    // A group whose SID has no account in the store is listed by the bare SID.
    groups.push_back(group ? accounts::qualifiedName(db, *group) : sid);
    for (const auto& right : accounts::rightsOf(db, sid)) inherited.push_back(right);
  }
  std::cout << accounts::qualifiedName(db, account) << "\n"
            << "  kind        " << kindName(account.kind) << "\n"
            << "  sid         " << account.sid << "\n";
  // Enabled state and password are printed for users alone; groups and well-known accounts skip
  // both lines.
  if (account.kind == accounts::Kind::User)
    std::cout << "  state       " << (account.enabled ? "enabled" : "disabled") << "\n"
              << "  password    " << (account.hasPassword ? "set" : "none") << "\n";
  std::cout << "  member of   " << joined(groups) << "\n"
            << "  rights      " << joined(accounts::rightsOf(db, account.sid)) << "\n";
  // Left out when there is nothing to show, unlike the two lines above it, which print "(none)".
  if (!inherited.empty()) std::cout << "  via groups  " << joined(inherited) << "\n";
}

int add(SqliteDb& db, const AccountArguments& args) {
  if (args.words.size() != 2) throw UsageError("account add NAME [--admin] [--disabled]");
  auto [scope, name] = accounts::placeOfName(db, args.words[1]);
  Secret password;
  readNewPassword(accounts::domainName(db, scope) + "\\" + name, password);
  // The fields are given by position, and the last one is "enabled", hence the negation of
  // --disabled.
  const auto account = accounts::addUser(db, {scope, name, password.text(), args.administrator, !args.disabled});
  std::cout << "added " << accounts::qualifiedName(db, account) << "\n";
  return 0;
}

int show(SqliteDb& db, const AccountArguments& args) {
  if (args.words.size() > 2) throw UsageError("account show [NAME]");
  if (args.words.size() == 2) {
    printAccount(db, existing(db, args.words[1]));
    return 0;
  }
  // Puts a blank line between accounts but not before the first or after the last.
  bool first = true;
  for (const auto& account : accounts::allAccounts(db)) {
    if (!first) std::cout << "\n";
    printAccount(db, account);
    first = false;
  }
  return 0;
}

int remove(SqliteDb& db, const AccountArguments& args) {
  if (args.words.size() != 2) throw UsageError("account delete NAME");
  // This copy of the account is kept because its name is printed after the delete, when it can no
  // longer be looked up.
  const auto account = existing(db, args.words[1]);
  accounts::deleteUser(db, account);
  std::cout << "deleted " << accounts::qualifiedName(db, account) << "\n";
  return 0;
}

// Grants or revokes one right. Repeating a change is no error: the store reports that nothing
// changed, the message says so, and the status is still 0. With both operands wrong, the unknown
// account is reported first.
int changeRight(SqliteDb& db, const AccountArguments& args, bool grant) {
  if (args.words.size() != 3) throw UsageError(std::string("account ") + (grant ? "grant" : "revoke") + " NAME RIGHT");
  const auto account = existing(db, args.words[1]);
  const std::string right = canonicalRight(args.words[2]);
  const bool changed =
      grant ? accounts::grantRight(db, account.sid, right) : accounts::revokeRight(db, account.sid, right);
  std::cout << accounts::qualifiedName(db, account)
            << (grant ? (changed ? " granted " : " already holds ")
                      : (changed ? " no longer holds " : " does not hold "))
            << right << "\n";
  return 0;
}

// Parses, opens the machine, then hands its database to the function for the verb. An empty
// command is refused before the machine is opened, while an unknown verb is refused only at the
// end, after the machine has been opened and checked.
int accountCommand(const Arguments& args) {
  const AccountArguments parsed = parseAccountArguments(args);
  if (parsed.words.empty()) throw UsageError("name what to do: add, show, delete, grant or revoke");
  openMachine(parsed.machine);
  auto& db = Machine::current().db();
  const std::string& verb = parsed.words[0];
  // Refused before anything is asked for: no password is typed for a change that cannot be made.
  if (verb == "add" || verb == "delete" || verb == "grant" || verb == "revoke") requireWritableMachine();
  if (verb == "add") return add(db, parsed);
  if (verb == "show") return show(db, parsed);
  if (verb == "delete") return remove(db, parsed);
  if (verb == "grant" || verb == "revoke") return changeRight(db, parsed, verb == "grant");
  throw UsageError("unknown account command '" + verb + "'");
}

// Constructing this object at namespace scope adds the command to the registry during static
// initialisation, so nothing has to call it by name. The blank line in the usage text matters:
// synopsis() cuts there, and what follows appears only in the full help.
const CommandRegistration registration{{
    "account",
    "the machine's local and domain accounts and their rights",
    "account add NAME [--admin] [--disabled] | account show [NAME] | account delete NAME\n"
    "       | account grant NAME RIGHT | account revoke NAME RIGHT      [--machine DIR]\n\n"
    "NAME is user or .\\user (an account of this computer), DOMAIN\\user or\n"
    "user@dns.domain (an account of the machine's DNS domain, once it has one).\n"
    "add reads the new account's password from standard input, asking for it twice\n"
    "without echo on a terminal (for example: printf '%s\\n' \"$PW\" | krsetup account add\n"
    "svc --admin); only a salted hash of it is kept. --admin puts the account into\n"
    "BUILTIN\\Administrators, --disabled adds it disabled.\n"
    "RIGHT is SeServiceLogonRight, SeBatchLogonRight or SeInteractiveLogonRight.\n"
    "Administrators hold the batch and interactive logon rights from the start.",
    accountCommand,
}};

}  // namespace

}  // namespace krsetup
