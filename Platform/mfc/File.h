// The class library's file on the emulated machine's drives. Opening, writing, closing
// and removing raise CFileException with the Win32 error on failure.
#pragma once

#include <string>

#include "mfc/Exception.h"
#include "win32/Types.h"

class KRAPI CFile {
 public:
  enum OpenFlags : UINT {
    modeRead = 0x0000,
    modeWrite = 0x0001,
    modeReadWrite = 0x0002,
    modeCreate = 0x1000,
    modeNoTruncate = 0x2000,
  };

  CFile() = default;
  // modeCreate makes the file, truncating one that exists (unless modeNoTruncate).
  CFile(LPCWSTR fileName, UINT openFlags);
  // Closes a file still open, without raising.
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  virtual void Write(const void* buffer, UINT count);
  virtual void Close();
  static void Remove(LPCWSTR fileName);

 private:
  int descriptor_ = -1;
  std::u16string fileName_;
};
