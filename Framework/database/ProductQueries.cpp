// The product's queries on its Services and _DB_STATS tables, for the setup actions.
// Each is one statement; a failure has been logged already and shows only in the result.
#include "database/KRVDB.h"

namespace Database {

namespace {

constexpr std::int32_t kPrimaryServerType = 3;

}  // namespace

bool CKRVDB::GetVersionInfo(std::u16string& primaryVersion, std::int32_t& databaseVersion) {
  if (!SetQuery(u"Select (Select Top 1 [Version] from Services WHERE [Type] = :primary) AS PrimaryServerVersion, "
                u"(Select Top 1 [Version] from _DB_STATS Order By [Version] DESC) AS DatabaseVersion "))
    return false;
  BindLong(u"primary", kPrimaryServerType, false);
  if (!Execute()) return false;
  bool found = false;
  if (FetchNext()) {
    primaryVersion = GetFieldString(u"PrimaryServerVersion");
    databaseVersion = GetFieldLong(u"DatabaseVersion");
    found = true;
  }
  CloseQuery();
  return found;
}

std::int32_t CKRVDB::CountActiveServices(LPCWSTR excludedName) {
  std::u16string text = u"Select Count(ServiceID) From Services Where Active=:active ";
  if (excludedName) text += u" AND NetBIOSName <> :server";
  if (!SetQuery(text.c_str())) return 0;
  BindLong(u"active", 1, false);
  if (excludedName) BindString(u"server", excludedName, false);
  if (!Execute()) return 0;
  std::int32_t count = 0;
  if (!FetchNext()) return 0;
  GetColumnLong(1, count);
  CloseQuery();
  return count;
}

// One UPDATE combines the bits inside the database, so bits that others change in the
// row meanwhile keep their values. A ServiceID of 0 matches no row.
bool CKRVDB::SetServiceConditionBits(std::int32_t serviceId, std::int32_t bits, bool remove) {
  if (!SetQuery(u"Declare @BITFLAGS int set @BITFLAGS=:bits if :remove = 1 Update [Services] Set ConditionBits = "
                u"(ConditionBits & ~@BITFLAGS) WHERE :serviceid is NULL OR ServiceID=:serviceid else Update "
                u"[Services] Set ConditionBits =  (ConditionBits | @BITFLAGS) WHERE :serviceid is NULL OR ServiceID= "
                u":serviceid "))
    return false;
  BindLong(u"serviceid", serviceId, false);
  BindLong(u"bits", bits, false);
  BindBool(u"remove", remove);
  if (!Execute()) return false;
  CloseQuery();
  return true;
}

// The statement stays open: the next statement of the object or its destructor ends it.
std::int32_t CKRVDB::GetServiceId(LPCWSTR name, std::int32_t* isPrimary) {
  if (!SetQuery(u"Select Top 1 ServiceID,[Type] FROM [Services] Where NetBIOSName = :server AND Active=:DRA_ACTIVE "))
    return 0;
  BindString(u"server", name ? name : u"", false);
  BindLong(u"DRA_ACTIVE", 1, false);
  if (!Execute()) return 0;
  if (!FetchNext()) return 0;
  const std::int32_t serviceId = GetFieldLong(u"ServiceID");
  if (isPrimary) *isPrimary = GetFieldLong(u"Type") == kPrimaryServerType ? 1 : 0;
  return serviceId;
}

}  // namespace Database
