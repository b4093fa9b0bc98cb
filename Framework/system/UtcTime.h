// Times as the class library's CTime.
#pragma once

#include <string>

#include "atl/Time.h"

// The current time shifted so that its local reading shows the UTC date and time.
CTime GetUtcNow();

// The user's short date of a time followed by one blank; "(null)" for the time 0.
std::u16string FormatDateForDisplay(CTime time);
