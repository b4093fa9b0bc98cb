/*
 * Turns the arguments of a registry command into a filled Request, or throws SyntaxError with a
 * message and the operation it concerns. parseRequest drives the rest: it takes --machine out
 * first, then reads the operation word, the key and the switches in that order, because the
 * operation decides which switches exist and which of them swallow the next argument. Combinations
 * that exclude each other are refused before any switch value is copied into the Request. The
 * original index of every argument kept travels alongside, so that messages can count arguments as
 * they were typed.
 */
#include "RegRequest.h"

#include <strings.h>

#include <array>
#include <map>

#include "crt/Utf.h"
#include "win32/Registry.h"
#include "win32/RegistryFormat.h"

namespace krsetup::reg {

namespace {

namespace registry = kr::machine::registry;

constexpr const char* kInvalidSyntax = "ERROR: Invalid syntax. ";
constexpr const char* kInvalidKey = "ERROR: Invalid key name. ";

bool equalsIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// A lone "/" or "-" counts as a plain word. readSwitches does not ask this about the value of a
// switch, so the -1 in "/d -1" is taken as data.
bool isSwitch(const std::string& arg) { return arg.size() > 1 && (arg[0] == '/' || arg[0] == '-'); }

bool isHelpSwitch(const std::string& arg) {
  return isSwitch(arg) && arg.size() == 2 && (arg[1] == '?' || arg[1] == 'h' || arg[1] == 'H');
}

struct SwitchRule {
  // Lower case and without the slash. findRule compares it ignoring case, and Switches is keyed by
  // this spelling, so has("v") also finds a switch typed as /V or -v.
  const char* name;
  bool takesValue;
};

// The switches each operation takes; the value of /s is add's REG_MULTI_SZ separator.
const std::vector<SwitchRule>& switchesOf(Operation operation) {
  // The same letter can differ by operation: /s stands alone for query but takes a value for add.
  // That is why a switch can be read only once the operation is known.
  static const std::map<Operation, std::vector<SwitchRule>> rules = {
      {Operation::Query, {{"v", true}, {"ve", false}, {"s", false}, {"reg:32", false}, {"reg:64", false}}},
      {Operation::Add,
       {{"v", true},
        {"ve", false},
        {"t", true},
        {"s", true},
        {"d", true},
        {"f", false},
        {"reg:32", false},
        {"reg:64", false}}},
      {Operation::Delete,
       {{"v", true}, {"ve", false}, {"va", false}, {"f", false}, {"reg:32", false}, {"reg:64", false}}},
      {Operation::Access, {{"reg:32", false}, {"reg:64", false}}},
  };
  // Help has no entry, and at() would throw std::out_of_range for it. parseOperation yields just
  // the four operations listed above.
  return rules.at(operation);
}

std::optional<Operation> parseOperation(const std::string& word) {
  static const std::array<std::pair<const char*, Operation>, 4> operations = {{{"query", Operation::Query},
                                                                               {"add", Operation::Add},
                                                                               {"delete", Operation::Delete},
                                                                               {"access", Operation::Access}}};
  for (const auto& [name, operation] : operations)
    if (equalsIgnoringCase(word, name)) return operation;
  return std::nullopt;
}

// A key is ROOT or ROOT\path, with at most one trailing backslash; an empty name on the
// path (HKCU\, A\\B, A\\) would write somewhere else than typed, so it is refused.
void parseKey(const std::string& key, const std::string& operation, Request& request) {
  // Without a backslash this is npos, and substr(0, npos) then hands the whole key to parseRoot.
  const auto separator = key.find('\\');
  const auto root = registry::parseRoot(key.substr(0, separator));
  if (!root) throw SyntaxError(kInvalidKey + key, operation);
  request.root = *root;
  if (separator == std::string::npos) return;
  std::string rest = key.substr(separator + 1);
  if (!rest.empty() && rest.back() == '\\') rest.pop_back();
  if (rest.empty()) throw SyntaxError(kInvalidKey + key, operation);
  std::size_t start = 0;
  while (true) {
    const auto end = rest.find('\\', start);
    // For the last part end is npos, and substr cuts the oversized count to what remains. With
    // rest "A\B" the first pass takes "A" and moves start to 2; the second finds no backslash,
    // takes "B" and ends the loop.
    const std::string part = rest.substr(start, end - start);
    if (part.empty()) throw SyntaxError(kInvalidKey + key, operation);
    request.path.push_back(part);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

struct Switches {
  // Each switch given, by its lower-case name, with its value.
  std::map<std::string, std::string> given;
  // Arguments after the key that are not switches. Access expects its rule here; parseRequest
  // refuses them for the other operations.
  std::vector<std::string> words;
  bool has(const char* name) const { return given.count(name) != 0; }
};

// The index counts from 0 after `reg`, so index 0, the operation, is "Argument 2" and a bad switch
// at index 2 is "Argument 4".
std::string argumentPlace(std::size_t index) {
  // Counted as the user sees them: `reg` is argument 1.
  return "Argument " + std::to_string(index + 2);
}

// Expects an argument that passed isSwitch, since the first character is dropped unchecked. The
// pointer returned leads into the static table and stays valid.
const SwitchRule* findRule(Operation operation, const std::string& arg) {
  for (const auto& rule : switchesOf(operation))
    if (equalsIgnoringCase(arg.substr(1), rule.name)) return &rule;
  return nullptr;
}

// Every switch may appear once; switches are not echoed, since a mistyped value may be a
// password.
Switches readSwitches(const std::vector<std::string>& args, const std::vector<std::size_t>& places, Operation operation,
                      const std::string& name) {
  Switches switches;
  // Index 0 is the operation and index 1 the key, both handled by parseRequest.
  for (std::size_t i = 2; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!isSwitch(arg)) {
      switches.words.push_back(arg);
      continue;
    }
    const SwitchRule* rule = findRule(operation, arg);
    if (!rule)
      throw SyntaxError(kInvalidSyntax + argumentPlace(places[i]) + " is not a switch of reg " + name + ".", name);
    const std::string key = "/" + std::string(rule->name);
    // The check uses the rule's name, not the typed text, so "/V a -v b" is a repetition too.
    if (switches.has(rule->name)) throw SyntaxError(kInvalidSyntax + key + " is given more than once.", name);
    std::string value;
    if (rule->takesValue) {
      if (i + 1 >= args.size()) throw SyntaxError(kInvalidSyntax + key + " needs a value.", name);
      // The next argument is taken whatever it looks like: in "/d /f" the data is "/f" and force
      // stays off.
      value = args[++i];
    }
    // A switch without a value is stored with an empty string; for those, has() is the question to
    // ask.
    switches.given[rule->name] = value;
  }
  return switches;
}

// Throws when more than one of the names was given. The message lists the whole group, so /v with
// /ve is answered with "/v and /ve and /va exclude each other."
void refuseTogether(const Switches& switches, std::initializer_list<const char*> names, const std::string& operation) {
  int count = 0;
  std::string list;
  for (const char* name : names) {
    list += (list.empty() ? "/" : " and /") + std::string(name);
    count += switches.has(name);
  }
  if (count > 1) throw SyntaxError(kInvalidSyntax + list + " exclude each other.", operation);
}

// Leaves valueName unset when neither switch is given. Delete depends on telling that state from
// "", which selects the default value.
void readValueSelection(const Switches& switches, Request& request) {
  if (switches.has("v"))
    request.valueName = switches.given.at("v");
  else if (switches.has("ve"))
    request.valueName = "";
  request.allValues = switches.has("va");
}

void readAddData(const Switches& switches, Request& request) {
  const std::string operation = "add";
  if (switches.has("t")) {
    const auto type = kr::win32::parseRegistryType(switches.given.at("t"));
    if (!type)
      throw SyntaxError(
          "ERROR: Invalid type. /t takes REG_SZ, REG_MULTI_SZ, REG_EXPAND_SZ, REG_DWORD, "
          "REG_QWORD, REG_BINARY, REG_NONE, REG_DWORD_LITTLE_ENDIAN or REG_DWORD_BIG_ENDIAN.",
          operation);
    request.type = *type;
  }
  // Two characters, a backslash and a zero, not a NUL. An explicit /s replaces them with a single
  // character.
  std::string separator = "\\0";
  if (switches.has("s")) {
    separator = switches.given.at("s");
    // Counted in UTF-16 units, so a character that needs a surrogate pair has size 2 and is
    // refused.
    if (kr::fromUtf8(separator).size() != 1)
      throw SyntaxError(kInvalidSyntax + std::string("/s takes one character, the separator of REG_MULTI_SZ strings."),
                        operation);
  }
  const char* typeName = kr::win32::registryTypeName(request.type);
  const bool isDword = request.type == REG_DWORD || request.type == kr::win32::kRegDwordBigEndian;
  if (!switches.has("d")) {
    if (isDword) throw SyntaxError(kInvalidSyntax + std::string(typeName) + " needs its data: give /d.", operation);
    // Without /d a REG_QWORD becomes eight zero bytes, while both DWORD types are refused above.
    // The remaining types go on to be parsed from an empty text.
    if (request.type == REG_QWORD) {
      request.data.assign(8, 0);
      return;
    }
  }
  const std::string text = switches.has("d") ? switches.given.at("d") : std::string();
  auto bytes = kr::win32::parseRegistryData(request.type, text, separator);
  if (!bytes) {
    const char* expected = isDword || request.type == REG_QWORD
                               ? "a decimal number, or a hexadecimal one after 0x, that fits the type"
                           : request.type == REG_BINARY ? "hexadecimal digits"
                                                        : "strings split by the separator, none of them empty";
    throw SyntaxError(std::string("ERROR: Invalid data for ") + typeName + ": it takes " + expected + ".", operation);
  }
  request.data = std::move(*bytes);
}

void readAccessRule(const Switches& switches, Request& request) {
  static const std::array<std::pair<const char*, registry::AccessRule>, 3> rules = {
      {{"normal", registry::AccessRule::Normal},
       {"readonly", registry::AccessRule::ReadOnly},
       {"denied", registry::AccessRule::Denied}}};
  // Exactly one word must follow the key, and it is compared with its case: "denied" matches,
  // "Denied" ends at the error below, as do no word and two words.
  if (switches.words.size() == 1)
    for (const auto& [name, rule] : rules)
      if (switches.words[0] == name) {
        request.access = rule;
        return;
      }
  throw SyntaxError(kInvalidSyntax + std::string("access takes normal, readonly or denied."), "access");
}

// Takes --machine DIR (or --machine=DIR) from anywhere on the line, keeping each other
// argument's place for messages.
std::vector<std::string> withoutMachine(const std::vector<std::string>& args, std::vector<std::size_t>& places,
                                        std::string& machine) {
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--machine") {
      if (i + 1 >= args.size()) throw SyntaxError(kInvalidSyntax + std::string("--machine needs a folder."), "");
      machine = args[++i];
    } else if (args[i].rfind("--machine=", 0) == 0) {
      // 10 is the length of "--machine=".
      machine = args[i].substr(10);
    } else {
      // rest and places grow together, so places[i] is the typed index of rest[i]. For "--machine
      // D query HKCU /x", /x is rest[2] with place 4 and is reported as argument 6.
      rest.push_back(args[i]);
      places.push_back(i);
    }
  }
  return rest;
}

}  // namespace

Request parseRequest(const std::vector<std::string>& given) {
  Request request;
  std::vector<std::size_t> places;
  const auto args = withoutMachine(given, places, request.machine);
  // The defaults already say Help with an empty helpFor, which asks for the whole command's usage.
  if (args.size() == 1 && isHelpSwitch(args[0])) return request;
  const auto operation = args.empty() ? std::nullopt : parseOperation(args[0]);
  if (!operation)
    throw SyntaxError(kInvalidSyntax + std::string("Name an operation: query, add, delete or access."), "");
  std::string name = args[0];
  // Lower-cased because the name goes into messages, SyntaxError and helpFor, while parseOperation
  // accepts any case. The cast to unsigned char is needed because tolower is undefined for
  // negative values.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Must come before parseKey, which would take "/?" for a key name.
  if (args.size() == 2 && isHelpSwitch(args[1])) {
    request.helpFor = name;
    return request;
  }
  if (args.size() < 2) throw SyntaxError(kInvalidSyntax + std::string("Name a key."), name);
  request.operation = *operation;
  parseKey(args[1], name, request);
  const Switches switches = readSwitches(args, places, *operation, name);
  refuseTogether(switches, {"v", "ve", "va"}, name);
  refuseTogether(switches, {"reg:32", "reg:64"}, name);
  if (*operation != Operation::Access && !switches.words.empty())
    throw SyntaxError(kInvalidSyntax + std::string("Only switches may follow the key."), name);
  readValueSelection(switches, request);
  // Add also has /s, with its separator, so the switch alone does not mean recursion.
  request.recursive = switches.has("s") && *operation == Operation::Query;
  request.force = switches.has("f");
  request.view64 = !switches.has("reg:32");
  if (*operation == Operation::Add) {
    if (!request.valueName) request.valueName = "";
    readAddData(switches, request);
  }
  // An empty path means the key is a root. Deleting values in it with /v, /ve or /va is allowed;
  // deleting the key itself is not.
  if (*operation == Operation::Delete && request.path.empty() && !request.valueName && !request.allValues)
    throw SyntaxError(kInvalidKey + std::string("A root key cannot be deleted."), name);
  if (*operation == Operation::Access) readAccessRule(switches, request);
  return request;
}

}  // namespace krsetup::reg
