/*
 * Creates folders on the emulated machine's drives by mapping a Windows path to a host path and
 * calling mkdir there. Host errors are turned into Win32 codes, and a created folder is noted in
 * the journal. Failures, standard exceptions included, come back as FALSE with the last error set.
 */
#include "win32/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <string>

#include "crt/Utf.h"
#include "machine/Drives.h"
#include "machine/Faults.h"
#include "machine/Journal.h"
#include "machine/Machine.h"

namespace {

DWORD errorOfErrno(int error) {
  switch (error) {
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case EACCES:
    case EPERM:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    // Takes in ENOENT, which mkdir gives for a missing parent.
    default:
      return ERROR_PATH_NOT_FOUND;
  }
}

using kr::win32::fail;

}  // namespace

extern "C" {

BOOL WINAPI CreateDirectoryW(LPCWSTR path, LPSECURITY_ATTRIBUTES) {
  if (!path) return fail(ERROR_PATH_NOT_FOUND);
  try {
    if (auto code = kr::machine::takeFault("CreateDirectoryW")) return fail(static_cast<DWORD>(*code));
    const std::u16string windowsPath(path);
    // Trailing slashes are cut from the host path, because access would not find a plain file
    // named with one; a lone "/" stays.
    std::string host = kr::machine::hostFilePath(windowsPath);
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (host.empty()) return fail(ERROR_PATH_NOT_FOUND);
    // A read-only machine refuses every change of its drives, also to a process that the
    // host's own permissions would let through (root).
    if (kr::machine::Machine::current().readOnly() && kr::machine::onMachine(host))
      return fail(::access(host.c_str(), F_OK) == 0 ? ERROR_ALREADY_EXISTS : ERROR_ACCESS_DENIED);
    if (::mkdir(host.c_str(), 0777) != 0) return fail(errorOfErrno(errno));
    kr::machine::journal("folder", "created " + kr::toUtf8(windowsPath));
    SetLastError(ERROR_SUCCESS);
    return TRUE;
  } catch (const std::exception&) {
    return fail(ERROR_GEN_FAILURE);
  }
}

}  // extern "C"
