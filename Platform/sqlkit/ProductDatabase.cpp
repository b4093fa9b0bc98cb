/*
 * Creates a database on an instance and fills it with the product's tables and one row that holds
 * the schema version and a new signature. The database is created first through the instance
 * functions; its file is then opened directly, and the tables and the row go in under a single
 * transaction.
 */
#include "sqlkit/ProductDatabase.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

#include "crt/Utf.h"
#include "machine/SqliteDb.h"
#include "sqlkit/Instances.h"
#include "sqlkit/TsqlTranslator.h"

namespace kr::sqlkit {

namespace {

// The tables in SQL Server's terms; the translation gives them the storage rules of their types.
constexpr const char16_t* kProductTables =
    u"CREATE TABLE _DB_STATS ([Version] int NOT NULL, Signature nvarchar(64), SignatureHash nvarchar(8)) "
    u"CREATE TABLE Services (ServiceID int IDENTITY(1,1) NOT NULL PRIMARY KEY, [Type] int NOT NULL DEFAULT 0, "
    u"[Version] nvarchar(32), NetBIOSName nvarchar(16) NOT NULL, Active bit NOT NULL DEFAULT 1, "
    u"ConditionBits int NOT NULL DEFAULT 0) "
    u"CREATE TABLE AdminNotifications (NotificationID int IDENTITY(1,1) NOT NULL PRIMARY KEY, [Type] int NOT NULL, "
    u"PrinterID int, ServiceID int, [Error] int NOT NULL DEFAULT 0, ErrorInfo int NOT NULL DEFAULT 0, "
    u"LastUpdateUTC datetime)";

// A new signature in the form of a GUID text.
std::string newSignature() {
  // 16 random bytes give 32 hex digits, and with four hyphens and two braces the text has 38
  // characters, plus the terminator for 39.
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for the database signature");
  char text[39];
  std::snprintf(text, sizeof text, "{%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X}", bytes[0],
                bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
  return text;
}

}  // namespace

void createProductDatabase(const std::string& instance, const std::string& database, int schemaVersion) {
  createDatabase(instance, database);
  // Looked up again because the path of the file is needed to open it.
  const auto info = findDatabase(instance, database);
  if (!info) throw std::runtime_error("database " + database + " was not created on instance " + instance);
  machine::SqliteDb db(info->file, machine::SqliteDb::Mode::OpenExisting);
  machine::Transaction tx(db);
  // The tables are written in T-SQL, so each translated step is run in turn, before the insert
  // that needs _DB_STATS.
  for (const auto& step : translateBatch(kProductTables, u"master").steps) db.exec(toUtf8(step.sql.sql));
  db.prepare("INSERT INTO _DB_STATS(Version, Signature, SignatureHash) VALUES(?1, ?2, '')")
      .bind(1, std::int64_t{schemaVersion})
      .bind(2, newSignature())
      .run();
  tx.commit();
}

}  // namespace kr::sqlkit
