// The database object for the installed product's own database: its connection settings
// come from the product key (once per process, then from a cache), its errors go to the
// log on the channel "Database", every connect knows the schema version, and the first
// connect of the process fills the signature hash and fixes the preferred protocol.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "KRLogger/KRLogger.h"
#include "database/SQLDB.h"

namespace Database {

class CKRVDB : public CSQLDB {
 public:
  // Loads the connection settings; does not connect.
  CKRVDB();
  ~CKRVDB() override;

  // True when every needed setting was found; reports each missing one.
  bool LoadConnectionSettings();
  KRLogger* GetLogger();

  // The primary server's version (empty without a primary server) and the highest
  // schema version; false, both unchanged, when the statement fails.
  bool GetVersionInfo(std::u16string& primaryVersion, std::int32_t& databaseVersion);
  // Active servers, not counting the one named excludedName when given; 0 on failure.
  std::int32_t CountActiveServices(LPCWSTR excludedName);
  // Sets or clears bits of the row's ConditionBits inside one UPDATE.
  bool SetServiceConditionBits(std::int32_t serviceId, std::int32_t bits, bool remove);
  // The ServiceID of the active row of that NetBIOS name, 0 when none; isPrimary, when
  // given and a row was found, tells whether it is the primary server.
  std::int32_t GetServiceId(LPCWSTR name, std::int32_t* isPrimary);

 protected:
  void OnError(LPCWSTR errorText, LPCWSTR commandText, std::int32_t nativeError, bool broken) override;
  bool OnConnected() override;
  void OnFirstConnect() override;

 private:
  bool LoadCachedSettings();
  bool UseCachedSqlLogin();
  void FillSignatureHash();
  void LogFirstProtocol(ConnectionProtocol protocol);

  std::unique_ptr<KRLogger> logger_;
};

}  // namespace Database
