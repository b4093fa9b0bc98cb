// krsetup run: calls custom actions in order in one session, as the installer's
// custom-action server does, and shows what each did.
#include <cctype>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "ActionLibrary.h"
#include "Command.h"
#include "Json.h"
#include "ProductLogFile.h"
#include "PropertyArgument.h"
#include "SecretInput.h"
#include "Secrets.h"
#include "VerboseLog.h"
#include "crt/Utf.h"
#include "machine/Drives.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "mfc/FileDialog.h"
#include "msi/Session.h"
#include "msi/Ui.h"

namespace krsetup {

namespace {

// Everything the command line decides, collected before a machine or library is touched.
// readStdinProperties later adds its values to properties, and runActions only reads the result.
struct RunOptions {
  std::string machine;
  std::string library;
  std::string logFile;
  bool json = false;
  std::vector<int> modes;
  std::map<std::string, std::string> facts;
  int answer = IDOK;
  // Unset means that a save dialog is cancelled, which is also what "--save cancel" yields.
  std::optional<std::u16string> savePath;
  bool overwrite = false;
  std::vector<std::string> actions;
  kr::msi::Properties properties;
  // Properties whose values come from standard input, in the order they are read.
  std::vector<std::string> stdinProperties;
};

// What one action returned and what was observed while it ran. The callbacks in runActions append
// to lines; printText shows them and printJson leaves them out.
struct ActionReport {
  std::string name;
  unsigned result = 0;
  std::vector<std::string> lines;
};

// Ignores case, so "OK" and "ok" both give IDOK.
int parseAnswer(const std::string& text) {
  static const std::map<std::string, int> buttons{{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
  std::string lower = text;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto found = buttons.find(lower);
  if (found == buttons.end()) throw UsageError("--answer takes ok, cancel, yes or no");
  return found->second;
}

// The save dialog's answer: a file on one of the machine's drives ("D:\\x\\y.bat"), or cancel.
std::optional<std::u16string> parseSavePath(const std::string& text) {
  // Compared with its case; "Cancel" goes on to the path test and is refused there.
  if (text == "cancel") return std::nullopt;
  const bool onDrive = text.size() > 3 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':' &&
                       text[2] == '\\' && text.back() != '\\';
  if (!onDrive)
    throw UsageError("--save takes cancel or a file on the machine's drives, such as C:\\Deploy\\Silent.bat");
  return kr::fromUtf8(text);
}

bool parseOverwrite(const std::string& text) {
  if (text != "yes" && text != "no") throw UsageError("--overwrite takes yes or no");
  return text == "yes";
}

// Sorts arguments by trying the known options first, then refusing whatever else starts with "--",
// then taking NAME=VALUE as a property, and the rest as action names. The order matters: "--foo=1"
// must reach the unknown-option test before the search for "=", or a mistyped option would become
// a property.
RunOptions parseRunArguments(const Arguments& args) {
  RunOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string value;
    const std::string& arg = args[i];
    // The body is empty because takeOption has already stored the value in its field.
    if (takeOption(args, i, "--machine", options.machine) || takeOption(args, i, "--log", options.logFile) ||
        takeOption(args, i, "--library", options.library)) {
    } else if (arg == "--json") {
      options.json = true;
    } else if (takeOption(args, i, "--mode", value)) {
      const auto mode = kr::msi::parseMode(value);
      if (!mode) throw UsageError("unknown run mode '" + value + "'");
      options.modes.push_back(*mode);
    } else if (takeOption(args, i, "--answer", value)) {
      options.answer = parseAnswer(value);
    } else if (takeOption(args, i, "--save", value)) {
      options.savePath = parseSavePath(value);
    } else if (takeOption(args, i, "--overwrite", value)) {
      options.overwrite = parseOverwrite(value);
    } else if (takeOption(args, i, "--property-stdin", value)) {
      checkPropertyName(value);
      options.stdinProperties.push_back(value);
    } else if (takeOption(args, i, "--fact", value)) {
      // The first "=" splits, so a=b=c sets fact a to "b=c" and "a=" sets it to an empty text,
      // while "=b" is refused. A fact named twice keeps the later value.
      const auto eq = value.find('=');
      if (eq == std::string::npos || eq == 0) throw UsageError("--fact takes NAME=VALUE");
      options.facts[value.substr(0, eq)] = value.substr(eq + 1);
    } else if (arg.rfind("--", 0) == 0) {
      throw UsageError("unknown option " + arg);
    } else if (arg.find('=') != std::string::npos) {
      addPropertyArgument(options.properties, arg);
    } else {
      options.actions.push_back(arg);
    }
  }
  if (options.actions.empty()) throw UsageError("name at least one action");
  return options;
}

// The values of --property-stdin, one line each, read before the machine is opened so
// that nothing is held while a person types.
void readStdinProperties(RunOptions& options) {
  // Runs after the command line is parsed, so a value read here replaces a NAME=VALUE argument for
  // the same property. A name given twice reads two lines and keeps the second.
  for (const auto& name : options.stdinProperties) {
    Secret value;
    if (!readSecretLine(name + ": ", value))
      throw std::runtime_error("standard input ended before the value of " + name);
    // Tested before the conversion to UTF-16 below. The message names the property and leaves the
    // value out.
    if (!kr::isValidUtf8(value.text()))
      throw std::runtime_error("the value of " + name + " on standard input is not valid UTF-8 text");
    options.properties[kr::fromUtf8(name)] = kr::fromUtf8(value.text());
  }
}

// Passes the name along with the value so that shownValue can decide by property, as printJson
// does; a value printed without it would bypass that.
std::string quoted(const std::string& name, const std::u16string& value) {
  return "\"" + shownValue(name, kr::toUtf8(value)) + "\"";
}

void printText(const std::vector<ActionReport>& reports) {
  for (const auto& report : reports) {
    std::cout << report.name << ": " << report.result << "\n";
    for (const auto& line : report.lines) std::cout << "    " << line << "\n";
  }
}

void printJson(const std::vector<ActionReport>& reports, const kr::msi::Properties& properties) {
  JsonWriter json(std::cout);
  json.beginObject();
  json.key("actions");
  json.beginArray();
  for (const auto& report : reports) {
    json.beginObject();
    json.field("name", report.name);
    // A long long holds every value of the unsigned result, so large codes do not turn negative.
    json.field("result", static_cast<long long>(report.result));
    json.endObject();
  }
  json.endArray();
  json.key("properties");
  json.beginObject();
  for (const auto& [name, value] : properties) {
    const std::string utf8Name = kr::toUtf8(name);
    json.field(utf8Name, shownValue(utf8Name, kr::toUtf8(value)));
  }
  json.endObject();
  json.endObject();
  std::cout << "\n";
}

// Every action named, looked up before anything runs.
std::vector<std::pair<std::string, CustomAction>> findActions(const ActionLibrary& library,
                                                              const std::vector<std::string>& names) {
  // Keeps the order given and any repetition: an action named twice runs twice and gets two
  // reports.
  std::vector<std::pair<std::string, CustomAction>> actions;
  for (const auto& name : names) {
    const CustomAction action = library.find(name);
    if (!action) throw UsageError("unknown action '" + name + "': the custom-action library exports no such action");
    actions.emplace_back(name, action);
  }
  return actions;
}

void openMachineForRun(const RunOptions& options) {
  openMachine(options.machine);
  auto& machine = kr::machine::Machine::current();
  // A verbose log asked for inside a read-only machine folder would change it.
  if (!options.logFile.empty() && kr::machine::onMachine(options.logFile)) requireWritableMachine();
  // Goes to standard error, so the JSON on standard output stays parseable.
  if (machine.readOnly())
    std::cerr << "krsetup run: warning: the machine folder " << machine.root()
              << " is read-only: the actions can read it, and every change they try is refused "
                 "(ERROR_ACCESS_DENIED)\n";
  // Overrides act on the current Machine, so they need the machine opened above, and they come
  // before runActions loads the library.
  for (const auto& [name, value] : options.facts) machine.overrideFact(name, value);
}

int runActions(const RunOptions& options) {
  // The machine first: what the library does while it loads (its load-time clock reads) must
  // reach the machine of this run.
  openMachineForRun(options);
  // Declared before the list of actions found in it, so it is destroyed after them and stays
  // loaded through every call below.
  const ActionLibrary library(options.library);
  const auto actions = findActions(library, options.actions);

  // Created after the lookup, so an unknown action ends the run before the log is set up.
  VerboseLog log(options.logFile);
  // The callbacks below hold references to this list and to log. Its last element is the action
  // now running.
  std::vector<ActionReport> reports;
  kr::msi::SessionEvents events;
  // Before the first action there is no report, so such a change reaches the log alone. Later ones
  // go to both, and the report's copy passes through quoted().
  events.propertyChanged = [&](const std::u16string& name, const std::u16string& oldValue,
                               const std::u16string& newValue) {
    const std::string utf8Name = kr::toUtf8(name);
    log.propertyChange(utf8Name, kr::toUtf8(oldValue), kr::toUtf8(newValue));
    if (!reports.empty()) reports.back().lines.push_back("property " + utf8Name + " = " + quoted(utf8Name, newValue));
  };
  events.logLine = [&](const std::string& line) {
    log.line(line);
    if (!reports.empty()) reports.back().lines.push_back("log " + line);
  };
  // Changes to the machine arrive here rather than through the session's events, and are credited
  // to the running action in the same way.
  kr::machine::setJournalListener([&](const std::string& kind, const std::string& text) {
    log.line(kind + ": " + text);
    if (!reports.empty()) reports.back().lines.push_back(kind + " " + text);
  });
  // The three answers are set before the first action, so a dialog that any action raises already
  // has its answer.
  kr::ui::setMessageBoxAnswer(options.answer);
  kr::ui::setFileDialogAnswer(options.savePath);
  kr::ui::setOverwriteAnswer(options.overwrite);

  const MSIHANDLE session = kr::msi::openSession(options.properties, events);
  // Modes are switched on before the first action, so every action in the session sees them.
  for (int mode : options.modes) kr::msi::setMode(session, mode, true);
  // The properties of the command line, as the installer logs them when it starts.
  for (const auto& [name, value] : kr::msi::properties(session))
    log.propertyChange(kr::toUtf8(name), "", kr::toUtf8(value));
  bool allSucceeded = true;
  for (const auto& [name, action] : actions) {
    // Pushed before the call because the callbacks write to the last report. The 0 is replaced by
    // the action's own result.
    reports.push_back({name, 0, {}});
    log.actionStart(name);
    reports.back().result = action(session);
    log.actionEnd(name, reports.back().result);
    // A failure does not end the loop. Results 0, 5, 0 mean that all three actions ran and that
    // the exit status is 1.
    allSucceeded = allSucceeded && reports.back().result == 0;
  }
  // Removed once the actions are done, since the listener refers to locals of this function.
  kr::machine::setJournalListener(nullptr);
  // A copy of its own, taken while the session is still open; both the output and the log read it
  // after closeSession.
  const auto finalProperties = kr::msi::properties(session);
  kr::msi::closeSession(session);

  if (options.json)
    printJson(reports, finalProperties);
  else
    printText(reports);
  log.line("Product log file: " + describeProductLogFile());
  for (const auto& [name, value] : finalProperties) log.finalProperty(kr::toUtf8(name), kr::toUtf8(value));
  log.stop();
  return allSucceeded ? 0 : 1;
}

const CommandRegistration registration{{
    "run",
    "run custom actions in one installer session",
    "run [--machine DIR] [--json] [--log FILE] [--mode NAME]… [--answer ok|cancel|yes|no] [--fact NAME=VALUE]…\n"
    "             [--save PATH|cancel] [--overwrite yes|no] [--library FILE] [--property-stdin NAME]…\n"
    "             ACTION… [NAME=VALUE]…\n\n"
    "Runs the actions in order in one session whose properties are given as on msiexec's\n"
    "command line, and prints each action's result code and the properties and registry\n"
    "values it set (password properties masked). --json prints the results and the\n"
    "session's final properties as one JSON object; --log writes an installer-style\n"
    "verbose log; --mode turns on a run mode (SCHEDULED, ROLLBACK, COMMIT …); --answer\n"
    "presses that button on every message box; --save answers a save dialog with a file on\n"
    "the machine's drives (C:\\Deploy\\Silent.bat) or cancels it (the default); --overwrite\n"
    "answers its question whether an existing file is replaced (default no); --fact overrides a machine fact for this\n"
    "run only (process.wow64=0, process.elevated=0 …). --property-stdin NAME takes the\n"
    "value of property NAME from a line of standard input (asked for without echo on a\n"
    "terminal; one line per option, in their order), so that a password never stands on\n"
    "the command line, where other local users can read it. Exit status 0 when every\n"
    "action returned 0.",
    [](const Arguments& args) {
      RunOptions options = parseRunArguments(args);
      // Between parsing and running: a wrong command line is reported before anyone is asked to
      // type, and the session starts with the values already in place.
      readStdinProperties(options);
      return runActions(options);
    },
}};

}  // namespace

}  // namespace krsetup
