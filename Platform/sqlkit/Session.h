// What a transport provides to the kit: a session with one database that runs statements,
// and the cursor of one execution.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sqlkit/SQLAPI.h"

namespace kr::sqlkit {

class KRAPI Cursor {
 public:
  virtual ~Cursor() = default;
  virtual bool hasResultSet() const = 0;
  virtual const std::vector<std::u16string>& columnNames() const = 0;
  // Reads the next row into fields (one per column); false after the last row.
  virtual bool next(std::vector<SAField>& fields) = 0;
  virtual long rowsAffected() const = 0;
};

class KRAPI Session {
 public:
  virtual ~Session() = default;
  // Runs a statement whose ":name" parameters are params; throws SAException.
  virtual std::unique_ptr<Cursor> execute(const std::u16string& text, const std::vector<SAParam>& params) = 0;
  // False once the session has been found dropped.
  virtual bool alive() const = 0;
};

struct LoginCredentials {
  std::u16string user;
  std::u16string password;
  bool integrated() const { return user.empty(); }
};

// Opens a session for a connection string, on the transport the machine routes its server
// to; throws SAException with the client's native code when it cannot.
std::unique_ptr<Session> openSession(const std::u16string& dbString, const LoginCredentials& login);

}  // namespace kr::sqlkit
