#include "KRLogger/AreaLoggers.h"

// Built in this order at load, destroyed in the reverse order at unload.
KRLogger_AD g_ADSLogger("ADS");
KRLogger_Directory g_DirectoryLogger("Directory");
KRLogger_Updater g_UpdaterLogger("Update");
KRLogger g_UpdateLogger("Update");
