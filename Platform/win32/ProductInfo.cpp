// GetProductInfo: the edition that "EditionID" under the CurrentVersion key names, as the
// product type numbers of the platform's list.
#include <strings.h>

#include "machine/Faults.h"
#include "machine/Machine.h"
#include "machine/RegistryStore.h"
#include "win32/Version.h"

namespace {

struct Edition {
  const char* id;
  DWORD type;
};

// Rows are matched on the whole id and no id occurs twice, so their order has no effect: "Core"
// does not catch "CoreN". An edition without a row is reported as PRODUCT_UNDEFINED.
constexpr Edition kEditions[] = {
    {"Ultimate", 0x01},
    {"HomeBasic", 0x02},
    {"HomePremium", 0x03},
    {"Enterprise", 0x04},
    {"Business", 0x06},
    {"ServerStandard", 0x07},
    {"ServerDatacenter", 0x08},
    {"ServerEnterprise", 0x0A},
    {"Starter", 0x0B},
    {"ServerDatacenterCore", 0x0C},
    {"ServerStandardCore", 0x0D},
    {"ServerEnterpriseCore", 0x0E},
    {"ServerWeb", 0x11},
    {"ServerStorageExpress", 0x14},
    {"ServerStorageStandard", 0x15},
    {"ServerStorageWorkgroup", 0x16},
    {"ServerStorageEnterprise", 0x17},
    {"ServerWebCore", 0x1D},
    {"ServerStandardV", 0x24},
    {"ServerDatacenterV", 0x25},
    {"ServerEnterpriseV", 0x26},
    {"ServerDatacenterCoreV", 0x27},
    {"ServerStandardCoreV", 0x28},
    {"ServerEnterpriseCoreV", 0x29},
    {"ServerHyperCore", 0x2A},
    {"ServerStorageExpressCore", 0x2B},
    {"ServerStorageStandardCore", 0x2C},
    {"ServerStorageWorkgroupCore", 0x2D},
    {"ServerStorageEnterpriseCore", 0x2E},
    {"Professional", 0x30},
    {"ServerSBSPremiumCore", 0x3F},
    {"EnterpriseS", 0x7D},
    {"CoreN", 0x62},
    {"CoreCountrySpecific", 0x63},
    {"CoreSingleLanguage", 0x64},
    {"Core", 0x65},
    {"Education", 0x79},
    {"ServerRdsh", 0xAF},
};

}  // namespace

namespace kr::win32 {

// Ignores case, so "professional" gives 0x30 just as "Professional" does; an empty text matches no
// row.
DWORD productTypeOfEdition(const std::string& editionId) {
  for (const auto& edition : kEditions)
    if (strcasecmp(edition.id, editionId.c_str()) == 0) return edition.type;
  return PRODUCT_UNDEFINED;
}

}  // namespace kr::win32

// Of the four version numbers only the major one is looked at. Once the output pointer is known
// not to be null, it holds PRODUCT_UNDEFINED until the lookup replaces it, so a failing call
// leaves no stale value behind.
extern "C" BOOL WINAPI GetProductInfo(DWORD osMajorVersion, DWORD, DWORD, DWORD, LPDWORD returnedProductType) {
  if (!returnedProductType) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *returnedProductType = PRODUCT_UNDEFINED;
  if (osMajorVersion < 6) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    // A fault armed for this call takes the place of the lookup, and its code becomes the last
    // error.
    if (auto code = kr::machine::takeFault("GetProductInfo")) {
      SetLastError(static_cast<DWORD>(*code));
      return FALSE;
    }
    // The edition is read anew at each call, so a changed registry value shows at the next one. An
    // edition outside the table still returns TRUE, with PRODUCT_UNDEFINED as the type.
    auto& db = kr::machine::Machine::current().db();
    *returnedProductType = kr::win32::productTypeOfEdition(kr::machine::registry::getString(
        db, kr::machine::registry::Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "EditionID"));
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}
