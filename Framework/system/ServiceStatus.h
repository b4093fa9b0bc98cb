// The state of the tracking service on one server, as the probe finds it: from the
// service's own answer over its administration pipe, or from the server's Service
// Control Manager when the server has no such pipe.
#pragma once

#include <cstdint>
#include <string>

#include "system/ServiceAccount.h"
#include "system/VersionNumber.h"

enum TrackingServiceState : std::int32_t {
  TrackingServiceUndetermined = 0,
  TrackingServiceRunning = 1,
  TrackingServiceStopped = 2,
  TrackingServiceNotInstalled = 3,
  TrackingServiceServerUnreachable = 4,
  TrackingServiceAccessDenied = 5,
  TrackingServiceOtherError = 9,
};

class CServiceStatus {
 public:
  CServiceStatus() = default;
  ~CServiceStatus() = default;

  // The server to ask: a computer name without leading backslashes.
  std::u16string server;
  // Not used by this library.
  std::int32_t reservedWords[8] = {0, 0, 0, 0, 0, 0, 1, 0};
  std::u16string reservedTexts[2];

  TrackingServiceState state = TrackingServiceUndetermined;
  CVersionNumber version;
  std::int32_t hasConnectivity = 0;
  std::u16string databaseServer;
  std::u16string databaseCatalog;
  CServiceAccount logonAccount;
  // Not used by this library.
  std::u16string reservedText;
  // True when the last query read the values above from the service's own answer, so
  // that databaseServer and databaseCatalog are what the service uses.
  bool valuesFromService = false;
};

// Fills the values that a status reply of the service's administration pipe reports;
// false, with nothing changed, when the reply does not parse.
bool ReadStatusReply(const std::u16string& reply, CServiceStatus& status);

// Asks the tracking service of status.server for its state and values; always true,
// what was found is in the record.
bool QueryTrackingServiceState(CServiceStatus& status);
