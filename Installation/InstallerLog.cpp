/*
 * Sends the text as field 1 of an informational message; the fixed template in field 0 keeps its
 * brackets literal.
 */
#include "InstallerLog.h"

void LogToInstaller(MSIHANDLE install, const std::u16string& text) {
  const MSIHANDLE record = MsiCreateRecord(1);
  if (!record) return;
  MsiRecordSetStringW(record, 0, u"[1]");
  MsiRecordSetStringW(record, 1, text.c_str());
  MsiProcessMessage(install, INSTALLMESSAGE_INFO, record);
  MsiCloseHandle(record);
}
