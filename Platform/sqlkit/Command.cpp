/*
 * Runs one SQL text on a connection: setting the text derives the parameters, Execute opens a
 * cursor and builds the fields, and FetchNext fills those fields row by row. The cursor depends on
 * the connection's session, so it is dropped before the command changes connection, text or
 * execution.
 */
#include "crt/WideString.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/SQLAPI.h"
#include "sqlkit/Session.h"
#include "sqlkit/TsqlLexer.h"

SACommand::SACommand() = default;

SACommand::~SACommand() { setConnection(nullptr); }

// The cursor is closed while the old connection is still attached. The destructor passes null to
// leave the connection's list.
void SACommand::setConnection(SAConnection* connection) {
  if (connection == connection_) return;
  Close();
  if (connection_) connection_->detach(this);
  connection_ = connection;
  if (connection_) connection_->attach(this);
}

// Only the cursor goes; the fields keep the values last fetched.
void SACommand::connectionClosing() { cursor_.reset(); }

// The parameters are rebuilt from the text, so values must be set after this call and earlier
// references from Param no longer hold.
void SACommand::setCommandText(const SAString& text, SACommandType_t) {
  Close();
  text_ = text;
  parseParameters();
}

void SACommand::parseParameters() {
  params_.clear();
  for (const auto& name : kr::sqlkit::parameterNames(text_)) params_.emplace_back(name);
}

SAParam& SACommand::Param(const SAString& name) {
  for (auto& param : params_)
    if (kr::equalsIgnoreCaseAZ(param.Name(), name)) return param;
  throw kr::sqlkit::kitError(u"Parameter '" + name + u"' does not exist in the command text.");
}

void SACommand::Execute() {
  Close();
  if (!connection_) throw kr::sqlkit::kitError(u"The command has no connection.");
  if (text_.empty()) throw kr::sqlkit::kitError(u"The command has no text.");
  cursor_ = kr::sqlkit::asKitError([&] { return connection_->session().execute(text_, params_); });
  rowsAffected_ = cursor_->rowsAffected();
  fields_.clear();
  if (cursor_->hasResultSet())
    for (const auto& name : cursor_->columnNames()) fields_.emplace_back(name);
}

bool SACommand::isResultSet() const { return cursor_ && cursor_->hasResultSet(); }

bool SACommand::FetchNext() {
  if (!isResultSet()) return false;
  return kr::sqlkit::asKitError([&] { return cursor_->next(fields_); });
}

// Numbers start at 1, so Field(1) is fields_[0].
SAField& SACommand::Field(int number) {
  if (number < 1 || number > FieldCount()) throw kr::sqlkit::kitError(u"Field number is out of range.");
  return fields_[number - 1];
}

// With duplicate column names the first one is found.
SAField& SACommand::Field(const SAString& name) {
  for (auto& field : fields_)
    if (kr::equalsIgnoreCaseAZ(field.Name(), name)) return field;
  throw kr::sqlkit::kitError(u"Field '" + name + u"' does not exist in the result set.");
}

void SACommand::Close() {
  cursor_.reset();
  fields_.clear();
}
