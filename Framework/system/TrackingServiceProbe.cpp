// The tracking-service probe: the status request over the administration pipe first;
// when the server has no such pipe, the Service Control Manager of that server.
#include <Poco/DOM/Element.h>

#include <memory>

#include "KRLogger/AreaLoggers.h"
#include "system/AdminPipe.h"
#include "system/AdminPipeXml.h"
#include "system/ServiceStatus.h"
#include "system/Utf8.h"
#include "win32/CodePages.h"
#include "win32/Services.h"

namespace {

constexpr const char16_t* kTrackingServiceName = u"ZERedeviva";

// Builds a service call document whose Type is "Status" and widens its serialized bytes to UTF-16,
// the form CallAdminPipe takes.
std::u16string StatusRequestText() {
  XmlDocumentPtr document;
  CreateServiceCallDocument(document);
  document->documentElement()->setAttribute("Type", "Status");
  std::string narrow;
  XmlDocumentToString(document, narrow);
  const int count = static_cast<int>(narrow.size());
  std::u16string wide(static_cast<std::size_t>(count), u'\0');
  // With an explicit length no terminator is written; ASCII text gives one unit per byte and so
  // fills wide exactly.
  if (count > 0) MultiByteToWideChar(CP_THREAD_ACP, 0, narrow.data(), count, wide.data(), count);
  return wide;
}

// The tracking service opened on the server's Service Control Manager with full
// access, which another computer grants its administrators only; closed service first,
// then the manager.
struct ServiceHandles {
  SC_HANDLE manager = nullptr;
  SC_HANDLE service = nullptr;
  DWORD openError = ERROR_SUCCESS;

  explicit ServiceHandles(const std::u16string& server) {
    manager = OpenSCManagerW(server.c_str(), nullptr, SC_MANAGER_ALL_ACCESS);
    if (manager) service = OpenServiceW(manager, kTrackingServiceName, SERVICE_ALL_ACCESS);
    // Read straight after the open that failed, before another call can replace the thread's last
    // error. If the manager does not open, the service is not tried, so the error is the
    // manager's.
    if (!manager || !service) openError = GetLastError();
  }
  ~ServiceHandles() {
    if (service) CloseServiceHandle(service);
    if (manager) CloseServiceHandle(manager);
  }
  ServiceHandles(const ServiceHandles&) = delete;
  ServiceHandles& operator=(const ServiceHandles&) = delete;
};

// The service's current state, and the error of a failed open. A status that cannot be
// read after both opens gives 0, which leaves the state undetermined.
DWORD QueryCurrentState(const std::u16string& server, DWORD& openError) {
  const ServiceHandles handles(server);
  openError = handles.openError;
  SERVICE_STATUS current{};
  // Windows numbers service states from 1 to 7, so 0 cannot be mistaken for one; the caller then
  // turns to openError.
  if (!handles.service || !QueryServiceStatus(handles.service, &current)) return 0;
  return current.dwCurrentState;
}

// The service's logon account, or the empty text when it cannot be read.
std::u16string QueryLogonAccount(const std::u16string& server) {
  const ServiceHandles handles(server);
  if (!handles.service) return {};
  DWORD needed = 0;
  // The first call passes no buffer and is expected to fail with ERROR_INSUFFICIENT_BUFFER,
  // storing the size in needed. Any other outcome gives no usable size.
  if (QueryServiceConfigW(handles.service, nullptr, 0, &needed) || GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return {};
  // Windows places the strings behind the structure in the same block, so the size is the reported
  // byte count, not sizeof the structure.
  auto buffer = std::make_unique<unsigned char[]>(needed);
  auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.get());
  if (!QueryServiceConfigW(handles.service, config, needed, &needed) || !config->lpServiceStartName) return {};
  // The pointer leads into buffer; the returned string copies the text before buffer is freed.
  return config->lpServiceStartName;
}

// Turns the service state, or the open error when there is none, into the probe's own state. The
// order of the tests matters, because they look at bits and not at whole values.
TrackingServiceState StateFromServiceControl(DWORD currentState, DWORD openError) {
  // Bit 4 covers running (4), continue pending (5), pause pending (6) and paused (7), which all
  // count as running.
  if (currentState & 4) return TrackingServiceRunning;
  // Of the states left, bit 1 covers stopped (1) and stop pending (3). Start pending (2) matches
  // neither test and stays undetermined.
  if (currentState & 1) return TrackingServiceStopped;
  if (currentState != 0) return TrackingServiceUndetermined;
  // Reached only with state 0. When both opens worked but the status query failed, openError is
  // ERROR_SUCCESS and the default applies.
  switch (openError) {
    case ERROR_ACCESS_DENIED:
      return TrackingServiceAccessDenied;
    case ERROR_SERVICE_DOES_NOT_EXIST:
      return TrackingServiceNotInstalled;
    case RPC_S_SERVER_UNAVAILABLE:
      return TrackingServiceServerUnreachable;
    default:
      return TrackingServiceUndetermined;
  }
}

void QueryServiceControlManager(CServiceStatus& status) {
  DWORD openError = ERROR_SUCCESS;
  const DWORD currentState = QueryCurrentState(status.server, openError);
  g_DirectoryLogger.Debug(u"%s admin pipe is unreachable, attempting to get state from windows", status.server.c_str());
  // Opens the manager and service a second time, so the account can come back empty although the
  // state was read.
  status.logonAccount.SetFromText(QueryLogonAccount(status.server));
  status.state = StateFromServiceControl(currentState, openError);
}

}  // namespace

bool ReadStatusReply(const std::u16string& reply, CServiceStatus& status) {
  XmlDocumentPtr document;
  // Parsing comes before the first assignment, which is what keeps status unchanged on a reply
  // that does not parse.
  if (!ParseXmlDocument(ToUtf8(reply), document)) return false;
  Poco::XML::Element* root = document->documentElement();
  status.databaseServer = GetXmlNodeText(root->getChildElement("DatabaseServer"));
  status.databaseCatalog = GetXmlNodeText(root->getChildElement("DatabaseCatalog"));
  status.hasConnectivity = GetXmlNodeInt(root->getChildElement("HasConnectivity")) != 0 ? 1 : 0;
  status.version.Parse(GetXmlNodeText(root->getChildElement("Version")));
  status.logonAccount.SetFromText(GetXmlNodeText(root->getChildElement("ServiceLogon")));
  return true;
}

bool QueryTrackingServiceState(CServiceStatus& status) {
  const std::u16string request = StatusRequestText();
  // Both fields are reset so that a reused record does not carry over an earlier result. The other
  // values stay until a reply or the service manager replaces them, so callers should check
  // valuesFromService before relying on the database names.
  status.state = TrackingServiceUndetermined;
  status.valuesFromService = false;
  std::u16string reply;
  const DWORD result = CallAdminPipe(status.server, request, reply);
  if (result == ERROR_SUCCESS) {
    // An answer over the pipe is proof enough that the service runs: the state stays running even
    // if the reply does not parse, and only valuesFromService turns false.
    status.state = TrackingServiceRunning;
    g_DirectoryLogger.Debug(u"%s is running", status.server.c_str());
    status.valuesFromService = ReadStatusReply(reply, status);
  } else if (result == ERROR_FILE_NOT_FOUND) {
    QueryServiceControlManager(status);
  } else {
    // These errors do not say that the pipe is absent, so the service manager is not asked.
    status.state = result == ERROR_ACCESS_DENIED ? TrackingServiceAccessDenied : TrackingServiceOtherError;
  }
  g_DirectoryLogger.Debug(u"%s final state is %d", status.server.c_str(), static_cast<int>(status.state));
  return true;
}
