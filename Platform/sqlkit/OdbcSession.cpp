/*
 * Runs statements on a SQL Server through ODBC and builds the connection strings for it. openOdbc
 * turns a route, an address and a login into a string, and the session connects with it while
 * being constructed. Each execute rewrites named parameters as question marks, binds the values in
 * that order, runs the text and hands the statement to an OdbcCursor. Errors pass through failure,
 * which also marks the session as no longer alive when the code is one that ends it.
 */
#include "sqlkit/OdbcSession.h"

#include "sqlkit/Odbc.h"
// (Odbc.h first: it brings the ODBC API with the platform's Windows types.)
#include "crt/Utf.h"
#include "crt/WideString.h"
#include "sqlkit/ExecuteFault.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/OdbcCursor.h"
#include "sqlkit/OdbcDiagnostics.h"
#include "sqlkit/TsqlLexer.h"

namespace kr::sqlkit {

namespace {

// The statement text with each ":name" as "?", and the parameter of each "?".
std::u16string withPlaceholders(const std::u16string& text, const std::vector<SAParam>& params,
                                std::vector<const SAParam*>& order) {
  // "a = :id OR b = :ID" becomes "a = ? OR b = ?" with the same parameter listed twice, because
  // ODBC markers have positions and no names. Working from tokens means that only what the lexer
  // calls a parameter is replaced.
  std::u16string out;
  std::size_t copied = 0;
  for (const auto& token : tokenize(text)) {
    if (token.kind != TokenKind::Parameter) continue;
    out.append(text, copied, token.offset - copied);
    out += u'?';
    copied = token.offset + token.length;
    const SAParam* match = nullptr;
    // Names are compared without regard to case, and the last of several equal names wins. A name
    // without a parameter leaves a null entry, so that positions still line up with the markers.
    // The entries point into params, which must outlive them.
    for (const auto& param : params)
      if (kr::equalsIgnoreCaseAZ(param.Name(), token.text)) match = &param;
    order.push_back(match);
  }
  out.append(text, copied);
  return out;
}

class OdbcSession : public Session {
 public:
  OdbcSession(const std::string& connectionString, int loginTimeoutSeconds) {
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
    // The ODBC version has to be set before a connection handle can be allocated, and the login
    // time-out before connecting.
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT,
                      reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(loginTimeoutSeconds)), 0);
    // The driver manager takes a non-const buffer, hence the copy.
    std::string text = connectionString;
    const SQLRETURN rc =
        SQLDriverConnect(dbc_, SQLHWND{}, reinterpret_cast<SQLCHAR*>(text.data()),
                         static_cast<SQLSMALLINT>(text.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      // The diagnostics are read before release frees the handle they belong to. The release is
      // needed here because a constructor that throws gets no destructor call.
      SAException error = odbcError(SQL_HANDLE_DBC, dbc_, u"The ODBC driver could not connect.");
      release();
      throw error;
    }
    connected_ = true;
  }

  ~OdbcSession() override { release(); }

  std::unique_ptr<Cursor> execute(const std::u16string& text, const std::vector<SAParam>& params) override {
    // A pending fault is thrown in place of running the statement, and it ends the session under
    // the same rule as a real error.
    if (auto fault = executeFault_.take()) {
      if (endsSession(fault->ErrNativeCode())) connected_ = false;
      throw *fault;
    }
    std::vector<const SAParam*> order;
    std::u16string sql = withPlaceholders(text, params, order);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) throw failure(SQL_HANDLE_DBC, dbc_);
    // Lives to the end of this call, past SQLExecDirectW, which reads the bound values.
    ParameterBuffers buffers(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (!order[i]) continue;
      if (!SQL_SUCCEEDED(buffers.bind(stmt, static_cast<SQLUSMALLINT>(i + 1), *order[i]))) {
        SAException error = failure(SQL_HANDLE_STMT, stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        throw error;
      }
    }
    const SQLRETURN rc =
        SQLExecDirectW(stmt, reinterpret_cast<SQLWCHAR*>(sql.data()), static_cast<SQLINTEGER>(sql.size()));
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that touched no rows, so it counts as
    // success.
    if (!SQL_SUCCEEDED(rc) && rc != SQL_NO_DATA) {
      SAException error = failure(SQL_HANDLE_STMT, stmt);
      SQLFreeHandle(SQL_HANDLE_STMT, stmt);
      throw error;
    }
    // From here the cursor frees the statement; the error paths above free it themselves, after
    // reading its diagnostics.
    return std::make_unique<OdbcCursor>(stmt);
  }

  // Answers from a flag without asking the server, so a lost connection shows only after a call
  // has failed.
  bool alive() const override { return connected_; }

 private:
  SAException failure(SQLSMALLINT type, SQLHANDLE handle) {
    SAException error = odbcError(type, handle, u"The ODBC driver reported a failure.");
    if (endsSession(error.ErrNativeCode())) connected_ = false;
    return error;
  }

  void release() {
    if (connected_) SQLDisconnect(dbc_);
    connected_ = false;
    // The connection handle is freed before the environment it was allocated from, as ODBC
    // demands.
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = env_ = nullptr;
  }

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
  ExecuteFault executeFault_;
};

}  // namespace

// The name PWD with the value "a}b" gives "PWD={a}}b};".
std::string odbcAttribute(const std::string& name, const std::string& value) {
  std::string out = name + "={";
  for (const char c : value) {
    out += c;
    if (c == '}') out += '}';
  }
  return out + "};";
}

std::string sqlServerConnectionString(const OdbcRoute& route, const ServerAddress& address,
                                      const LoginCredentials& login) {
  if (address.protocol == Protocol::NamedPipes || address.protocol == Protocol::SharedMemory)
    throw connectError(kProtocolNotAvailable, std::string(protocolName(address.protocol)) + " Provider",
                       "The protocol is not available on this client");
  std::string text = odbcAttribute("DRIVER", route.driver.empty() ? "FreeTDS" : route.driver);
  // A port wins over an instance name, and with neither the route's own port is used. Only an
  // instance without a port is sent as "host\instance", which leaves finding its port to the
  // driver.
  if (address.port || address.instance.empty()) {
    text +=
        odbcAttribute("SERVER", route.host) + odbcAttribute("PORT", std::to_string(address.port.value_or(route.port)));
  } else {
    text += odbcAttribute("SERVER", route.host + "\\" + address.instance);
  }
  // Without a DATABASE attribute the server chooses the login's default database.
  if (!address.database.empty()) text += odbcAttribute("DATABASE", address.database);
  if (login.integrated())
    text += odbcAttribute("Trusted_Connection", "Yes");
  else
    text += odbcAttribute("UID", toUtf8(login.user)) + odbcAttribute("PWD", toUtf8(login.password));
  return text + odbcAttribute("TDS_Version", "7.4") + odbcAttribute("ClientCharset", "UTF-8");
}

std::unique_ptr<Session> openOdbc(const OdbcRoute& route, const ServerAddress& address, const LoginCredentials& login) {
  return openOdbcConnectionString(sqlServerConnectionString(route, address, login));
}

std::unique_ptr<Session> openOdbcConnectionString(const std::string& connectionString, int loginTimeoutSeconds) {
  return std::make_unique<OdbcSession>(connectionString, loginTimeoutSeconds);
}

}  // namespace kr::sqlkit
