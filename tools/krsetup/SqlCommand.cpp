// krsetup sql: the SQL Server instances of the machine — instances, databases, logins,
// protocols, servers routed to a real SQL Server over ODBC — and running a statement
// whose rows it prints.
#include <strings.h>

#include <iostream>
#include <map>

#include "Command.h"
#include "crt/Utf.h"
#include "sqlkit/Instances.h"
#include "sqlkit/ProductDatabase.h"
#include "sqlkit/SQLAPI.h"

namespace krsetup {

namespace {

namespace sk = kr::sqlkit;

// One set of arguments serves all the verbs. An empty string or false means the option was not
// given, and a verb ignores the options it does not read.
struct SqlArguments {
  std::string verb;
  std::vector<std::string> operands;
  std::string machine;
  std::string port;
  std::string user;
  std::string driver;
  std::string schemaVersion;
  bool passwordFromStdin = false;
  bool group = false;
  // Pairs keep their command-line order. The values of --int stay text here, and runStatement
  // checks and converts them when it binds them.
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, std::string>> integers;
  std::vector<std::string> nulls;
};

std::pair<std::string, std::string> nameValue(const std::string& text, const char* option) {
  // Only the first equals sign splits, so "a=b=c" gives the name "a" and the value "b=c", and "a="
  // gives an empty value. "a" and "=b" are refused.
  const auto equals = text.find('=');
  if (equals == std::string::npos || equals == 0) throw UsageError(std::string(option) + " takes NAME=VALUE");
  return {text.substr(0, equals), text.substr(equals + 1)};
}

SqlArguments parseSqlArguments(const Arguments& args) {
  if (args.empty()) throw UsageError("name what to do (instances, databases, run …)");
  SqlArguments sql;
  // The first word is taken as the verb whatever it is; sqlCommand looks it up once the rest has
  // been parsed.
  sql.verb = args[0];
  std::string value;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // Options that hold a single value go straight into their fields; the ones below either repeat
    // or are plain flags.
    if (takeOption(args, i, "--machine", sql.machine) || takeOption(args, i, "--port", sql.port) ||
        takeOption(args, i, "--user", sql.user) || takeOption(args, i, "--driver", sql.driver) ||
        takeOption(args, i, "--schema-version", sql.schemaVersion))
      continue;
    if (takeOption(args, i, "--param", value)) {
      sql.texts.push_back(nameValue(value, "--param"));
    } else if (takeOption(args, i, "--int", value)) {
      sql.integers.push_back(nameValue(value, "--int"));
    } else if (takeOption(args, i, "--null", value)) {
      sql.nulls.push_back(value);
    } else if (args[i] == "--password-stdin") {
      sql.passwordFromStdin = true;
    } else if (args[i] == "--group") {
      sql.group = true;
    } else if (args[i].rfind("--", 0) == 0) {
      // Since a word starting with two dashes cannot be an operand, a statement for run must not
      // open with an SQL comment.
      throw UsageError("unknown option " + args[i]);
    } else {
      sql.operands.push_back(args[i]);
    }
  }
  return sql;
}

// Handlers call this before they index operands, which has no bounds check of its own.
void expectOperands(const SqlArguments& sql, std::size_t count, const char* synopsis) {
  if (sql.operands.size() != count) throw UsageError(std::string("sql ") + sql.verb + " takes " + synopsis);
}

int number(const std::string& text, const char* what, int min, int max) {
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x1F90" is 8080 and "010" is 8.
  const long value = std::strtol(text.c_str(), &end, 0);
  // The empty text needs its own test, because strtol turns it into 0 with nothing left over. *end
  // catches trailing characters, as in "80x", and both limits are inclusive.
  if (text.empty() || *end || value < min || value > max)
    throw UsageError(std::string(what) + " '" + text + "' is not a whole number from " + std::to_string(min) + " to " +
                     std::to_string(max));
  return static_cast<int>(value);
}

// Upper and lower case are the same here, unlike the on and off that protocol() compares exactly.
sk::Protocol protocolNamed(const std::string& name) {
  if (strcasecmp(name.c_str(), "np") == 0) return sk::Protocol::NamedPipes;
  if (strcasecmp(name.c_str(), "tcp") == 0) return sk::Protocol::Tcp;
  if (strcasecmp(name.c_str(), "lpc") == 0) return sk::Protocol::SharedMemory;
  throw UsageError("'" + name + "' is not a protocol (np, tcp or lpc)");
}

// Zero is the one code that means the protocol accepts connects; 10061 gives "refused (10061)".
std::string refusalText(int code) { return code == 0 ? "on" : "refused (" + std::to_string(code) + ")"; }

int listInstances(const SqlArguments& sql) {
  // Each instance becomes one tab-separated line, with the error code of each protocol passed
  // through refusalText.
  expectOperands(sql, 0, "no operands");
  for (const auto& instance : sk::listInstances())
    std::cout << instance.name << "\tport " << instance.tcpPort << "\tnp " << refusalText(instance.namedPipesError)
              << "\ttcp " << refusalText(instance.tcpError) << "\tlpc " << refusalText(instance.sharedMemoryError)
              << "\t" << (instance.mixedAuthentication ? "mixed" : "windows") << " authentication\n";
  // Routes follow the instances in the same listing and are told apart by ODBC in their second
  // column.
  for (const auto& route : sk::listOdbcRoutes())
    std::cout << route.server << "\tODBC " << route.driver << " " << route.host << ":" << route.port << "\n";
  return 0;
}

int createInstance(const SqlArguments& sql) {
  expectOperands(sql, 1, "NAME");
  // The verbs that create, drop or set something call this before they make their change; the
  // listing verbs do without it.
  requireWritableMachine();
  // Port 0 tells createInstance that none was given. It cannot come from the user, as --port
  // starts at 1.
  sk::createInstance(sql.operands[0], sql.port.empty() ? 0 : number(sql.port, "--port", 1, 65535));
  std::cout << "created instance " << sql.operands[0] << "\n";
  return 0;
}

int listDatabases(const SqlArguments& sql) {
  expectOperands(sql, 1, "INSTANCE");
  for (const auto& database : sk::listDatabases(sql.operands[0]))
    std::cout << database.name << "\t" << database.created << "\t" << database.file << "\n";
  return 0;
}

int createDatabase(const SqlArguments& sql) {
  expectOperands(sql, 2, "INSTANCE NAME");
  requireWritableMachine();
  sk::createDatabase(sql.operands[0], sql.operands[1]);
  std::cout << "created database " << sql.operands[1] << " on " << sql.operands[0] << "\n";
  return 0;
}

int createProductDatabase(const SqlArguments& sql) {
  expectOperands(sql, 2, "INSTANCE NAME [--schema-version N]");
  requireWritableMachine();
  // The version is settled here rather than left to the callee, so that the message below can name
  // the number in use.
  const int version = sql.schemaVersion.empty() ? sk::kDefaultProductSchemaVersion
                                                : number(sql.schemaVersion, "--schema-version", 1, INT32_MAX);
  sk::createProductDatabase(sql.operands[0], sql.operands[1], version);
  std::cout << "created product database " << sql.operands[1] << " on " << sql.operands[0]
            << " (_DB_STATS, Services, AdminNotifications; schema version " << version << ")\n";
  return 0;
}

std::string readPassword() {
  std::string password;
  // A failed read leaves the password empty, just as an empty line does. The trailing carriage
  // return is dropped so that input with CRLF line ends gives the same password as input with LF.
  std::getline(std::cin, password);
  if (!password.empty() && password.back() == '\r') password.pop_back();
  return password;
}

int login(const SqlArguments& sql) {
  // All three operands are counted up front, so the references below are valid for both add and
  // drop.
  if (sql.operands.size() != 3) throw UsageError("sql login takes add|drop INSTANCE NAME");
  const std::string& action = sql.operands[0];
  const std::string& instance = sql.operands[1];
  const std::string& name = sql.operands[2];
  requireWritableMachine();
  if (action == "drop") {
    sk::dropLogin(instance, name);
    std::cout << "dropped login " << name << "\n";
    return 0;
  }
  if (action != "add") throw UsageError("sql login takes add or drop");
  // The backslash alone decides the kind of login: "DOMAIN\name" is a Windows one, "name" an SQL
  // Server one.
  const bool windows = name.find('\\') != std::string::npos;
  // Exactly one of the two must hold. Equal values mean either a Windows login given a password or
  // an SQL Server login without one, and the message picks the case from windows.
  if (windows == sql.passwordFromStdin)
    throw UsageError(windows ? "a Windows login (DOMAIN\\name) has no password"
                             : "an SQL Server login needs --password-stdin");
  if (sql.group && !windows) throw UsageError("a group is a Windows login (DOMAIN\\name)");
  // The password is read only in this call, after the checks above, so a refused command line does
  // not wait on standard input. A Windows login passes an empty password and reads nothing.
  sk::addLogin(instance, name,
               !windows    ? sk::LoginKind::SqlServer
               : sql.group ? sk::LoginKind::WindowsGroup
                           : sk::LoginKind::WindowsAccount,
               windows ? std::string() : readPassword());
  std::cout << "added login " << name << "\n";
  return 0;
}

int logins(const SqlArguments& sql) {
  expectOperands(sql, 1, "INSTANCE");
  // A new LoginKind needs an entry here: at() throws std::out_of_range for a missing one, and that
  // is not a runtime_error, so sqlCommand would not catch it.
  static const std::map<sk::LoginKind, const char*> kinds = {{sk::LoginKind::SqlServer, "SQL Server login"},
                                                             {sk::LoginKind::WindowsAccount, "Windows account"},
                                                             {sk::LoginKind::WindowsGroup, "Windows group"}};
  for (const auto& [name, kind] : sk::listLogins(sql.operands[0])) std::cout << name << "\t" << kinds.at(kind) << "\n";
  return 0;
}

int protocol(const SqlArguments& sql) {
  // The code is optional, so the operands are counted here instead of by expectOperands, which
  // takes a single count.
  if (sql.operands.size() != 3 && sql.operands.size() != 4)
    throw UsageError("sql protocol takes INSTANCE np|tcp|lpc on|off [CODE]");
  const auto which = protocolNamed(sql.operands[1]);
  const std::string& state = sql.operands[2];
  if (state != "on" && state != "off") throw UsageError("sql protocol takes on or off");
  if (state == "on" && sql.operands.size() == 4) throw UsageError("only a refused protocol has a code");
  const int standard = which == sk::Protocol::Tcp ? 10061 : 2;
  // On is stored as code 0. An explicit code therefore starts at 1, or "off 0" would turn the
  // protocol on. Without a code, "tcp off" stores 10061, and np or lpc store 2.
  const int code = state == "on"              ? 0
                   : sql.operands.size() == 4 ? number(sql.operands[3], "the code", 1, 0x7fffffff)
                                              : standard;
  // The operands have been checked by now, so a usage error leaves the machine unchanged.
  requireWritableMachine();
  sk::setProtocolRefusal(sql.operands[0], which, code);
  std::cout << sql.operands[1] << " on " << sql.operands[0] << ": " << refusalText(code) << "\n";
  return 0;
}

int authentication(const SqlArguments& sql) {
  expectOperands(sql, 2, "INSTANCE windows|mixed");
  const std::string& mode = sql.operands[1];
  if (mode != "windows" && mode != "mixed") throw UsageError("sql auth takes windows or mixed");
  requireWritableMachine();
  // The mode is one of two words after the check above, so this comparison is enough to tell them
  // apart.
  sk::setMixedAuthentication(sql.operands[0], mode == "mixed");
  std::cout << sql.operands[0] << ": " << mode << " authentication\n";
  return 0;
}

int route(const SqlArguments& sql) {
  // Both forms have two operands, and the word remove wins: a server of that name cannot be given
  // a route. With any other count, remove falls through to the usage error below.
  if (sql.operands.size() == 2 && sql.operands[0] == "remove") {
    requireWritableMachine();
    sk::removeOdbcRoute(sql.operands[1]);
    std::cout << "removed route " << sql.operands[1] << "\n";
    return 0;
  }
  expectOperands(sql, 2, "SERVER HOST [--port N] [--driver NAME], or remove SERVER");
  requireWritableMachine();
  // Unlike create-instance, which passes 0 on, a route without --port gets a definite 1433, also
  // shown in the message.
  const int port = sql.port.empty() ? 1433 : number(sql.port, "--port", 1, 65535);
  // The driver is passed on as typed, and is empty when --driver was not given.
  sk::setOdbcRoute({sql.operands[0], sql.operands[1], port, sql.driver});
  std::cout << sql.operands[0] << " goes to " << sql.operands[1] << ":" << port << " over ODBC\n";
  return 0;
}

void printRows(SACommand& command) {
  // SQLAPI numbers fields from 1, so the loops run up to and including FieldCount(). The header is
  // printed before the first fetch and appears even when there are no rows.
  for (int i = 1; i <= command.FieldCount(); ++i)
    std::cout << (i > 1 ? "\t" : "") << kr::toUtf8(command.Field(i).Name());
  std::cout << "\n";
  long rows = 0;
  // Each call moves to the next row and returns false after the last, so field values are read
  // only inside the loop.
  while (command.FetchNext()) {
    ++rows;
    for (int i = 1; i <= command.FieldCount(); ++i) {
      const SAField& field = command.Field(i);
      // A null field is tested before it is converted, so that it prints as NULL and not as
      // whatever text the conversion would give.
      std::cout << (i > 1 ? "\t" : "") << (field.isNull() ? "NULL" : kr::toUtf8(field.asString()));
    }
    std::cout << "\n";
  }
  std::cout << "(" << rows << (rows == 1 ? " row)\n" : " rows)\n");
}

int runStatement(const SqlArguments& sql) {
  expectOperands(sql, 2, "DBSTRING STATEMENT");
  if (!sql.user.empty() && !sql.passwordFromStdin) throw UsageError("--user needs --password-stdin");
  // The password is taken from standard input before anything connects.
  const std::string password = sql.passwordFromStdin ? readPassword() : std::string();
  // The connection is declared first so that it is destroyed last, because the command holds a
  // pointer to it.
  SAConnection connection;
  SACommand command;
  try {
    // The client has to be chosen before Connect, which goes through it.
    connection.setClient(SA_SQLServer_Client);
    connection.Connect(kr::fromUtf8(sql.operands[0]), kr::fromUtf8(sql.user), kr::fromUtf8(password));
    command.setConnection(&connection);
    // The parameters belong to the command text, so the text is set before Param looks them up by
    // name. Texts are bound first, then integers, then nulls, whatever their order on the command
    // line.
    command.setCommandText(kr::fromUtf8(sql.operands[1]));
    for (const auto& [name, value] : sql.texts) command.Param(kr::fromUtf8(name)).setAsString() = kr::fromUtf8(value);
    // number() runs after Connect, so a bad --int value is reported only once a connection has
    // been made. Its UsageError passes the SAException handler and leaves through sqlCommand.
    for (const auto& [name, value] : sql.integers)
      command.Param(kr::fromUtf8(name)).setAsLong() = number(value, "--int", INT32_MIN, INT32_MAX);
    for (const auto& name : sql.nulls) command.Param(kr::fromUtf8(name)).setAsNull();
    command.Execute();
    // A statement without a result set has no fields to fetch, so its count of affected rows is
    // printed instead.
    if (command.isResultSet())
      printRows(command);
    else
      std::cout << "(" << command.RowsAffected() << " rows affected)\n";
  } catch (const SAException& e) {
    // The native error is the database's own code, printed beside the message; a database failure
    // ends with status 1.
    std::cerr << "krsetup sql: " << e.what() << " (native error " << e.ErrNativeCode() << ")\n";
    return 1;
  }
  return 0;
}

int sqlCommand(const Arguments& args) {
  // The keys are the words typed after sql, and each handler returns the exit status. The map is
  // built once, on the first call.
  static const std::map<std::string, int (*)(const SqlArguments&)> verbs = {
      {"instances", listInstances},
      {"create-instance", createInstance},
      {"databases", listDatabases},
      {"create-db", createDatabase},
      {"create-database", createProductDatabase},
      {"login", login},
      {"logins", logins},
      {"protocol", protocol},
      {"auth", authentication},
      {"route", route},
      {"run", runStatement},
  };
  const SqlArguments sql = parseSqlArguments(args);
  // An unknown verb is refused before the machine is opened.
  const auto verb = verbs.find(sql.verb);
  if (verb == verbs.end()) throw UsageError("unknown sql command '" + sql.verb + "'");
  // The handlers work on the machine opened here, so this comes before the call. It stands outside
  // the try, so its own exceptions go to the caller.
  openMachine(sql.machine);
  try {
    return verb->second(sql);
  } catch (const std::runtime_error& e) {
    // A UsageError also arrives as a runtime_error. It is thrown on for the caller to handle,
    // while other runtime errors are printed here and give status 1.
    if (dynamic_cast<const UsageError*>(&e)) throw;
    std::cerr << "krsetup sql: " << e.what() << "\n";
    return 1;
  }
}

// This object is built at program start and carries the name, the summary, the usage text and the
// function to call. The usage text repeats the verbs, options and defaults by hand, so a change to
// the map, the parser or a default needs the same change here.
const CommandRegistration registration{{
    "sql",
    "the machine's SQL Server instances, databases and logins; run a statement",
    "sql instances [--machine DIR]\n"
    "       krsetup sql create-instance NAME [--port N]\n"
    "       krsetup sql databases INSTANCE\n"
    "       krsetup sql create-db INSTANCE NAME\n"
    "       krsetup sql create-database INSTANCE NAME [--schema-version N]\n"
    "       krsetup sql logins INSTANCE\n"
    "       krsetup sql login add INSTANCE NAME [--password-stdin | --group]\n"
    "       krsetup sql login drop INSTANCE NAME\n"
    "       krsetup sql protocol INSTANCE np|tcp|lpc on|off [CODE]\n"
    "       krsetup sql auth INSTANCE windows|mixed\n"
    "       krsetup sql route SERVER HOST [--port N] [--driver NAME]  |  route remove SERVER\n"
    "       krsetup sql run DBSTRING STATEMENT [--user NAME --password-stdin]\n"
    "                      [--param NAME=TEXT] [--int NAME=N] [--null NAME]\n\n"
    "Instances are local SQL Server instances of the machine (the default instance is\n"
    "MSSQLSERVER); each database is a SQLite file in the instance's data folder, listed\n"
    "with its creation date in master..sysdatabases; create-db makes an empty one,\n"
    "create-database the product's database: the tables _DB_STATS, Services and\n"
    "AdminNotifications, and the _DB_STATS row with the schema version (default 1) and a\n"
    "new signature whose hash the first connect of the setup fills in. A login NAME with a\n"
    "backslash is a Windows account (or, with --group, a group such as\n"
    "BUILTIN\\Administrators); any other is an SQL Server login whose password is read from\n"
    "standard input and kept only as a salted hash. protocol off makes the instance refuse\n"
    "connects over np, tcp or lpc with CODE (default 2 for np and lpc, 10061 for tcp).\n"
    "route sends a server name to a real SQL Server over ODBC (TCP/IP only; the driver is\n"
    "FreeTDS unless named).\n"
    "run connects with DBSTRING ([np:|tcp:|lpc:]server[\\instance][,port]@database) as the\n"
    "calling account, or as --user, runs STATEMENT with its :name parameters and prints\n"
    "the rows.\n\n"
    "Fault points (krsetup fault set NAME CODE): sql.connect.np, sql.connect.tcp,\n"
    "sql.connect.lpc and sql.connect (no protocol prefix) fail a connect over that\n"
    "protocol with CODE as its native error; sql.execute fails the next statement with CODE\n"
    "(a dropped-connection code such as 10054 also closes the session); sql.client makes\n"
    "choosing the SQL Server client fail with CODE.",
    sqlCommand,
}};

}  // namespace

}  // namespace krsetup
