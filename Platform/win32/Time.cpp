// The kernel's clock calls, on the machine's clock.
#include "win32/Time.h"

#include "machine/Clock.h"
#include "win32/CalendarFields.h"

extern "C" {

void WINAPI Sleep(DWORD milliseconds) { kr::machine::sleepMilliseconds(milliseconds); }

DWORD WINAPI GetTickCount() { return static_cast<DWORD>(kr::machine::uptimeMilliseconds()); }

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
  const auto now = kr::machine::nowMilliseconds();
  *time = kr::win32::systemTimeOf(now / 1000, static_cast<WORD>(now % 1000));
}

}  // extern "C"
