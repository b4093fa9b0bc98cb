// The class library's exceptions that the file classes raise.
#pragma once

#include <string>

#include "win32/Types.h"

class KRAPI CException {
 public:
  virtual ~CException() = default;
};

class KRAPI CFileException : public CException {
 public:
  enum {
    none = 0,
    genericException = 1,
    fileNotFound = 2,
    badPath = 3,
    accessDenied = 5,
    diskFull = 14,
  };

  CFileException(int cause, LONG osError, std::u16string fileName)
      : m_cause(cause), m_lOsError(osError), m_strFileName(std::move(fileName)) {}

  // The cause that the class library gives for a Win32 error.
  static int OsErrorToException(LONG osError);

  int m_cause;
  LONG m_lOsError;
  std::u16string m_strFileName;
};
