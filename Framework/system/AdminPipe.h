// The client of the tracking service's administration pipe \\SERVER\pipe\KRVIpcAdminApi:
// one request and one reply of UTF-16 text per call.
#pragma once

#include <string>

#include "win32/Types.h"

// The exchange's buffer holds the request with its terminating zero and then the reply.
inline constexpr DWORD kAdminPipeBufferBytes = 4096;

// Sends request to the pipe of server (a computer name without leading backslashes) and
// reads the reply up to its first zero character. Returns 0 with reply set, or the Win32
// error of the failing step with reply unchanged: the open's (2 no pipe, 5 refused, 53 no
// such server …), 231 when a busy pipe did not become free within a wait,
// ERROR_INSUFFICIENT_BUFFER for a request of more than 2047 characters, ERROR_MORE_DATA
// for a reply longer than 2047 characters.
DWORD CallAdminPipe(const std::u16string& server, const std::u16string& request, std::u16string& reply);
