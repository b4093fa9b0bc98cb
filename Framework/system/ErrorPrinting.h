// Failures of system calls, written to the standard error stream: "OPERATION error!"
// and then the system's message text for the error, when it has one in the user's language.
#pragma once

#include "win32/Lsa.h"
#include "win32/Types.h"

void PrintLsaStatusError(const char* operation, NTSTATUS status);
void PrintWin32Error(const char* operation, DWORD code);
