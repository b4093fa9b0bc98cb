/*
 * Turns system error codes into English message text. FormatMessageA checks its flags, looks the
 * code up in a fixed table, checks the language asked for, then copies the text either into the
 * caller's buffer or into a new LocalAlloc block. The language check resolves the two default
 * language values through GetUserDefaultLangID, which reads the machine's setting.
 */
#include "win32/Messages.h"

#include <cstring>
#include <string>

#include "machine/Machine.h"
#include "win32/Logon.h"
#include "win32/Lsa.h"
#include "win32/Memory.h"
#include "win32/Security.h"
#include "win32/Services.h"

namespace {

constexpr LANGID kEnglishUnitedStates = 0x0409;
// The low ten bits of a language id are the primary language and the bits above them the region:
// 0x0409 and 0x0809 both give 0x09.
constexpr LANGID kPrimaryLanguageMask = 0x03FF;
constexpr LANGID kLangEnglish = 0x09;
// This and the next value stand for a default rather than a language, so languageAvailable
// replaces them with a real id.
constexpr LANGID kUserDefaultLanguage = 0x0400;
constexpr LANGID kSystemDefaultLanguage = 0x0800;

struct SystemMessage {
  DWORD code;
  const char* text;
};

// The texts Windows gives for the codes the program meets.
constexpr SystemMessage kSystemMessages[] = {
    {ERROR_SUCCESS, "The operation completed successfully.\r\n"},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified.\r\n"},
    {ERROR_ACCESS_DENIED, "Access is denied.\r\n"},
    {ERROR_INVALID_HANDLE, "The handle is invalid.\r\n"},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command.\r\n"},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning.\r\n"},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect.\r\n"},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small.\r\n"},
    {ERROR_NO_SUCH_PRIVILEGE, "A specified privilege does not exist.\r\n"},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client.\r\n"},
    {ERROR_LOGON_FAILURE, "The user name or password is incorrect.\r\n"},
    {ERROR_ACCOUNT_DISABLED, "This user can't sign in because this account is currently disabled.\r\n"},
    {ERROR_NONE_MAPPED, "No mapping between account names and security IDs was done.\r\n"},
    {ERROR_LOGON_TYPE_NOT_GRANTED,
     "Logon failure: the user has not been granted the requested logon type at this computer.\r\n"},
    {ERROR_NO_SYSTEM_RESOURCES, "Insufficient system resources exist to complete the requested service.\r\n"},
    {RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable.\r\n"},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect.\r\n"},
    {ERROR_INVALID_ADDRESS, "Attempt to access invalid address.\r\n"},
    {ERROR_INVALID_SERVICE_CONTROL, "The requested control is not valid for this service.\r\n"},
    {ERROR_SERVICE_REQUEST_TIMEOUT,
     "The service did not respond to the start or control request in a timely fashion.\r\n"},
    {ERROR_SERVICE_ALREADY_RUNNING, "An instance of the service is already running.\r\n"},
    {ERROR_SERVICE_DISABLED,
     "The service cannot be started, either because it is disabled or because it has no enabled devices "
     "associated with it.\r\n"},
    {ERROR_SERVICE_DOES_NOT_EXIST, "The specified service does not exist as an installed service.\r\n"},
    {ERROR_SERVICE_CANNOT_ACCEPT_CTRL, "The service cannot accept control messages at this time.\r\n"},
    {ERROR_SERVICE_NOT_ACTIVE, "The service has not been started.\r\n"},
    {ERROR_DATABASE_DOES_NOT_EXIST, "The database specified does not exist.\r\n"},
    {ERROR_PROCESS_ABORTED, "The process terminated unexpectedly.\r\n"},
    {ERROR_SERVICE_EXISTS, "The specified service already exists.\r\n"},
    {ERROR_DUPLICATE_SERVICE_NAME,
     "The name is already in use as either a service name or a service display name.\r\n"},
};

const char* systemMessage(DWORD code) {
  for (const auto& message : kSystemMessages)
    if (message.code == code) return message.text;
  return nullptr;
}

// The messages exist in English alone; 0 asks for any language.
bool languageAvailable(DWORD languageId) {
  if (languageId == 0) return true;
  LANGID language = static_cast<LANGID>(languageId);
  // Both defaults resolve to the user's language. With German (0x0407) set, a request for 0x0400
  // gives primary language 7 and is refused.
  if (language == kUserDefaultLanguage || language == kSystemDefaultLanguage) language = GetUserDefaultLangID();
  return (language & kPrimaryLanguageMask) == kLangEnglish;
}

}  // namespace

extern "C" {

LANGID WINAPI GetUserDefaultLangID() {
  try {
    const auto value = kr::machine::Machine::current().fact("locale.language");
    // The setting is read as a decimal number: "1033" is 0x0409. A missing one, or text that is no
    // number, falls back to United States English.
    return value ? static_cast<LANGID>(std::stoul(*value)) : kEnglishUnitedStates;
  } catch (const std::exception&) {
    return kEnglishUnitedStates;
  }
}

DWORD WINAPI FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD languageId, LPSTR buffer, DWORD size,
                            va_list*) {
  constexpr DWORD kServed = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                            FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_MAX_WIDTH_MASK;
  // Other message sources, such as a string or a module, are turned away here, which is why the
  // source and insert arguments can go unnamed.
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & ~kServed) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Looked up before the language is checked, so an unknown code gives ERROR_MR_MID_NOT_FOUND
  // whatever the language.
  const char* text = systemMessage(messageId);
  if (!text) {
    SetLastError(ERROR_MR_MID_NOT_FOUND);
    return 0;
  }
  if (!languageAvailable(languageId)) {
    SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
    return 0;
  }
  const auto length = static_cast<DWORD>(std::strlen(text));
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // In this mode buffer is really the address of a pointer and size is a minimum: the block
    // takes the larger of size and the text with its terminator. The caller frees it with
    // LocalFree.
    auto* block = static_cast<char*>(LocalAlloc(LMEM_FIXED, (length + 1 > size ? length + 1 : size)));
    // LocalAlloc has already set the last error.
    if (!block) return 0;
    std::memcpy(block, text, length + 1);
    *reinterpret_cast<LPSTR*>(buffer) = block;
    return length;
  }
  // The terminator must fit too: "Access is denied.\r\n" has 19 characters, so a size of 19 fails
  // and 20 is enough.
  if (size <= length) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text, length + 1);
  // The count returned leaves out the terminator, unlike that of GetDateFormatW.
  return length;
}

}  // extern "C"
