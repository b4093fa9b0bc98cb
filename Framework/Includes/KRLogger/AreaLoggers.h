// The logger family's own classes and the process-wide logger objects, one per area,
// built when the library loads (they store their channel names only).
#pragma once

#include "KRLogger/KRLogger.h"

class KRLogger_AD : public KRLogger {
 public:
  using KRLogger::KRLogger;
};

class KRLogger_Updater : public KRLogger {
 public:
  using KRLogger::KRLogger;
};

class KRLogger_Directory : public KRLogger {
 public:
  using KRLogger::KRLogger;
};

extern KRLogger_AD g_ADSLogger;               // "ADS"
extern KRLogger_Directory g_DirectoryLogger;  // "Directory": the tracking-service probe
extern KRLogger_Updater g_UpdaterLogger;      // "Update"
extern KRLogger g_UpdateLogger;               // "Update", the same POCO logger as g_UpdaterLogger
