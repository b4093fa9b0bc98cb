/*
 * Owns the database session and keeps a list of the commands that use it. Commands enter and leave
 * the list themselves through attach and detach, and the connection does not own them. Before the
 * session goes, each command is told to drop its cursor.
 */
#include <algorithm>

#include "machine/Faults.h"
#include "sqlkit/KitErrors.h"
#include "sqlkit/SQLAPI.h"
#include "sqlkit/Session.h"

SAConnection::SAConnection() = default;

// The pointers are cleared directly, because setConnection would call detach and change the list
// during the loop. A command that outlives the connection then has nothing to detach from.
SAConnection::~SAConnection() {
  Disconnect();
  for (SACommand* command : commands_) command->connection_ = nullptr;
}

std::string& SAConnection::setOption(const std::string& name) {
  for (auto& option : options_)
    if (option.first == name) return option.second;
  return options_.emplace_back(name, std::string()).second;
}

std::string SAConnection::Option(const std::string& name) const {
  for (const auto& option : options_)
    if (option.first == name) return option.second;
  return {};
}

void SAConnection::setClient(SAClient_t client) {
  if (client != SA_SQLServer_Client) throw kr::sqlkit::kitError(u"The kit has no client with this number.");
  if (const auto code = kr::machine::takeFault("sql.client"))
    throw SAException(static_cast<int>(*code), u"The SQL Server client library could not be loaded.");
  client_ = client;
}

void SAConnection::Connect(const SAString& dbString, const SAString& userId, const SAString& password,
                           SAClient_t client, saConnectionHandler_t) {
  // Without a client in the call, the one set earlier is used.
  if (client != SA_Client_NotSpecified) setClient(client);
  if (client_ == SA_Client_NotSpecified) throw kr::sqlkit::kitError(u"No client is set for the connection.");
  if (isConnected()) throw kr::sqlkit::kitError(u"The connection is already open.");
  // A session that is no longer alive may still be held here; it and its cursors are cleared
  // before a new one is opened.
  Disconnect();
  session_ = kr::sqlkit::asKitError([&] { return kr::sqlkit::openSession(dbString, {userId, password}); });
}

bool SAConnection::isConnected() const { return session_ && session_->alive(); }

void SAConnection::Disconnect() {
  // Cursors go first, since they still refer to the session.
  for (SACommand* command : commands_) command->connectionClosing();
  session_.reset();
}

void SAConnection::attach(SACommand* command) { commands_.push_back(command); }

void SAConnection::detach(SACommand* command) { std::erase(commands_, command); }

kr::sqlkit::Session& SAConnection::session() {
  if (!isConnected()) throw SAException(0, u"The connection is not open.");
  return *session_;
}
