/*
 * Takes a statement from its text through execution to its rows. SetQuery and Execute first pass
 * CheckQueryClosed, so an open result set is either dropped or makes the call fail, as AutoClose
 * decides.
 */
#include "crt/WideFormat.h"
#include "database/PooledConnection.h"
#include "database/SQLDB.h"

namespace Database {

bool CSQLDB::CheckQueryClosed() {
  SACommand* const command = GetCommand();
  if (!command->isResultSet()) return true;
  if (autoClose_) {
    // This deletes the statement with its text and parameters, so a second Execute after a result
    // set finds empty text and returns false until SetQuery is called again.
    CloseQuery();
    return true;
  }
  ReportFailure(
      kr::formatWide(u"New query could not be executed while existing query  is still open - Call "
                     u"CloseQuery() or Enabled AutoClose - Open Query: %s ",
                     command->CommandText().c_str()));
  return false;
}

bool CSQLDB::SetQuery(LPCWSTR text) {
  if (!CheckQueryClosed()) return false;
  if (!text || !*text) return false;
  return Guarded(false, [&] {
    GetCommand()->setCommandText(text, SA_CmdUnknown);
    return true;
  });
}

void CSQLDB::CloseQuery() {
  delete command_;
  command_ = nullptr;
}

bool CSQLDB::Execute() {
  if (!CheckQueryClosed()) return false;
  SACommand* const command = GetCommand();
  if (command->CommandText().empty()) return false;
  return Guarded(false, [&] {
    // The result is not tested: without an open session the kit's Execute throws, and Guarded
    // records that.
    Connect();
    // The statement may have been made while no connection could be set up.
    if (connection_ && command->Connection() != connection_) command->setConnection(connection_);
    command->Execute();
    return true;
  });
}

bool CSQLDB::FetchNext() {
  return Guarded(false, [&] {
    SACommand* const command = GetCommand();
    return command->isResultSet() && command->FetchNext();
  });
}

}  // namespace Database
