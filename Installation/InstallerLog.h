// Lines that actions write into the installer's log, where the person who runs a silent
// installation finds why it stopped.
#pragma once

#include <string>

#include "msi/Msi.h"

// Logs text as it stands (no part of it is read as a field reference).
void LogToInstaller(MSIHANDLE install, const std::u16string& text);
