/*
 * Fills in the hooks of CSQLDB for the product database: errors go to a log channel, a connect
 * obtains the schema version, and the first connect fills in the signature hash and records its
 * protocol. Version and protocol reach later objects through the process-wide settings cache.
 */
#include "database/KRVDB.h"

#include "database/ConnectionSettingsCache.h"
#include "database/SignatureHash.h"

namespace Database {

CKRVDB::CKRVDB() : CSQLDB(u"", u"", u"", ConnectionProtocolUnspecified) {
  databaseVersion_ = SettingsCache().databaseVersion.load();
  LoadConnectionSettings();
}

CKRVDB::~CKRVDB() = default;

KRLogger* CKRVDB::GetLogger() {
  // Created on first use and owned by this object, so the returned pointer must not outlive it.
  if (!logger_) logger_ = std::make_unique<KRLogger>("Database");
  return logger_.get();
}

void CKRVDB::OnError(LPCWSTR errorText, LPCWSTR commandText, std::int32_t nativeError, bool) {
  GetLogger()->Error(u"%s (%d) ON COMMAND '%s'", errorText ? errorText : u"(null)", nativeError,
                     commandText ? commandText : u"(null)");
}

// The schema version is read once per process; a database without one is asked again.
bool CKRVDB::OnConnected() {
  auto& cache = SettingsCache();
  if (const std::int32_t cached = cache.databaseVersion.load()) {
    databaseVersion_ = cached;
    return false;
  }
  WithStatementAside([&] {
    // These returns leave only the lambda: after a failed step the object keeps the version it
    // had.
    if (!SetQuery(u"Select Top 1 [Version] from [_DB_STATS]") || !Execute() || !FetchNext()) return;
    std::int32_t version = databaseVersion_;
    if (!GetColumnLong(1, version)) return;
    databaseVersion_ = version;
    // Zero stays out of the cache, where it stands for a version not yet read.
    if (version != 0) cache.databaseVersion.exchange(version);
  });
  return false;
}

void CKRVDB::OnFirstConnect() {
  WithStatementAside([&] { FillSignatureHash(); });
  const ConnectionProtocol protocol = GetProtocol();
  SettingsCache().preferredProtocol.exchange(protocol);
  LogFirstProtocol(protocol);
}

// Writes the hash of the database's signature when _DB_STATS has none yet; the outcome
// of the update is not looked at.
void CKRVDB::FillSignatureHash() {
  if (!SetQuery(u"Select Top 1 [Signature], [SignatureHash] from [_DB_STATS]")) return;
  if (!Execute() || !FetchNext()) {
    CloseQuery();
    return;
  }
  std::u16string signature;
  std::u16string hash;
  GetColumnString(1, signature);
  GetColumnString(2, hash);
  // Both values are already copied into local strings, so the query can close before the same
  // object prepares the update.
  CloseQuery();
  if (!hash.empty()) return;
  hash = SignatureHash(signature);
  // Matching on the signature that was hashed ties the hash to its own text: a row whose signature
  // has changed since the read is not updated.
  if (!SetQuery(u"Update _DB_STATS set [SignatureHash] = :SignatureHash where [Signature] = :Signature")) return;
  BindString(u"SignatureHash", hash, true);
  BindString(u"Signature", signature, false);
  Execute();
  CloseQuery();
}

void CKRVDB::LogFirstProtocol(ConnectionProtocol protocol) {
  switch (protocol) {
    case ConnectionProtocolUnspecified:
      GetLogger()->DebugText("Successfully connected not specifing the protocal");
      break;
    case ConnectionProtocolNamedPipes:
      GetLogger()->DebugText("Successfully connected using Named Pipes, using for remaining connections.");
      break;
    case ConnectionProtocolTcpIp:
      GetLogger()->DebugText("Successfully connected using TCPIP, using for remaining connections.");
      break;
    case ConnectionProtocolSharedMemory:
      GetLogger()->DebugText("Successfully connected using Shared Memory, using for remaining connections.");
      break;
  }
}

}  // namespace Database
