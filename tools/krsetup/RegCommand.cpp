// krsetup reg: the machine's registry, in the conventions of Windows' reg tool.
#include <strings.h>

#include <iostream>
#include <optional>

#include "Command.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "machine/SqliteDb.h"
#include "win32/Registry.h"
#include "win32/RegistryFormat.h"

namespace krsetup {

namespace {

namespace registry = kr::machine::registry;
using kr::machine::Machine;

constexpr const char* kNotFound = "ERROR: The system was unable to find the specified registry key or value.";

struct RegArguments {
  std::string verb;
  registry::Root root{};
  std::vector<std::string> path;
  std::optional<std::string> valueName;
  bool allValues = false;
  bool recursive = false;
  bool force = false;
  bool view64 = true;
  std::string type = "REG_SZ";
  std::string data;
  std::string access;
  std::string machine;
};

bool isSwitch(const std::string& arg, const char* name) {
  return (arg[0] == '/' || arg[0] == '-') && strcasecmp(arg.c_str() + 1, name) == 0;
}

std::string next(const Arguments& args, std::size_t& i) {
  if (i + 1 >= args.size()) throw UsageError(args[i] + " needs a value");
  return args[++i];
}

RegArguments parseRegArguments(const Arguments& given) {
  RegArguments reg;
  Arguments args;
  for (std::size_t i = 0; i < given.size(); ++i)
    if (!takeOption(given, i, "--machine", reg.machine)) args.push_back(given[i]);
  if (args.size() < 2) throw UsageError("name an operation and a key");
  reg.verb = args[0];
  const std::string& key = args[1];
  const auto separator = key.find('\\');
  const auto root = registry::parseRoot(key.substr(0, separator));
  if (!root) throw UsageError("ERROR: Invalid key name. " + key);
  reg.root = *root;
  if (separator != std::string::npos) reg.path = registry::splitPath(key.substr(separator + 1));
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (isSwitch(arg, "v"))
      reg.valueName = next(args, i);
    else if (isSwitch(arg, "ve"))
      reg.valueName = "";
    else if (isSwitch(arg, "va"))
      reg.allValues = true;
    else if (isSwitch(arg, "s"))
      reg.recursive = true;
    else if (isSwitch(arg, "f"))
      reg.force = true;
    else if (isSwitch(arg, "t"))
      reg.type = next(args, i);
    else if (isSwitch(arg, "d"))
      reg.data = next(args, i);
    else if (isSwitch(arg, "reg:32"))
      reg.view64 = false;
    else if (isSwitch(arg, "reg:64"))
      reg.view64 = true;
    else if (reg.verb == "access" && reg.access.empty())
      reg.access = arg;
    else
      throw UsageError("ERROR: Invalid syntax. " + arg);
  }
  return reg;
}

std::string displayPath(const RegArguments& reg, const std::vector<std::string>& parts) {
  std::string text = registry::rootName(reg.root);
  for (const auto& part : parts) text += "\\" + part;
  return text;
}

std::vector<std::string> storedPath(const RegArguments& reg) {
  return registry::viewPath(reg.root, reg.path, reg.view64);
}

std::optional<registry::KeyId> findKey(kr::machine::SqliteDb& db, const RegArguments& reg) {
  registry::KeyId key = static_cast<registry::KeyId>(reg.root);
  for (const auto& part : storedPath(reg)) {
    const auto child = registry::findKey(db, key, part);
    if (!child) return std::nullopt;
    key = *child;
  }
  return key;
}

void printValue(const registry::Value& value) {
  std::cout << "    " << (value.name.empty() ? "(Default)" : value.name) << "    "
            << kr::win32::registryTypeName(value.type) << "    "
            << kr::win32::formatRegistryValue(value.type, value.data) << "\n";
}

void printKey(kr::machine::SqliteDb& db, registry::KeyId key, const std::string& path, const RegArguments& reg) {
  std::cout << "\n" << path << "\n";
  for (const auto& value : registry::values(db, key)) printValue(value);
  const auto names = registry::subkeyNames(db, key);
  if (reg.recursive) {
    for (const auto& name : names) printKey(db, *registry::findKey(db, key, name), path + "\\" + name, reg);
    return;
  }
  if (!names.empty()) std::cout << "\n";
  for (const auto& name : names) std::cout << path << "\\" << name << "\n";
}

int query(const RegArguments& reg) {
  auto& db = Machine::current().db();
  const auto key = findKey(db, reg);
  if (!key) {
    std::cerr << kNotFound << "\n";
    return 1;
  }
  const std::string path = displayPath(reg, storedPath(reg));
  if (reg.valueName) {
    const auto value = registry::getValue(db, *key, *reg.valueName);
    if (!value) {
      std::cerr << kNotFound << "\n";
      return 1;
    }
    std::cout << "\n" << path << "\n";
    printValue(*value);
    std::cout << "\n";
    return 0;
  }
  printKey(db, *key, path, reg);
  std::cout << "\n";
  return 0;
}

bool confirm(const std::string& question) {
  std::cout << question << "(Yes/No)? " << std::flush;
  std::string answer;
  if (!std::getline(std::cin, answer)) return false;
  return !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

int add(const RegArguments& reg) {
  requireWritableMachine();
  const auto type = kr::win32::parseRegistryType(reg.type);
  if (!type) throw UsageError("ERROR: Invalid type " + reg.type);
  const auto bytes = kr::win32::parseRegistryData(*type, reg.data);
  if (!bytes) throw UsageError("ERROR: Invalid data '" + reg.data + "' for " + reg.type);
  auto& db = Machine::current().db();
  kr::machine::Transaction tx(db);
  registry::KeyId key = static_cast<registry::KeyId>(reg.root);
  for (const auto& part : storedPath(reg)) key = registry::createKey(db, key, part);
  if (reg.valueName) {
    if (!reg.force && registry::getValue(db, key, *reg.valueName) &&
        !confirm("Value " + (reg.valueName->empty() ? std::string("(Default)") : *reg.valueName) +
                 " exists, overwrite")) {
      std::cout << "The operation was canceled by the user.\n";
      return 0;
    }
    registry::setValue(db, key, {*reg.valueName, *type, *bytes});
  }
  tx.commit();
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int remove(const RegArguments& reg) {
  requireWritableMachine();
  auto& db = Machine::current().db();
  kr::machine::Transaction tx(db);
  const auto key = findKey(db, reg);
  if (!key) {
    std::cerr << kNotFound << "\n";
    return 1;
  }
  const std::string question =
      reg.valueName   ? "Delete the registry value " + (reg.valueName->empty() ? "(Default)" : *reg.valueName) + " "
      : reg.allValues ? "Delete all values under the registry key " + displayPath(reg, reg.path) + " "
                      : "Permanently delete the registry key " + displayPath(reg, reg.path) + " ";
  if (!reg.force && !confirm(question)) {
    std::cout << "The operation was canceled by the user.\n";
    return 0;
  }
  if (reg.valueName) {
    if (!registry::deleteValue(db, *key, *reg.valueName)) {
      std::cerr << kNotFound << "\n";
      return 1;
    }
  } else if (reg.allValues) {
    for (const auto& value : registry::values(db, *key)) registry::deleteValue(db, *key, value.name);
  } else {
    registry::deleteTree(db, *key);
  }
  tx.commit();
  std::cout << "The operation completed successfully.\n";
  return 0;
}

int access(const RegArguments& reg) {
  requireWritableMachine();
  static const std::pair<const char*, registry::AccessRule> rules[] = {{"normal", registry::AccessRule::Normal},
                                                                       {"readonly", registry::AccessRule::ReadOnly},
                                                                       {"denied", registry::AccessRule::Denied}};
  for (const auto& [name, rule] : rules) {
    if (reg.access != name) continue;
    auto& db = Machine::current().db();
    kr::machine::Transaction tx(db);
    registry::KeyId key = static_cast<registry::KeyId>(reg.root);
    for (const auto& part : storedPath(reg)) key = registry::createKey(db, key, part);
    registry::setAccessRule(db, key, rule);
    tx.commit();
    std::cout << "The operation completed successfully.\n";
    return 0;
  }
  throw UsageError("access takes normal, readonly or denied");
}

int regCommand(const Arguments& args) {
  const RegArguments reg = parseRegArguments(args);
  openMachine(reg.machine);
  if (reg.verb == "query") return query(reg);
  if (reg.verb == "add") return add(reg);
  if (reg.verb == "delete") return remove(reg);
  if (reg.verb == "access") return access(reg);
  throw UsageError("unknown reg operation '" + reg.verb + "'");
}

const CommandRegistration registration{{
    "reg",
    "query and change the machine's registry, as Windows' reg tool",
    "reg query KEY [/v NAME | /ve] [/s] [/reg:32|/reg:64] [--machine DIR]\n"
    "       krsetup reg add KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f] [/reg:32|/reg:64]\n"
    "       krsetup reg delete KEY [/v NAME | /ve | /va] [/f] [/reg:32|/reg:64]\n"
    "       krsetup reg access KEY normal|readonly|denied [/reg:32|/reg:64]\n\n"
    "KEY starts with HKLM, HKCU, HKU or HKCR (or their long names). /reg:32 works on the\n"
    "view of a 32-bit process (HKLM\\SOFTWARE redirected to WOW6432Node), /reg:64, the\n"
    "default, on the 64-bit view. 'access' sets a key's access rule, so that opening it\n"
    "for writing (readonly) or at all (denied) is refused with ERROR_ACCESS_DENIED.",
    regCommand,
}};

}  // namespace

}  // namespace krsetup
