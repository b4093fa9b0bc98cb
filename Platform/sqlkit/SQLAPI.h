// The SQL Server client kit: connections, statements with named parameters, result
// fields, date-times and the kit's exception. A connection reaches an embedded instance of
// the emulated machine or, for a server the machine routes that way, a real SQL Server
// through ODBC.
#pragma once

#include <cstdint>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "win32/Types.h"

using SAString = std::u16string;

namespace kr::sqlkit {
class Session;
class Cursor;
class FieldWriter;
}  // namespace kr::sqlkit

enum SAClient_t { SA_Client_NotSpecified = 0, SA_SQLServer_Client = 3 };

// How setCommandText takes its text: the kit decides, finding the :name parameters.
enum SACommandType_t { SA_CmdUnknown = 0 };

enum SADataType_t { SA_dtUnknown, SA_dtBool, SA_dtLong, SA_dtDouble, SA_dtDateTime, SA_dtString };

class SAConnection;
using saConnectionHandler_t = void (*)(SAConnection& connection, int stage);

// A calendar date and time: the fields of a struct tm, a fraction of a second (ns) and a
// time-zone text. Converts to an OLE automation date (days since 1899-12-30, 0 = empty).
class KRAPI SADateTime {
 public:
  SADateTime();
  explicit SADateTime(const struct tm& time);
  SADateTime(int year, int month, int day, int hour, int minute, int second);
  // From an OLE automation date.
  explicit SADateTime(double oleDate);

  operator double() const;
  operator struct tm() const;

  int GetYear() const;
  int GetMonth() const;  // 1-12
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  unsigned int Fraction() const { return fraction_; }
  unsigned int& Fraction() { return fraction_; }
  const SAString& Timezone() const { return timezone_; }
  SAString& Timezone() { return timezone_; }

 private:
  struct tm tm_ {};
  unsigned int fraction_ = 0;
  SAString timezone_;
};

// An error of the kit: its message, the messages it wraps (outermost first) and the
// native error code (the server's error number or the failing HRESULT).
class KRAPI SAException : public std::exception {
 public:
  SAException(int nativeCode, SAString message, std::vector<SAString> nestedMessages = {});
  // ErrText in UTF-8.
  const char* what() const noexcept override { return what_.c_str(); }

  int ErrNativeCode() const { return nativeCode_; }
  // The message alone.
  const SAString& ErrMessage() const { return message_; }
  // The message, then each nested message on a new line.
  SAString ErrText() const;

 private:
  int nativeCode_;
  SAString message_;
  std::vector<SAString> nested_;
  std::string what_;
};

// A value read from a result field or a parameter.
class KRAPI SAValueRead {
 public:
  bool isNull() const { return null_; }
  SADataType_t DataType() const { return type_; }
  // Texts of numbers and dates in the kit's forms ("2019-05-06 13:14:15"); NULL gives "".
  SAString asString() const;
  // Text is parsed; NULL gives 0.
  std::int32_t asLong() const;
  bool asBool() const;
  double asDouble() const;
  // NULL gives an empty date.
  SADateTime asDateTime() const;

 protected:
  SADataType_t type_ = SA_dtUnknown;
  bool null_ = true;
  std::int32_t long_ = 0;
  bool bool_ = false;
  double double_ = 0;
  SADateTime dateTime_;
  SAString string_;
};

// A named parameter of a statement (name without the colon).
class KRAPI SAParam : public SAValueRead {
 public:
  explicit SAParam(SAString name) : name_(std::move(name)) {}
  const SAString& Name() const { return name_; }

  // Each setter types the parameter, clears its NULL mark and returns its value.
  std::int32_t& setAsLong();
  bool& setAsBool();
  double& setAsDouble();
  SADateTime& setAsDateTime();
  SAString& setAsString();
  void setAsNull();

 private:
  SAString name_;
};

// A column of the current row of a result set.
class KRAPI SAField : public SAValueRead {
 public:
  explicit SAField(SAString name) : name_(std::move(name)) {}
  const SAString& Name() const { return name_; }

 private:
  friend class kr::sqlkit::FieldWriter;
  SAString name_;
};

class SACommand;

// One session with a database of an SQL Server.
class KRAPI SAConnection {
 public:
  SAConnection();
  // Closes every statement still attached and ends the session.
  virtual ~SAConnection();
  SAConnection(const SAConnection&) = delete;
  SAConnection& operator=(const SAConnection&) = delete;

  // The named option's value, appended empty when absent; assign through it.
  std::string& setOption(const std::string& name);
  std::string Option(const std::string& name) const;

  // Binds the connection to a client; throws when the kit has no such client.
  void setClient(SAClient_t client);
  SAClient_t Client() const { return client_; }

  // Opens the session. dbString is "[np:|tcp:|lpc:]server[\instance][,port]@database"
  // (named pipes: "np:\\server\pipe\[MSSQL$instance\]sql\query@database"). Empty user and
  // password log in with the identity of the calling thread. Throws SAException.
  void Connect(const SAString& dbString, const SAString& userId, const SAString& password,
               SAClient_t client = SA_Client_NotSpecified, saConnectionHandler_t handler = nullptr);
  bool isConnected() const;
  // Closes the attached statements' result sets and ends the session.
  void Disconnect();

 private:
  friend class SACommand;
  void attach(SACommand* command);
  void detach(SACommand* command);
  kr::sqlkit::Session& session();

  SAClient_t client_ = SA_Client_NotSpecified;
  std::vector<std::pair<std::string, std::string>> options_;
  std::unique_ptr<kr::sqlkit::Session> session_;
  std::vector<SACommand*> commands_;
};

// A statement: its text with ":name" parameters (matched without regard to case), run on
// a connection, and its result set.
class KRAPI SACommand {
 public:
  SACommand();
  ~SACommand();
  SACommand(const SACommand&) = delete;
  SACommand& operator=(const SACommand&) = delete;

  void setConnection(SAConnection* connection);
  SAConnection* Connection() const { return connection_; }

  // Sets the text, closing any result set and discarding the parameters bound before.
  void setCommandText(const SAString& text, SACommandType_t type = SA_CmdUnknown);
  const SAString& CommandText() const { return text_; }

  // The parameters the text names, in order of first appearance.
  int ParamCount() const { return static_cast<int>(params_.size()); }
  SAParam& Param(const SAString& name);

  // Prepares, binds and runs; throws SAException on any error.
  void Execute();
  // True while an executed statement has a result set (also one without rows).
  bool isResultSet() const;
  // Fetches the next row into the fields; false at the end of the rows.
  bool FetchNext();
  // Rows changed by the last statement that changed rows.
  long RowsAffected() const { return rowsAffected_; }

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  SAField& Field(int number);  // 1-based
  SAField& Field(const SAString& name);

  // Closes the result set; the text and the parameters stay.
  void Close();

 private:
  friend class SAConnection;
  void connectionClosing();
  void parseParameters();

  SAConnection* connection_ = nullptr;
  SAString text_;
  std::vector<SAParam> params_;
  std::vector<SAField> fields_;
  std::unique_ptr<kr::sqlkit::Cursor> cursor_;
  long rowsAffected_ = 0;
};
