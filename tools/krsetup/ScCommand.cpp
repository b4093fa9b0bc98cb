// krsetup sc: the machine's services in the conventions of Windows' sc tool. query, qc,
// start, stop and config go through the Service Control Manager's calls, with their
// access rules; create and delete set up a service with how it behaves over time.
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "Command.h"
#include "ServiceText.h"
#include "crt/Utf.h"
#include "machine/Network.h"
#include "machine/ServiceStore.h"

namespace krsetup {

namespace {

namespace services = kr::machine::services;
namespace network = kr::machine::network;

// The command line split by position and key, without checking whether the verb knows the options;
// scCommand and the verbs do that.
struct ScArguments {
  std::string server;  // "\\NAME", or empty for this machine
  std::string verb;
  // Empty when no name was given, which only query accepts.
  std::string name;
  std::map<std::string, std::string> options;  // "start" -> "auto" …, keys in lower case
  std::string machine;
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// sc's options are "key= value" (two words); "key=value" is taken too.
void takeScOption(const std::vector<std::string>& words, std::size_t& at, ScArguments& parsed) {
  // On return at stands on the last word used, and the caller's loop steps past it. "start= auto"
  // uses two words, "start=auto" one.
  const std::string& word = words[at];
  const auto equals = word.find('=');
  if (equals == std::string::npos || equals == 0) throw UsageError("'" + word + "' is not an option (KEY= VALUE)");
  const std::string key = lower(word.substr(0, equals));
  // Just the first "=" splits, so "binPath=a=b" gives the value "a=b".
  std::string value = word.substr(equals + 1);
  if (value.empty()) {
    // The value is the whole next word, whatever it holds. An empty word counts, so DisplayName=
    // "" stores an empty text, which differs from leaving the option out.
    if (++at == words.size()) throw UsageError("option " + key + "= has no value");
    value = words[at];
  }
  // A key given twice keeps the later value.
  parsed.options[key] = value;
}

// Works in two passes: the first takes out --machine wherever it stands and refuses other "--"
// words, the second reads what remains by position as server, verb, name and options.
ScArguments parseScArguments(const Arguments& args) {
  ScArguments parsed;
  std::vector<std::string> words;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (takeOption(args, i, "--machine", parsed.machine)) continue;
    if (args[i].rfind("--", 0) == 0) throw UsageError("unknown option " + args[i]);
    words.push_back(args[i]);
  }
  std::size_t at = 0;
  // Recognised only as the first word, by its two leading backslashes.
  if (at < words.size() && words[at].rfind("\\\\", 0) == 0) parsed.server = words[at++];
  if (at == words.size()) throw UsageError("name what to do: query, qc, start, stop, config, create or delete");
  parsed.verb = lower(words[at++]);
  // A word containing "=" is an option, not a name. In "query state= all" the name therefore stays
  // empty and every service is asked for.
  if (at < words.size() && words[at].find('=') == std::string::npos) parsed.name = words[at++];
  for (; at < words.size(); ++at) takeScOption(words, at, parsed);
  return parsed;
}

// A manager or service handle, closed at the end of its scope.
using ScopedHandle = std::unique_ptr<SC_HANDLE__, decltype(&CloseServiceHandle)>;

ScopedHandle openManager(const ScArguments& parsed, DWORD access) {
  const std::u16string server = kr::fromUtf8(parsed.server);
  // A null server name means the local machine to the Service Control Manager. When the open fails
  // the handle is null, and unique_ptr does not call its deleter on null.
  return {OpenSCManagerW(server.empty() ? nullptr : server.c_str(), nullptr, access), &CloseServiceHandle};
}

// The names sc gives a failed open of the service: most commands say "OpenService", a few
// name the operation it was for.
constexpr const char* kOpenService = "OpenService";
constexpr const char* kOpenServiceToQuery = "EnumQueryServicesStatus:OpenService";
constexpr const char* kOpenServiceToStart = "StartService: OpenService";

// The service opened with the access asked for; on failure the call that failed is printed.
std::optional<ScopedHandle> openService(const ScArguments& parsed, DWORD access, const char* openCall) {
  // Needed only to open the service, and closed when this function returns; the caller goes on
  // with the service handle alone.
  auto manager = openManager(parsed, SC_MANAGER_CONNECT);
  if (!manager) {
    printFailure(std::cout, "OpenSCManager", GetLastError());
    return std::nullopt;
  }
  ScopedHandle service(OpenServiceW(manager.get(), kr::fromUtf8(parsed.name).c_str(), access), &CloseServiceHandle);
  if (!service) {
    printFailure(std::cout, openCall, GetLastError());
    return std::nullopt;
  }
  // Moved into the optional, as a unique_ptr cannot be copied. An optional with a value therefore
  // holds an open handle, and callers test just the optional.
  return service;
}

// The machine whose services the command works on, for what the calls do not reach.
std::shared_ptr<kr::machine::Machine> targetMachine(const ScArguments& parsed) {
  // Works from the same server name as openManager, so that what is read from the store belongs to
  // the machine the calls went to.
  return network::openDestination(network::resolve(std::string_view(parsed.server)));
}

// Reads GetLastError itself, so it has to follow the failing call directly; another call in
// between could replace the code. The 1 returned serves as the exit status.
int failed(const char* call) {
  printFailure(std::cout, call, GetLastError());
  return 1;
}

// The key must be in lower case, as takeScOption stores it.
std::optional<std::string> option(const ScArguments& parsed, const char* key) {
  const auto found = parsed.options.find(key);
  if (found == parsed.options.end()) return std::nullopt;
  return found->second;
}

// Throws UsageError for the first option, in alphabetical order, that is not in the list. An empty
// list refuses every option.
void requireOptions(const ScArguments& parsed, const std::vector<std::string>& allowed) {
  for (const auto& [key, value] : parsed.options) {
    bool known = false;
    for (const auto& name : allowed) known = known || name == key;
    if (known) continue;
    std::string list;
    for (const auto& name : allowed) list += (list.empty() ? "" : ", ") + name + "=";
    throw UsageError("sc " + parsed.verb + " takes " + list + "; not " + key + "=");
  }
}

// The status of one service; nothing when the open or the query failed, which is printed.
std::optional<SERVICE_STATUS> queryStatus(const ScArguments& parsed, const std::string& name) {
  // openService takes the service's name from the arguments, so a copy carries the name asked for
  // and keeps the server.
  ScArguments one = parsed;
  one.name = name;
  const auto service = openService(one, SERVICE_QUERY_STATUS, kOpenServiceToQuery);
  if (!service) return std::nullopt;
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service->get(), &status)) {
    failed("QueryServiceStatus");
    return std::nullopt;
  }
  return status;
}

enum class StateFilter { Active, Inactive, All };

// sc lists the services that are not stopped unless state= asks for others.
StateFilter parseStateFilter(const std::optional<std::string>& text) {
  const std::string state = lower(text.value_or("active"));
  if (state == "active") return StateFilter::Active;
  if (state == "inactive") return StateFilter::Inactive;
  if (state == "all") return StateFilter::All;
  // Reading *text is valid here: without a text the state is "active" and has already returned.
  throw UsageError("state= takes active, inactive or all, not '" + *text + "'");
}

bool isListed(StateFilter filter, DWORD state) {
  if (filter == StateFilter::All) return true;
  // Two tests compared with each other. A running service under Active gives false == false and is
  // listed; a stopped one gives true == false and is not. Pending and paused states count as not
  // stopped.
  return (state == SERVICE_STOPPED) == (filter == StateFilter::Inactive);
}

int query(const ScArguments& parsed) {
  // state= filters the list, so it is refused when a single service is named.
  requireOptions(parsed, parsed.name.empty() ? std::vector<std::string>{"state"} : std::vector<std::string>{});
  if (!parsed.name.empty()) {
    const auto status = queryStatus(parsed, parsed.name);
    if (!status) return 1;
    printStatus(std::cout, parsed.name, *status);
    return 0;
  }
  const StateFilter filter = parseStateFilter(option(parsed, "state"));
  // Opened just to find out whether this process may enumerate services, and closed at once; the
  // names come from the store.
  if (!openManager(parsed, SC_MANAGER_ENUMERATE_SERVICE)) return failed("OpenSCManager");
  int result = 0;
  for (const auto& service : services::all(targetMachine(parsed)->db())) {
    const auto status = queryStatus(parsed, service.config.name);
    // One service that cannot be queried makes the exit status 1, but the loop goes on with the
    // others. queryStatus has already printed the failure.
    if (!status) result = 1;
    if (status && isListed(filter, status->dwCurrentState))
      printStatus(std::cout, service.config.name, *status, &service.config.displayName);
  }
  return result;
}

int queryConfig(const ScArguments& parsed) {
  const auto service = openService(parsed, SERVICE_QUERY_CONFIG, kOpenService);
  if (!service) return 1;
  DWORD needed = 0;
  // Expected to fail: with no buffer it only reports the size needed, so its result is not looked
  // at.
  QueryServiceConfigW(service->get(), nullptr, 0, &needed);
  // Made of 64-bit words because the structure placed in it holds pointers and needs their
  // alignment. The division rounds down and the 1 makes up for it: 100 bytes give 13 words, or 104
  // bytes.
  std::vector<std::uint64_t> buffer(needed / sizeof(std::uint64_t) + 1);
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGW>(buffer.data());
  if (!QueryServiceConfigW(service->get(), config, needed, &needed)) return failed("QueryServiceConfig");
  // The behaviour has no field in QUERY_SERVICE_CONFIGW, so it is read from the store; a service
  // not found there shows the defaults.
  const auto stored = services::find(targetMachine(parsed)->db(), parsed.name);
  printConfig(std::cout, parsed.name, *config, stored ? stored->config.behaviour : services::Behaviour{});
  return 0;
}

int start(const ScArguments& parsed) {
  // Both rights are asked for at once because the same handle starts the service and then reads
  // the status printed. A process lacking either one fails at the open.
  const auto service = openService(parsed, SERVICE_START | SERVICE_QUERY_STATUS, kOpenServiceToStart);
  if (!service) return 1;
  if (!StartServiceW(service->get(), 0, nullptr)) return failed("StartService");
  SERVICE_STATUS status{};
  if (!QueryServiceStatus(service->get(), &status)) return failed("QueryServiceStatus");
  printStatus(std::cout, parsed.name, status);
  return 0;
}

int stop(const ScArguments& parsed) {
  const auto service = openService(parsed, SERVICE_STOP, kOpenService);
  if (!service) return 1;
  SERVICE_STATUS status{};
  // ControlService fills in the status itself, so the right to stop is enough and no separate
  // query follows.
  if (!ControlService(service->get(), SERVICE_CONTROL_STOP, &status)) return failed("ControlService");
  printStatus(std::cout, parsed.name, status);
  return 0;
}

DWORD parseStartType(const std::string& text) {
  // The order is the rule: each position equals the Windows constant, from SERVICE_BOOT_START at 0
  // to SERVICE_DISABLED at 4. "demand" is found at 3, which is SERVICE_DEMAND_START.
  static const char* const names[] = {"boot", "system", "auto", "demand", "disabled"};
  for (DWORD type = 0; type < 5; ++type)
    if (lower(text) == names[type]) return type;
  throw UsageError("start= takes boot, system, auto, demand or disabled, not '" + text + "'");
}

std::int64_t parseMilliseconds(const std::string& key, const std::string& text, bool neverAllowed) {
  if (neverAllowed && lower(text) == "never") return services::kNever;
  char* end = nullptr;
  // strtoll sets errno on overflow but never clears it, so an older error would otherwise make a
  // good number look bad.
  errno = 0;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  // *end is not zero when something follows the digits ("12x") or no number was found ("abc"). The
  // empty text needs its own test, because there end already points at the terminator. The upper
  // limit is 24 hours.
  if (text.empty() || *end || errno || value < 0 || value > 86'400'000)
    throw UsageError(key + "= takes milliseconds from 0 to 86400000" + (neverAllowed ? " or never" : "") + ", not '" +
                     text + "'");
  return value;
}

bool parseYesNo(const std::string& key, const std::string& text) {
  if (lower(text) == "yes") return true;
  if (lower(text) == "no") return false;
  throw UsageError(key + "= takes yes or no, not '" + text + "'");
}

// Accepted by both config and create. A key added to applyBehaviour must be added here too, or
// requireOptions refuses it and hasBehaviour overlooks it.
const std::vector<std::string> kBehaviourOptions{"starttime", "stoptime", "fails", "stoppable"};

// Touches only the fields whose option was given. Config relies on this to keep the stored values
// of the others, and create to keep the defaults.
void applyBehaviour(const ScArguments& parsed, services::Behaviour& behaviour) {
  if (auto v = option(parsed, "starttime")) behaviour.startMs = parseMilliseconds("starttime", *v, false);
  if (auto v = option(parsed, "stoptime")) behaviour.stopMs = parseMilliseconds("stoptime", *v, true);
  if (auto v = option(parsed, "fails")) behaviour.failsToStart = parseYesNo("fails", *v);
  if (auto v = option(parsed, "stoppable")) behaviour.acceptsStop = parseYesNo("stoppable", *v);
}

bool hasBehaviour(const ScArguments& parsed) {
  for (const auto& key : kBehaviourOptions)
    if (parsed.options.count(key)) return true;
  return false;
}

// An absent option and an empty one give the same text, so callers must look at the optional
// itself to tell them apart.
std::u16string wide(const std::optional<std::string>& text) { return kr::fromUtf8(text.value_or("")); }

int config(const ScArguments& parsed) {
  std::vector<std::string> allowed{"start", "displayname", "obj", "binpath"};
  allowed.insert(allowed.end(), kBehaviourOptions.begin(), kBehaviourOptions.end());
  requireOptions(parsed, allowed);
  if (parsed.options.empty()) throw UsageError("sc config takes at least one KEY= VALUE");
  const DWORD startType = option(parsed, "start") ? parseStartType(*option(parsed, "start")) : SERVICE_NO_CHANGE;
  // A throwaway copy: a bad behaviour value throws here, before ChangeServiceConfigW has changed
  // anything.
  services::Behaviour checked;
  applyBehaviour(parsed, checked);
  const auto service = openService(parsed, SERVICE_CHANGE_CONFIG, kOpenService);
  if (!service) return 1;
  const auto display = option(parsed, "displayname");
  const auto account = option(parsed, "obj");
  const auto path = option(parsed, "binpath");
  // Named variables, because the c_str() pointers passed below must stay valid throughout the
  // call.
  const std::u16string displayText = wide(display), accountText = wide(account), pathText = wide(path);
  // A null pointer or SERVICE_NO_CHANGE leaves a setting as it is. An option given with an empty
  // text still passes a pointer, to an empty string.
  if (!ChangeServiceConfigW(service->get(), SERVICE_NO_CHANGE, startType, SERVICE_NO_CHANGE,
                            path ? pathText.c_str() : nullptr, nullptr, nullptr, nullptr,
                            account ? accountText.c_str() : nullptr, nullptr, display ? displayText.c_str() : nullptr))
    return failed("ChangeServiceConfig");
  if (hasBehaviour(parsed)) {
    // Holds the machine while db refers into it. The behaviour is written separately, as
    // ChangeServiceConfigW has no parameter for it, and only after that call succeeded.
    const auto target = targetMachine(parsed);
    auto& db = target->db();
    auto stored = services::find(db, parsed.name);
    applyBehaviour(parsed, stored->config.behaviour);
    services::writeConfig(db, stored->config);
  }
  std::cout << "[SC] ChangeServiceConfig SUCCESS\n";
  return 0;
}

DWORD parseServiceType(const std::string& text) {
  if (lower(text) == "own") return SERVICE_WIN32_OWN_PROCESS;
  if (lower(text) == "share") return SERVICE_WIN32_SHARE_PROCESS;
  throw UsageError("type= takes own or share, not '" + text + "'");
}

// Windows takes up to 256 characters for a service's key name, none of them a slash or a
// backslash.
bool isServiceName(const std::string& name) {
  // Counts UTF-16 units rather than UTF-8 bytes, so 256 accented letters of two bytes each still
  // fit.
  return kr::fromUtf8(name).size() <= 256 && name.find_first_of("/\\") == std::string::npos;
}

int create(const ScArguments& parsed) {
  std::vector<std::string> allowed{"binpath", "type", "start", "displayname", "obj"};
  allowed.insert(allowed.end(), kBehaviourOptions.begin(), kBehaviourOptions.end());
  requireOptions(parsed, allowed);
  const auto path = option(parsed, "binpath");
  if (!path || path->empty()) throw UsageError("sc create needs binPath= PATH");
  // The fields are filled by position. Left out, the display name is the key name, the type own,
  // the start type demand and the account LocalSystem.
  services::Config config{parsed.name,
                          option(parsed, "displayname").value_or(parsed.name),
                          parseServiceType(option(parsed, "type").value_or("own")),
                          parseStartType(option(parsed, "start").value_or("demand")),
                          SERVICE_ERROR_NORMAL,
                          *path,
                          option(parsed, "obj").value_or("LocalSystem"),
                          {}};
  applyBehaviour(parsed, config.behaviour);
  // parseStartType knows boot (0) and system (1) as well; both lie below SERVICE_AUTO_START, which
  // is 2.
  if (config.startType < SERVICE_AUTO_START) throw UsageError("boot and system start are for drivers only");
  // Opened only to check the right to create, before the name is looked at, so a process without
  // that right is told so even when the name is bad too.
  if (!openManager(parsed, SC_MANAGER_CREATE_SERVICE)) return failed("OpenSCManager");
  if (!isServiceName(config.name)) {
    // No system call has failed here, so the code is set by hand for failed() to print.
    SetLastError(ERROR_INVALID_NAME);
    return failed("CreateService");
  }
  const auto target = targetMachine(parsed);
  auto& db = target->db();
  // Looked up before the attempt, because create only reports that it refused. A key name already
  // present gives ERROR_SERVICE_EXISTS; any other refusal is shown as a duplicate display name.
  const bool nameTaken = services::find(db, config.name).has_value();
  if (!services::create(db, config, false)) {
    SetLastError(nameTaken ? ERROR_SERVICE_EXISTS : ERROR_DUPLICATE_SERVICE_NAME);
    return failed("CreateService");
  }
  std::cout << "[SC] CreateService SUCCESS\n";
  return 0;
}

int remove(const ScArguments& parsed) {
  requireOptions(parsed, {});
  // Opening with DELETE checks that the service exists and that this process may delete it; the
  // removal itself is done in the store.
  const auto service = openService(parsed, DELETE, kOpenService);
  if (!service) return 1;
  services::remove(targetMachine(parsed)->db(), parsed.name);
  std::cout << "[SC] DeleteService SUCCESS\n";
  return 0;
}

int scCommand(const Arguments& args) {
  const ScArguments parsed = parseScArguments(args);
  using Verb = int (*)(const ScArguments&);
  static const std::map<std::string, Verb> verbs{{"query", query},  {"qc", queryConfig}, {"start", start},
                                                 {"stop", stop},    {"config", config},  {"create", create},
                                                 {"delete", remove}};
  // The verb, the presence of a name and the options of qc, start, stop and delete are checked
  // before the machine is opened, so a mistyped command leaves it alone.
  const auto verb = verbs.find(parsed.verb);
  if (verb == verbs.end()) throw UsageError("unknown sc command '" + parsed.verb + "'");
  if (parsed.name.empty() && parsed.verb != "query") throw UsageError("sc " + parsed.verb + " takes a service NAME");
  // The three verbs excluded here take options and check them against their own lists.
  if (parsed.verb != "config" && parsed.verb != "create" && parsed.verb != "query") requireOptions(parsed, {});
  openMachine(parsed.machine);
  // query and qc only read, so they also work on a read-only machine folder; the other verbs are
  // stopped here before they make a call.
  if (parsed.verb != "query" && parsed.verb != "qc") requireWritableMachine();
  return verb->second(parsed);
}

const CommandRegistration registration{{
    "sc",
    "the machine's services, as Windows' sc tool shows and controls them",
    "sc [\\\\SERVER] query [NAME | state= active|inactive|all] [--machine DIR]\n"
    "       krsetup sc [\\\\SERVER] qc|start|stop|delete NAME [--machine DIR]\n"
    "       krsetup sc [\\\\SERVER] config NAME [start= auto|demand|disabled] [DisplayName= TEXT] [obj= ACCOUNT]\n"
    "                  [binPath= PATH] [BEHAVIOUR…] [--machine DIR]\n"
    "       krsetup sc [\\\\SERVER] create NAME binPath= PATH [type= own|share] [start= auto|demand|disabled]\n"
    "                  [DisplayName= TEXT] [obj= ACCOUNT] [BEHAVIOUR…] [--machine DIR]\n\n"
    "query shows a service's status, or, with its display name, that of every service that\n"
    "is not stopped (state= inactive: the stopped ones; state= all: every one); qc a\n"
    "service's configuration and how it behaves; start and stop send the start or the\n"
    "stop and show the status that follows; config changes the start type and the other\n"
    "values given; create adds a stopped service and delete removes one. Failures are\n"
    "shown as sc shows them, \"[SC] CALL FAILED CODE:\" and the system's message, with exit\n"
    "status 1. The calls follow Windows' access rules: a process that is not elevated\n"
    "(machine fact process.elevated=0) may query but not control, change, create or\n"
    "delete. \\\\SERVER names another machine of the network (krsetup network).\n\n"
    "BEHAVIOUR, how the emulated service acts on the machine's clock:\n"
    "  starttime= MS       time in START_PENDING before it runs (default 0)\n"
    "  stoptime= MS|never  time in STOP_PENDING before it stops; never: it hangs (default 0)\n"
    "  fails= yes|no       the start ends STOPPED with exit code 1067 instead of RUNNING\n"
    "  stoppable= yes|no   no: a stop is refused with 1052",
    scCommand,
}};

}  // namespace

}  // namespace krsetup
