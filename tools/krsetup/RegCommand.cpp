// krsetup reg: the machine's registry, in the conventions of Windows' reg tool.
#include <iostream>
#include <optional>

#include "Command.h"
#include "RegRequest.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "machine/SqliteDb.h"
#include "win32/Registry.h"
#include "win32/RegistryFormat.h"

namespace krsetup {

namespace {

namespace registry = kr::machine::registry;
using kr::machine::Machine;
using kr::machine::SqliteDb;
using reg::Request;

constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";
constexpr const char* kDone = "The operation completed successfully.\n";
constexpr const char* kCanceled = "The operation was canceled by the user.\n";

// Shared by the registration and by /?. The first line lacks "krsetup" because the help output
// puts it in front.
constexpr const char* kUsage =
    "reg query KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64] [--machine DIR]\n"
    "       krsetup reg add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f] [/reg:32 | /reg:64]\n"
    "       krsetup reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]\n"
    "       krsetup reg access KEY normal|readonly|denied [/reg:32 | /reg:64]\n\n"
    "KEY starts with HKLM, HKCU, HKU or HKCR (or their long names). /reg:32 works on the\n"
    "view of a 32-bit process (HKLM\\SOFTWARE redirected to WOW6432Node), /reg:64, the\n"
    "default, on the 64-bit view. Each switch may be given once.\n"
    "query shows the key's values and subkeys, /s the whole tree; with /v or /ve and /s it\n"
    "finds that value in the tree.\n"
    "add writes the value /v names, or the key's default value (/ve, or neither). TYPE is\n"
    "REG_SZ (the default), REG_EXPAND_SZ, REG_MULTI_SZ (strings split at \\0 or the /s\n"
    "character), REG_DWORD, REG_DWORD_LITTLE_ENDIAN, REG_DWORD_BIG_ENDIAN, REG_QWORD\n"
    "(decimal, or hexadecimal after 0x), REG_BINARY (hex digits) or REG_NONE (text).\n"
    "add and delete ask before they overwrite or delete, unless /f is given.\n"
    "'access' sets a key's access rule, so that opening it for writing (readonly) or at\n"
    "all (denied) is refused with ERROR_ACCESS_DENIED.\n"
    "Exit status: 0 on success, 1 on any error, as Windows' reg tool.";

// The key as the user named it: the root's full name and the path as typed, in either view.
std::string shownPath(const Request& request) {
  std::string text = registry::rootName(request.root);
  for (const auto& part : request.path) text += "\\" + part;
  return text;
}

// Walks from the root to the requested key and gives nothing at the first part that is missing. An
// empty path gives the root itself.
std::optional<registry::KeyId> findKey(SqliteDb& db, const Request& request) {
  // The values of the root enumeration serve as the ids of the root keys, so the walk needs no
  // lookup to start.
  registry::KeyId key = static_cast<registry::KeyId>(request.root);
  // viewPath applies the redirection first, so with /reg:32 a path under HKLM\SOFTWARE is looked
  // up under WOW6432Node, while messages keep the path as typed.
  for (const auto& part : registry::viewPath(request.root, request.path, request.view64)) {
    const auto child = registry::findKey(db, key, part);
    if (!child) return std::nullopt;
    key = *child;
  }
  return key;
}

std::string shownName(const std::string& name) { return name.empty() ? "(Default)" : name; }

void printValue(const registry::Value& value) {
  std::cout << "    " << shownName(value.name) << "    " << kr::win32::registryTypeName(value.type) << "    "
            << kr::win32::formatRegistryValue(value.type, value.data) << "\n";
}

int notFound() {
  std::cerr << kNotFound << "\n";
  return 1;
}

// A key's values under its path and a blank line, then its subkeys: listed by path, or
// with /s each in the same form. The key named on the command line shows no heading when it
// has no values.
void printKey(SqliteDb& db, registry::KeyId key, const std::string& path, bool recursive, bool named) {
  const auto values = registry::values(db, key);
  // named is true only for the key on the command line; subkeys reached by /s show their heading
  // even when they hold no values.
  if (!values.empty() || !named) {
    std::cout << path << "\n";
    for (const auto& value : values) printValue(value);
    std::cout << "\n";
  }
  for (const auto& name : registry::subkeyNames(db, key)) {
    if (recursive)
      printKey(db, *registry::findKey(db, key, name), path + "\\" + name, true, false);
    else
      std::cout << path << "\\" << name << "\n";
  }
}

// Prints each key in the tree that holds the value, parents before children, and returns how many
// there were: a hit in the key and in two subkeys gives 3.
int findInTree(SqliteDb& db, registry::KeyId key, const std::string& path, const std::string& valueName) {
  int matches = 0;
  if (const auto value = registry::getValue(db, key, valueName)) {
    std::cout << path << "\n";
    printValue(*value);
    std::cout << "\n";
    ++matches;
  }
  for (const auto& name : registry::subkeyNames(db, key))
    matches += findInTree(db, *registry::findKey(db, key, name), path + "\\" + name, valueName);
  return matches;
}

// Needs request.valueName to be set, which query() checks before the call.
int queryValue(SqliteDb& db, registry::KeyId key, const Request& request) {
  const auto value = registry::getValue(db, key, *request.valueName);
  // An empty name means the default value. A key without one is still shown, as "(value not set)"
  // with status 0; any other missing name is an error.
  if (!value && !request.valueName->empty()) return notFound();
  std::cout << "\n" << shownPath(request) << "\n";
  if (value)
    printValue(*value);
  else
    std::cout << "    (Default)    REG_SZ    (value not set)\n";
  std::cout << "\n";
  return 0;
}

int query(const Request& request) {
  auto& db = Machine::current().db();
  const auto key = findKey(db, request);
  if (!key) return notFound();
  // Without /s a named value is looked up in this key alone; with /s it falls through to the tree
  // search at the end.
  if (request.valueName && !request.recursive) return queryValue(db, *key, request);
  std::cout << "\n";
  if (!request.valueName) {
    printKey(db, *key, shownPath(request), request.recursive, true);
    return 0;
  }
  const int matches = findInTree(db, *key, shownPath(request), *request.valueName);
  std::cout << "End of search: " << matches << " match(es) found.\n";
  // A search without a match prints its summary as usual but returns 1.
  return matches > 0 ? 0 : 1;
}

// Asks on standard input; no transaction is open while it waits, so that other processes
// on the machine go on meanwhile.
bool confirm(const std::string& question) {
  // Flushed so that the question is visible before the wait for input.
  std::cout << question << "(Yes/No)? " << std::flush;
  std::string answer;
  // End of input counts as no, so a script without input changes nothing unless it gives /f.
  if (!std::getline(std::cin, answer)) return false;
  // Only the first character counts: "y" and "Yes" agree, an empty line declines.
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int canceled() {
  std::cout << kCanceled;
  // Declining is not an error, so the status is 0.
  return 0;
}

int add(const Request& request) {
  requireWritableMachine();
  auto& db = Machine::current().db();
  // Relies on the parsed request holding a name for add even when neither /v nor /ve was given;
  // the empty name is the default value.
  const std::string& name = *request.valueName;
  if (!request.force) {
    // This lookup serves only the question. Its key is not reused, because the registry may change
    // while the user thinks.
    const auto key = findKey(db, request);
    if (key && registry::getValue(db, *key, name) && !confirm("Value " + shownName(name) + " exists, overwrite"))
      return canceled();
  }
  kr::machine::Transaction tx(db);
  // Walks the path again inside the transaction, creating the parts that are missing, so parents
  // need not exist beforehand. The new keys and the value are committed together.
  registry::KeyId key = static_cast<registry::KeyId>(request.root);
  for (const auto& part : registry::viewPath(request.root, request.path, request.view64))
    key = registry::createKey(db, key, part);
  registry::setValue(db, key, {name, request.type, request.data});
  tx.commit();
  std::cout << kDone;
  return 0;
}

// The texts end in a blank because confirm() appends "(Yes/No)? " directly.
std::string deleteQuestion(const Request& request) {
  if (request.valueName) return "Delete the registry value " + shownName(*request.valueName) + " ";
  if (request.allValues) return "Delete all values under the registry key " + shownPath(request) + " ";
  return "Permanently delete the registry key " + shownPath(request) + " ";
}

// Deletes what the request names; false when it is not there (any more).
bool deleteNamed(SqliteDb& db, const Request& request) {
  const auto key = findKey(db, request);
  if (!key) return false;
  if (request.valueName) return registry::deleteValue(db, *key, *request.valueName);
  // With /va only the key's own values go; the key and its subkeys stay. Without it the whole tree
  // under the key is deleted.
  if (request.allValues)
    for (const auto& value : registry::values(db, *key)) registry::deleteValue(db, *key, value.name);
  else
    registry::deleteTree(db, *key);
  return true;
}

int remove(const Request& request) {
  requireWritableMachine();
  auto& db = Machine::current().db();
  const auto key = findKey(db, request);
  // Looked up before asking, so the user is never questioned about something that is not there.
  if (!key || (request.valueName && !registry::getValue(db, *key, *request.valueName))) return notFound();
  if (!request.force && !confirm(deleteQuestion(request))) return canceled();
  kr::machine::Transaction tx(db);
  // Looks everything up again, now inside the transaction: another process may have deleted it
  // while the question stood. In that case this returns before the commit.
  if (!deleteNamed(db, request)) return notFound();
  tx.commit();
  std::cout << kDone;
  return 0;
}

int access(const Request& request) {
  requireWritableMachine();
  auto& db = Machine::current().db();
  kr::machine::Transaction tx(db);
  // Creates the path where it is missing, so a rule can be set on a key that nothing has made yet;
  // key creation and rule share one commit.
  registry::KeyId key = static_cast<registry::KeyId>(request.root);
  for (const auto& part : registry::viewPath(request.root, request.path, request.view64))
    key = registry::createKey(db, key, part);
  registry::setAccessRule(db, key, request.access);
  tx.commit();
  std::cout << kDone;
  return 0;
}

int regCommand(const Arguments& args) {
  Request request;
  try {
    request = reg::parseRequest(args);
  } catch (const reg::SyntaxError& e) {
    // Names the operation in the hint when the parser got that far, as in "krsetup reg add /?";
    // otherwise the hint is for the whole command.
    const std::string operation = e.operation().empty() ? "" : e.operation() + " ";
    std::cerr << e.what() << "\nType \"krsetup reg " << operation << "/?\" for usage.\n";
    return 1;
  }
  // Answered before openMachine, so help needs no machine.
  if (request.operation == reg::Operation::Help) {
    std::cout << "usage: krsetup " << kUsage << "\n";
    return 0;
  }
  openMachine(request.machine);
  switch (request.operation) {
    case reg::Operation::Query:
      return query(request);
    case reg::Operation::Add:
      return add(request);
    case reg::Operation::Delete:
      return remove(request);
    // Stands for access, but would also catch any operation added later, so a new one needs its
    // own case above.
    default:
      return access(request);
  }
}

const CommandRegistration registration{{
    "reg",
    "query and change the machine's registry, as Windows' reg tool",
    kUsage,
    regCommand,
}};

}  // namespace

}  // namespace krsetup
