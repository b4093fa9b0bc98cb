// A library with the framework inside, as the custom-action library has it, that logs
// one entry: the logging tests load it, call it and unload it.
#include "KRLogger/KRLogger.h"

extern "C" __attribute__((visibility("default"))) void LogThroughTheProbe() {
  KRLogger("Database").Debug("from the probe library");
}
