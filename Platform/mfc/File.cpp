/*
 * Maps the class library's file calls onto POSIX descriptors on the host. Each path is first
 * translated from a machine path to a host path, and errno values become Win32 codes, which
 * raise() wraps in a CFileException. Opening, writing and closing first ask for an injected fault,
 * so a failure can be simulated at those points. Creations and removals are journalled once they
 * have succeeded.
 */
#include "mfc/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "crt/Utf.h"
#include "machine/Drives.h"
#include "machine/Faults.h"
#include "machine/Journal.h"
#include "machine/Machine.h"
#include "win32/Errors.h"
#include "win32/File.h"

namespace {

// ENOENT maps to a missing path here; callers that know the file itself is missing choose
// ERROR_FILE_NOT_FOUND before they get this far.
LONG errorOfErrno(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return static_cast<LONG>(ERROR_PATH_NOT_FOUND);
    case EACCES:
    case EPERM:
    case EISDIR:
      return static_cast<LONG>(ERROR_ACCESS_DENIED);
    case EROFS:
      return static_cast<LONG>(ERROR_WRITE_PROTECT);
    case ENOSPC:
      return static_cast<LONG>(ERROR_DISK_FULL);
    case ENAMETOOLONG:
      return static_cast<LONG>(ERROR_FILENAME_EXCED_RANGE);
    default:
      return static_cast<LONG>(ERROR_GEN_FAILURE);
  }
}

[[noreturn]] void raise(LONG osError, const std::u16string& fileName) {
  throw CFileException(CFileException::OsErrorToException(osError), osError, fileName);
}

void raiseOnFault(const char* point, const std::u16string& fileName) {
  if (auto code = kr::machine::takeFault(point)) raise(static_cast<LONG>(*code), fileName);
}

std::string hostPathOf(const std::u16string& fileName) {
  const std::string host = kr::machine::hostFilePath(fileName);
  // An empty translation means the name has no place on the host, reported as a bad path.
  if (host.empty()) raise(static_cast<LONG>(ERROR_PATH_NOT_FOUND), fileName);
  return host;
}

}  // namespace

int CFileException::OsErrorToException(LONG osError) {
  switch (static_cast<DWORD>(osError)) {
    case ERROR_SUCCESS:
      return none;
    case ERROR_FILE_NOT_FOUND:
      return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE:
      return badPath;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return accessDenied;
    case ERROR_DISK_FULL:
      return diskFull;
    default:
      return genericException;
  }
}

CFile::CFile(LPCWSTR fileName, UINT openFlags) : fileName_(fileName ? fileName : u"") {
  raiseOnFault("CFile::Open", fileName_);
  const std::string host = hostPathOf(fileName_);
  // modeRead is 0 and can't be tested, so it is what remains when neither write bit is set. For
  // example, modeCreate | modeWrite (0x1001) gives O_WRONLY | O_CREAT | O_TRUNC.
  int flags = (openFlags & modeReadWrite) ? O_RDWR : (openFlags & modeWrite) ? O_WRONLY : O_RDONLY;
  if (openFlags & modeCreate) flags |= O_CREAT | ((openFlags & modeNoTruncate) ? 0 : O_TRUNC);
  // A read-only machine refuses every write to its drives, whatever the host would allow (root).
  if ((flags & (O_WRONLY | O_RDWR)) && kr::machine::Machine::current().readOnly() && kr::machine::onMachine(host))
    raise(static_cast<LONG>(ERROR_ACCESS_DENIED), fileName_);
  descriptor_ = ::open(host.c_str(), flags | O_CLOEXEC, 0666);
  // Without modeCreate, ENOENT is reported as a missing file. With it, the file would have been
  // made, so ENOENT points to a missing folder and becomes ERROR_PATH_NOT_FOUND.
  if (descriptor_ < 0)
    raise(errno == ENOENT && !(openFlags & modeCreate) ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : errorOfErrno(errno),
          fileName_);
  if (openFlags & modeCreate) {
    // What the product writes may hold a password (the silent installation's batch file):
    // the machine keeps such a file for its owner only, also when it replaces an older one.
    ::fchmod(descriptor_, S_IRUSR | S_IWUSR);
    kr::machine::journal("file", "created " + kr::toUtf8(fileName_));
  }
}

CFile::~CFile() {
  // The result of close is ignored, since a destructor must not throw; call Close() to learn of a
  // failure.
  if (descriptor_ >= 0) ::close(descriptor_);
}

void CFile::Write(const void* buffer, UINT count) {
  if (descriptor_ < 0) raise(static_cast<LONG>(ERROR_INVALID_HANDLE), fileName_);
  raiseOnFault("CFile::Write", fileName_);
  const auto* bytes = static_cast<const char*>(buffer);
  // The host may take fewer bytes than asked. If 10 are given and 4 are taken, the next round
  // starts at offset 4 with 6 left. An interrupted call is repeated, and a result of 0 is raised
  // as a full disk so that the loop can't spin.
  while (count > 0) {
    const ssize_t written = ::write(descriptor_, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) raise(written < 0 ? errorOfErrno(errno) : static_cast<LONG>(ERROR_DISK_FULL), fileName_);
    bytes += written;
    count -= static_cast<UINT>(written);
  }
}

void CFile::Close() {
  if (descriptor_ < 0) return;
  const int descriptor = descriptor_;
  // Cleared before anything can raise, so that neither the destructor nor a second Close() closes
  // the same descriptor number again, which may by then belong to another file.
  descriptor_ = -1;
  if (auto code = kr::machine::takeFault("CFile::Close")) {
    ::close(descriptor);
    raise(static_cast<LONG>(*code), fileName_);
  }
  if (::close(descriptor) != 0) raise(errorOfErrno(errno), fileName_);
}

void CFile::Remove(LPCWSTR fileName) {
  const std::u16string name = fileName ? fileName : u"";
  const std::string host = hostPathOf(name);
  if (::unlink(host.c_str()) != 0)
    raise(errno == ENOENT ? static_cast<LONG>(ERROR_FILE_NOT_FOUND) : errorOfErrno(errno), name);
  kr::machine::journal("file", "removed " + kr::toUtf8(name));
}
