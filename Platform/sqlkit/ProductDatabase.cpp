#include "sqlkit/ProductDatabase.h"

#include <openssl/rand.h>

#include <cstdio>
#include <stdexcept>

#include "machine/SqliteDb.h"
#include "sqlkit/Instances.h"

namespace kr::sqlkit {

namespace {

constexpr const char* kProductTables =
    "CREATE TABLE _DB_STATS(Version INTEGER NOT NULL, Signature NVARCHAR(64) COLLATE NOCASE,"
    " SignatureHash NVARCHAR(8) COLLATE NOCASE);"
    "CREATE TABLE Services(ServiceID INTEGER PRIMARY KEY AUTOINCREMENT, Type INTEGER NOT NULL DEFAULT 0,"
    " Version NVARCHAR(32) COLLATE NOCASE, NetBIOSName NVARCHAR(16) COLLATE NOCASE NOT NULL,"
    " Active INTEGER NOT NULL DEFAULT 1, ConditionBits INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE AdminNotifications(NotificationID INTEGER PRIMARY KEY AUTOINCREMENT, Type INTEGER NOT NULL,"
    " PrinterID INTEGER, ServiceID INTEGER, Error INTEGER NOT NULL DEFAULT 0, ErrorInfo INTEGER NOT NULL DEFAULT 0,"
    " LastUpdateUTC DATETIME);";

// A new signature in the form of a GUID text.
std::string newSignature() {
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
  const auto info = findDatabase(instance, database);
  if (!info) throw std::runtime_error("database " + database + " was not created on instance " + instance);
  machine::SqliteDb db(info->file, machine::SqliteDb::Mode::OpenExisting);
  machine::Transaction tx(db);
  db.exec(kProductTables);
  db.prepare("INSERT INTO _DB_STATS(Version, Signature, SignatureHash) VALUES(?1, ?2, '')")
      .bind(1, std::int64_t{schemaVersion})
      .bind(2, newSignature())
      .run();
  tx.commit();
}

}  // namespace kr::sqlkit
