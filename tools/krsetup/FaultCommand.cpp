// krsetup fault: arms, clears and lists the machine's fault points, so that a failure
// path of a stand-in can be produced from the command line.
#include <strings.h>

#include <cerrno>
#include <cstdlib>
#include <iostream>

#include "Command.h"
#include "FaultText.h"
#include "machine/FaultPoints.h"
#include "machine/Faults.h"

namespace krsetup {

namespace {

// times stays text until it is used, so that an empty string can mean "not given"; set then arms
// without a limit, and clear and list can refuse the option.
struct FaultArguments {
  std::string verb;
  std::vector<std::string> operands;
  std::string times;
  std::string machine;
};

// The first argument is taken as the verb whatever it looks like, so options have to follow it.
// The rest is split into options and operands, and each verb checks its own number of operands.
FaultArguments parseFaultArguments(const Arguments& args) {
  if (args.empty()) throw UsageError("name what to do: set, clear or list");
  FaultArguments fault{args[0], {}, {}, {}};
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (takeOption(args, i, "--machine", fault.machine) || takeOption(args, i, "--times", fault.times)) continue;
    if (args[i].rfind("--", 0) == 0) throw UsageError("unknown option " + args[i]);
    fault.operands.push_back(args[i]);
  }
  return fault;
}

// A whole number in decimal or 0x hex, within [min, max].
std::int64_t parseNumber(const std::string& text, const char* what, std::int64_t min, std::int64_t max) {
  // strtoll sets errno on overflow but does not reset it on success, so an old value would make a
  // good number look bad. Text left after the digits shows in *end, as in "12x"; empty text needs
  // its own test, since it leaves *end at the terminator.
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 0);
  if (text.empty() || *end || errno || value < min || value > max)
    throw UsageError(std::string(what) + " '" + text + "' is not a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max));
  return value;
}

// The point's own spelling; a name no stand-in checks is refused with the known ones.
std::string knownName(const std::string& name) {
  // The lookup returns the registered spelling, so the fault is armed under that name and not
  // under the one typed.
  if (auto known = kr::machine::knownFaultPoint(name)) return *known;
  std::string list;
  for (const auto& known : kr::machine::knownFaultPoints()) list += (list.empty() ? "" : ", ") + known;
  throw UsageError("no fault point is named '" + name + "'; the fault points are " + list);
}

// The code's range lets one HRESULT be written either way: 0x80070005 and -2147024891 both pass,
// and the number is armed as typed, without conversion. Every argument is checked before the
// machine is asked whether it can be written.
int set(const FaultArguments& fault) {
  if (fault.operands.size() != 2) throw UsageError("fault set takes NAME CODE");
  // Win32 error codes and HRESULTs: any 32-bit value, signed or not.
  const auto code = parseNumber(fault.operands[1], "the code", -0x80000000LL, 0xFFFFFFFFLL);
  // -1 stands for no limit: the point then fails on every call until it is cleared. A given count
  // must be at least 1, so 0 is refused.
  const auto times = fault.times.empty() ? -1 : parseNumber(fault.times, "--times", 1, 1000000000);
  const std::string name = knownName(fault.operands[0]);
  requireWritableMachine();
  kr::machine::armFault(name, code, times);
  std::cout << "armed " << describeFault({name, code, times}) << "\n";
  return 0;
}

// Without a NAME it disarms everything and succeeds even if nothing was armed. With a NAME it
// succeeds only if that point is armed.
int clear(const FaultArguments& fault) {
  if (fault.operands.size() > 1 || !fault.times.empty()) throw UsageError("fault clear takes at most a NAME");
  requireWritableMachine();
  if (fault.operands.empty()) {
    kr::machine::clearAllFaults();
    std::cout << "cleared every fault point\n";
    return 0;
  }
  const std::string& name = fault.operands[0];
  // The armed points are searched first, ignoring case, so that a name that is not armed can be
  // reported instead of silently accepted. The message uses the spelling under which the point was
  // armed.
  for (const auto& armed : kr::machine::listFaults()) {
    if (strcasecmp(armed.name.c_str(), name.c_str()) != 0) continue;
    kr::machine::clearFault(name);
    std::cout << "cleared " << armed.name << "\n";
    return 0;
  }
  // The command was typed correctly, so this returns 1 with its own message and does not throw a
  // UsageError, which would bring up the usage text.
  std::cerr << "krsetup fault: no fault point '" << name << "' is armed\n";
  return 1;
}

// Changes nothing, so it does not ask for a writable machine; an empty list is a normal result
// with status 0.
int list(const FaultArguments& fault) {
  if (!fault.operands.empty() || !fault.times.empty()) throw UsageError("fault list takes no operands");
  const auto faults = kr::machine::listFaults();
  if (faults.empty()) std::cout << "no fault point is armed\n";
  for (const auto& armed : faults) std::cout << describeFault(armed) << "\n";
  return 0;
}

int faultCommand(const Arguments& args) {
  const FaultArguments fault = parseFaultArguments(args);
  // Checked before the machine is opened, so a mistyped verb is reported without touching any
  // machine. It also makes the final return safe to reach for list alone.
  if (fault.verb != "set" && fault.verb != "clear" && fault.verb != "list")
    throw UsageError("unknown fault command '" + fault.verb + "'");
  openMachine(fault.machine);
  if (fault.verb == "set") return set(fault);
  if (fault.verb == "clear") return clear(fault);
  return list(fault);
}

// Adds the command to the registry during static initialisation. The three synopsis lines end at
// the blank line, where synopsis() cuts the text.
const CommandRegistration registration{{
    "fault",
    "arm, clear and list the machine's fault points",
    "fault set NAME CODE [--times N] [--machine DIR]\n"
    "       krsetup fault clear [NAME] [--machine DIR]\n"
    "       krsetup fault list [--machine DIR]\n\n"
    "set arms the fault point NAME (\"IsWow64Process\", \"WcaInitialize\" …): the stand-in\n"
    "that owns it fails with CODE (decimal or 0x hex, a Win32 error code or an HRESULT)\n"
    "on its next N calls, or on every call until cleared; a NAME that no stand-in checks\n"
    "is refused with the list of known points. clear disarms NAME, or every fault point;\n"
    "list shows the armed ones.",
    faultCommand,
}};

}  // namespace

}  // namespace krsetup
