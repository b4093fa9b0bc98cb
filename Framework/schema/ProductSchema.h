// The product database's schema, declared once as constants. Every source file that includes
// this header holds its own instance of all the objects: the constant ones are constexpr, so
// the compiler proves them constant-initialised, and lie ready in read-only data; the time,
// wide-string and e-mail columns are built when the library loads and released when it
// unloads. Nothing reads them; the database code runs SQL of its own.
//
// Within a block the statements follow its constant columns; built columns are listed where
// they stand among the block's columns.
#pragma once

#include "schema/SchemaObjects.h"

namespace schema {

// Block 1: configuration values.
namespace configuration {
// Nothing refers to these objects, and constants at namespace scope have internal linkage, so the
// compiler would be free to leave them out of the object file; the used attribute makes it emit
// them, and a new entry needs it too. Internal linkage is also why including the header in several
// source files gives no duplicate-symbol error. The enclosing namespace is what lets most blocks
// reuse the name kTable.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Configuration", u"ConfigID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kCategory{u"Category", 0, 0};
// Built columns such as this one can only be const. Within one source file they are constructed in
// the order written here and destroyed in reverse. Between source files the order is not fixed, so
// a function called from another file's static initialiser may find this file's copies not yet
// built.
[[gnu::used]] const CSchemaStringColumn kAttribute{u"Attribute", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kData{u"Data", u"", 1023};
// Returns name and value pairs: with 4 in place of %d the filter reads Category=4. A category
// without rows gives an empty result, not an error. There is no ORDER BY, so rows may arrive in
// any order and have to be told apart by Attribute, not by position.
[[gnu::used]] constexpr CSchemaStatement kSelectByCategory{
    u"Select Attribute,Data From Configuration WHERE Category=%d", 1, 1};
}  // namespace configuration

// Block 2: e-mail settings.
namespace email_settings {
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"EmailSettings", u"EmailSettingID", 0};
[[gnu::used]] const CSchemaStringColumn kTitle{u"Title", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
// A bool column here, whereas domains, base_groups_ous, service_user_lists and
// printer_info_view_names declare their Enabled as an int column. The type belongs to the block,
// so look it up there and do not infer it from the name.
[[gnu::used]] constexpr CSchemaBoolColumn kEnabled{u"Enabled", 0};
[[gnu::used]] const CSchemaStringColumn kServer{u"Server", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kPort{u"Port", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAuthentication{u"Authentication", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kTLS{u"TLS", 0, 0};
[[gnu::used]] const CSchemaStringColumn kUserName{u"UserName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPassword{u"Password", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kFromAddress{u"FromAddress", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kSubjectPrefix{u"SubjectPrefix", u"", 1023};
}  // namespace email_settings

// Block 3: billing codes.
namespace billings {
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Billings", u"BillingID", 0};
// The second argument is 1 here and 0 on the other int columns of this block. Across the header
// the int columns that pass 1 there all have names ending in ID, but the reverse does not hold:
// jobs passes 1 for UserID and 0 for BillingID. Copying a neighbouring line for a new ID column
// can therefore carry over the wrong argument.
[[gnu::used]] constexpr CSchemaIntColumn kParentID{u"ParentID", 1, 0};
[[gnu::used]] const CSchemaStringColumn kName{u"Name", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kDescription{u"Description", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPassword{u"Password", u"", 1023};
// An int column, not a bool one, so the declaration allows more than two states. Code that treats
// it as a flag has to decide what values other than 0 and 1 mean.
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBillable{u"Billable", 0, 0};
// Double columns take a name and a 0.0, with no scale or precision. Binary doubles cannot hold
// most decimal fractions exactly: adding 0.1 ten times gives 0.9999999999999999, so amounts read
// as doubles should be rounded or compared with a tolerance, not tested for equality.
[[gnu::used]] constexpr CSchemaDoubleColumn kMarkup{u"Markup", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kPasswordOption{u"PasswordOption", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPincodeOption{u"PincodeOption", 0, 0};
[[gnu::used]] const CSchemaStringColumn kPincode{u"Pincode", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kCompany{u"Company", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kBillingAddress{u"BillingAddress", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kBillingPhone{u"BillingPhone", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kBillingEmail{u"BillingEmail", u"", 1023};
}  // namespace billings

// Block 4: the service table.
namespace services {
// The table Services is declared twice: here with its own columns, and in service_user_lists with
// the short column set that goes with the per-user queries. The last argument is 1 here and 0
// there, so the two entries are not interchangeable.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Services", u"ServiceID", 1};
[[gnu::used]] const CSchemaStringColumn kNetBIOSName{u"NetBIOSName", u"", 1023};
// A time column receives nothing but its name, so whether a value is UTC shows only in the UTC
// suffix. kLastPrintJobTime in this same block has no such suffix; do not compare the two without
// first settling which zone the second one uses.
[[gnu::used]] const CSchemaTimeColumn kLastServiceStartUTC{u"LastServiceStartUTC"};
[[gnu::used]] const CSchemaStringColumn kVersion{u"Version", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
// LastJobID, LastPrintJobTime, LastPrintJobDocumentName, LastPrintJobPageCount, LastPrintJobState,
// MonoPageCount and ColorPageCount form a set that returns in printer_info_view,
// user_information_view and group_ou_view. The declarations are independent copies, so a renamed
// or retyped column has to be changed in all four blocks.
[[gnu::used]] constexpr CSchemaIntColumn kLastJobID{u"LastJobID", 0, 0};
[[gnu::used]] const CSchemaTimeColumn kLastPrintJobTime{u"LastPrintJobTime"};
[[gnu::used]] const CSchemaStringColumn kLastPrintJobDocumentName{u"LastPrintJobDocumentName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobPageCount{u"LastPrintJobPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobState{u"LastPrintJobState", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kMonoPageCount{u"MonoPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kColorPageCount{u"ColorPageCount", 0, 0};
}  // namespace services

// Block 5: printers.
namespace printers {
// Declared with kind View, although the two statements that close this block update Printers by
// name. The kind is what this entry passes on; it does not mean that the rows are read-only.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"Printers", u"PrinterID", 1};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 1};
[[gnu::used]] constexpr CSchemaIntColumn kIsDefault{u"IsDefault", 0, 0};
// The last argument is 1 here and in printer_info_view, but 0 for kActive in the other blocks that
// have one. kDeactivateOtherPrinters tests Active > 0, so for printers any positive value counts
// as active, while the rule queries in owner_rules test Active=1 exactly.
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 1};
[[gnu::used]] constexpr CSchemaIntColumn kCondition{u"Condition", 0, 0};
[[gnu::used]] const CSchemaTimeColumn kAddedOn{u"AddedOn"};
// Passes 50 where the other string columns of the block pass 1023. printer_info_view declares the
// same column with the same 50, and the two have to change together.
[[gnu::used]] const CSchemaStringColumn kDeviceSignature{u"DeviceSignature", u"", 50};
[[gnu::used]] constexpr CSchemaBoolColumn kIgnoreEmptyJobs{u"IgnoreEmptyJobs", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kPreferProfileETP{u"PreferProfileETP", 0};
[[gnu::used]] const CSchemaStringColumn kPrinterName{u"PrinterName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kShareName{u"ShareName", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kIsShared{u"IsShared", 1};
// The server a printer belongs to. kDeactivateOtherPrinters filters on it, which is what keeps an
// update for one server away from the printers of another.
[[gnu::used]] constexpr CSchemaIntColumn kServiceID{u"ServiceID", 0, 0};
[[gnu::used]] constexpr CSchemaDoubleColumn kMonoCostPerUnit{u"MonoCostPerUnit", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kColorCostPerUnit{u"ColorCostPerUnit", 0.0};
// An int column here, but a bool column under the same name in printer_info_view. Code that moves
// between the two blocks must not assume one type for both.
[[gnu::used]] constexpr CSchemaIntColumn kColorCapable{u"ColorCapable", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCostMethod{u"CostMethod", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCostModel{u"CostModel", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCostProfileID{u"CostProfileID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBalanceID{u"BalanceID", 1, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseDefaultBalance{u"UseDefaultBalance", 0};
[[gnu::used]] constexpr CSchemaDoubleColumn kDuplexDiscount{u"DuplexDiscount", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kEconomodeDiscount{u"EconomodeDiscount", 0.0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseCoverageFactor{u"UseCoverageFactor", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kHasDuplexer{u"HasDuplexer", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kIsPlotter{u"IsPlotter", 0};
[[gnu::used]] constexpr CSchemaIntColumn kTrackingMode{u"TrackingMode", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kManufacturer{u"Manufacturer", 0, 0};
[[gnu::used]] const CSchemaStringColumn kLocation{u"Location", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kSerial{u"Serial", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPort{u"Port", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kHostName{u"HostName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kNote{u"Note", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kDriverType{u"DriverType", u"", 1023};
// The placeholders are, in order, the new Active value, a comma-separated list of printers to
// leave alone, and the server. With 0, "10,12" and 3, where server 3 has active printers 10, 11
// and 12, only 11 changes. The list must not be empty, since NOT IN () is a syntax error, and a
// NULL in it would make the test match no row. Active > 0 leaves rows that are already inactive
// untouched.
[[gnu::used]] constexpr CSchemaStatement kDeactivateOtherPrinters{
    u"Update Printers Set Active=%s Where PrinterID NOT IN (%s) AND ServiceID = %s AND Active > 0", 1, 2};
// Both placeholders are %d, so swapped arguments still produce valid SQL that updates the wrong
// row. The condition goes first and the printer second: 3 and 12 give Condition=3 Where PrinterID
// = 12. An ID that matches no printer updates zero rows and raises no error, so the affected-row
// count is the sign of success.
[[gnu::used]] constexpr CSchemaStatement kSetPrinterCondition{u"Update Printers Set Condition=%d Where PrinterID = %d",
                                                              1, 2};
}  // namespace printers

// Block 6: the printer view.
namespace printer_info_view {
// The same view appears again in printer_info_view_names, there with kind Table, a last argument
// of 0 and a handful of columns. This entry is the wide one; a column added here does not show up
// there.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"PrinterInfoView", u"PrinterID", 1};
[[gnu::used]] const CSchemaStringColumn kPrinterName{u"PrinterName", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kIsShared{u"IsShared", 1};
[[gnu::used]] const CSchemaStringColumn kShareName{u"ShareName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kDeviceSignature{u"DeviceSignature", u"", 50};
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 1};
[[gnu::used]] constexpr CSchemaBoolColumn kIgnoreEmptyJobs{u"IgnoreEmptyJobs", 0};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kIsDefault{u"IsDefault", 0, 0};
// The view gives the server's ID and, in the next column, its NetBIOSName, so one row identifies
// the server without a further query on Services. The ID is the value to use as a key, since
// kDeactivateOtherPrinters compares ServiceID and not the name.
[[gnu::used]] constexpr CSchemaIntColumn kServiceID{u"ServiceID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kNetBIOSName{u"NetBIOSName", u"", 1023};
[[gnu::used]] const CSchemaTimeColumn kAddedOn{u"AddedOn"};
[[gnu::used]] constexpr CSchemaIntColumn kCostModel{u"CostModel", 0, 0};
[[gnu::used]] constexpr CSchemaDoubleColumn kMonoCostPerUnit{u"MonoCostPerUnit", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kColorCostPerUnit{u"ColorCostPerUnit", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kBalanceID{u"BalanceID", 1, 0};
[[gnu::used]] const CSchemaStringColumn kBalanceName{u"BalanceName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kSerial{u"Serial", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kNote{u"Note", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kDriverType{u"DriverType", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPort{u"Port", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kHostName{u"HostName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kLocation{u"Location", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kUseDefaultBalance{u"UseDefaultBalance", 0};
// A bool column here, while balance_updates declares UsePages as an int column.
[[gnu::used]] constexpr CSchemaBoolColumn kUsePages{u"UsePages", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseSeparateColorQuota{u"UseSeparateColorQuota", 0};
[[gnu::used]] constexpr CSchemaIntColumn kCondition{u"Condition", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCostProfileID{u"CostProfileID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAssociateTrackingID{u"AssociateTrackingID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCostMethod{u"CostMethod", 0, 0};
// Bool with a last argument of 1, unlike the int column of the same name in printers, whose
// arguments are both 0.
[[gnu::used]] constexpr CSchemaBoolColumn kColorCapable{u"ColorCapable", 1};
[[gnu::used]] constexpr CSchemaDoubleColumn kDuplexDiscount{u"DuplexDiscount", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kEconomodeDiscount{u"EconomodeDiscount", 0.0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseCoverageFactor{u"UseCoverageFactor", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseDesignJetCosts{u"UseDesignJetCosts", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kHasDuplexer{u"HasDuplexer", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kIsPlotter{u"IsPlotter", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kPreferProfileETP{u"PreferProfileETP", 0};
[[gnu::used]] constexpr CSchemaIntColumn kTrackingMode{u"TrackingMode", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kManufacturer{u"Manufacturer", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionsEnabled{u"RestrictionsEnabled", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRulesEnabled{u"RulesEnabled", 0, 0};
[[gnu::used]] const CSchemaStringColumn kPrimaryPrinterGroup{u"PrimaryPrinterGroup", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kPrimaryPrinterGroupID{u"PrimaryPrinterGroupID", 0, 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kHoldAllJobs{u"HoldAllJobs", 0};
[[gnu::used]] const CSchemaStringColumn kHoldJobMessage{u"HoldJobMessage", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kExpirationSeconds{u"ExpirationSeconds", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kAllowWebPrint{u"AllowWebPrint", 0};
[[gnu::used]] constexpr CSchemaIntColumn kWebPortalOverride{u"WebPortalOverride", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kConfirmationOverride{u"ConfirmationOverride", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kConfirmationLevel{u"ConfirmationLevel", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBillingOverride{u"BillingOverride", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBillingLevel{u"BillingLevel", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kDeviceSettingsID{u"DeviceSettingsID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kLastJobID{u"LastJobID", 0, 0};
[[gnu::used]] const CSchemaTimeColumn kLastPrintJobTime{u"LastPrintJobTime"};
[[gnu::used]] const CSchemaStringColumn kLastPrintJobDocumentName{u"LastPrintJobDocumentName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobPageCount{u"LastPrintJobPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobState{u"LastPrintJobState", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kMonoPageCount{u"MonoPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kColorPageCount{u"ColorPageCount", 0, 0};
// The adjacent literals are joined with nothing between them, so each seam needs its own comma or
// space; without the space that ends the piece before JOIN or FROM elsewhere in this header, two
// words would run together. %s takes a comma-separated list such as 10,12, which must not be
// empty. Unknown IDs yield no row, and the rows need not follow the order of the list. PrinterID
// itself is not selected, so a result for several printers cannot be matched to them by ID.
[[gnu::used]] constexpr CSchemaStatement kSelectPrinterCosts{
    u"SELECT [PrinterName],[IsShared],[ShareName],[ServiceID],[NetBIOSName],[MonoCostPerUnit],"
    u"[ColorCostPerUnit],[ColorOverride],[CostMethod],[CostType],[DuplexDiscount],[LoggingFlags],"
    u"[AdvancedCounting] FROM [PrinterInfoView] WHERE PrinterID IN (%s)",
    1, 1};
}  // namespace printer_info_view

// Block 7: printer groups.
namespace printer_groups {
// The group itself has just a name here. Which printers belong to it is kept in
// PrinterGroupMemberships, a separate table of PrinterGroupID and PrinterID pairs that the
// statement below reads.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"PrinterGroups", u"PrinterGroupID", 0};
[[gnu::used]] const CSchemaStringColumn kGroupName{u"GroupName", u"", 1023};
// Counts the members of a group other than one given printer. For group 4 with printers 7, 8 and
// 9, the arguments 4 and 7 give 2. COUNT(*) without GROUP BY returns exactly one row, so a group
// with no other member gives 0 and not an empty result. The group comes first and the printer
// second; both are %d, so a swap goes unnoticed.
[[gnu::used]] constexpr CSchemaStatement kCountOtherGroupMembers{
    u"Select COUNT(*) From dbo.PrinterGroupMemberships WHERE PrinterGroupMemberships.PrinterGroupID = %d "
    u"AND PrinterGroupMemberships.PrinterID <> %d",
    1, 2};
}  // namespace printer_groups

// Block 8: the user view.
namespace user_information_view {
// Compared with the users block, this view pairs IDs with readable names: DomainID with
// DomainName, OUID with OUName, PrimaryGroupID with PrimaryGroupName and DepartmentID with
// DepartmentName. The users block declares only the ID for the domain, the unit and the
// department, so a name has to be read through this view or a join.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"UserInformationView", u"UserID", 1};
[[gnu::used]] const CSchemaStringColumn kUserName{u"UserName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kFullName{u"FullName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kDomainID{u"DomainID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kDomainName{u"DomainName", u"", 1023};
// The e-mail column is the exception in how it is built: it takes one narrow string and no column
// name, where the other column types take a u"" name first. The constant's own name is therefore
// the one hint in this declaration of which column is meant. The users block has the same entry.
[[gnu::used]] const CSchemaEmailColumn kEmail{""};
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAdminLevel{u"AdminLevel", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAdminRightsFlags{u"AdminRightsFlags", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kQuotaSourceID{u"QuotaSourceID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kOUID{u"OUID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kOUName{u"OUName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kPrimaryGroupID{u"PrimaryGroupID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kPrimaryGroupName{u"PrimaryGroupName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPrimaryGroupDomain{u"PrimaryGroupDomain", u"", 1023};
// The five numbered fields are separate columns, not an array, and are declared again in users.
// Adding a sixth means a new entry in both blocks.
[[gnu::used]] const CSchemaStringColumn kADUserField01{u"ADUserField01", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField02{u"ADUserField02", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField03{u"ADUserField03", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField04{u"ADUserField04", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField05{u"ADUserField05", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kDepartmentID{u"DepartmentID", 1, 0};
[[gnu::used]] const CSchemaStringColumn kDepartmentName{u"DepartmentName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPassword{u"Password", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kADOverrideBits{u"ADOverrideBits", 0, 0};
// The view carries RulesEnabled and RestrictionsEnabled, while users declares
// PrinterRestrictionEnabled and ServerRestrictionEnabled. The names do not correspond one to one,
// so a value read from one pair cannot be written back under the other.
[[gnu::used]] constexpr CSchemaIntColumn kRulesEnabled{u"RulesEnabled", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionsEnabled{u"RestrictionsEnabled", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseQuotaSource{u"UseQuotaSource", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseGroupOURestrictions{u"UseGroupOURestrictions", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLastJobID{u"LastJobID", 0, 0};
[[gnu::used]] const CSchemaTimeColumn kLastPrintJobTime{u"LastPrintJobTime"};
[[gnu::used]] const CSchemaStringColumn kLastPrintJobDocumentName{u"LastPrintJobDocumentName", u"", 1023};
// Stands in the middle of the last-print-job columns but is not one of them: services,
// printer_info_view and group_ou_view carry that set without it.
[[gnu::used]] const CSchemaTimeColumn kLastUpdateUTC{u"LastUpdateUTC"};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobPageCount{u"LastPrintJobPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobState{u"LastPrintJobState", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kMonoPageCount{u"MonoPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kColorPageCount{u"ColorPageCount", 0, 0};
}  // namespace user_information_view

// Block 9: the user table.
namespace users {
// Users and UserInformationView share UserID, so a row found in the view can be addressed here.
// The last argument is 0 here and 1 for the view.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Users", u"UserID", 0};
[[gnu::used]] const CSchemaStringColumn kUserName{u"UserName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kFullName{u"FullName", u"", 1023};
[[gnu::used]] const CSchemaEmailColumn kEmail{""};
[[gnu::used]] const CSchemaStringColumn kPassword{u"Password", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kInitializationRequired{u"InitializationRequired", 0};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kADOverrideBits{u"ADOverrideBits", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAdminLevel{u"AdminLevel", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAdminRightsFlags{u"AdminRightsFlags", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterRestrictionEnabled{u"PrinterRestrictionEnabled", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kServerRestrictionEnabled{u"ServerRestrictionEnabled", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseCustomPassword{u"UseCustomPassword", 0};
[[gnu::used]] const CSchemaStringColumn kAppliedGroup{u"AppliedGroup", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField01{u"ADUserField01", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField02{u"ADUserField02", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField03{u"ADUserField03", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField04{u"ADUserField04", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kADUserField05{u"ADUserField05", u"", 1023};
[[gnu::used]] const CSchemaTimeColumn kLastUserRefreshUTC{u"LastUserRefreshUTC"};
// Holds the ID alone; the matching name is found in user_information_view as DepartmentName. Its
// second argument is 1, while DomainID and OUID just below pass 0.
[[gnu::used]] constexpr CSchemaIntColumn kDepartmentID{u"DepartmentID", 1, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseQuotaSource{u"UseQuotaSource", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUseGroupOURestrictions{u"UseGroupOURestrictions", 0};
[[gnu::used]] constexpr CSchemaIntColumn kDomainID{u"DomainID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kOUID{u"OUID", 0, 0};
// The first placeholder is the user name and the second the domain name. Users are left-joined to
// Domains, but the test on DomainName in the WHERE clause is not true for NULL, so a user without
// a matching domain row is dropped and the join acts like an inner one. isnull turns a NULL
// password into an empty string, and the alias gives that expression a column name to be read by.
[[gnu::used]] constexpr CSchemaStatement kSelectUserLogin{
    u"Select [UserName],[Domains].[DomainName],isnull([Password],'') AS [Password] From Users Left Outer "
    u"Join Domains On Users.DomainID = Domains.DomainID Where UserName = '%s' AND [Domains].[DomainName] "
    u"= '%s'",
    1, 2};
// Trims a user's memberships to a given list. For user 5 in groups 2, 3 and 9, the list 2,9
// deletes the row for 3. It adds nothing, so groups in the list that the user has not yet joined
// need a separate insert. The list must hold at least one ID, because an empty pair of brackets is
// not valid SQL; removing every membership takes a different statement.
[[gnu::used]] constexpr CSchemaStatement kDeleteOtherGroupMemberships{
    u"Delete From UserGroupMemberships WHERE UserID = %d AND GroupOUID not in (%s)", 1, 2};
}  // namespace users

// Block 10: administrator notifications.
namespace admin_notifications {
// This block describes two objects with one column list: the table AdminNotifications, from which
// rows are deleted, and the view PrinterErrorNotifications, from which they are read. NotifyID is
// named for both and is what carries a notification from the query to the delete.
[[gnu::used]] constexpr CSchemaTable kAdminNotificationsTable{SchemaObjectKind::Table, u"AdminNotifications",
                                                              u"NotifyID", 0};
[[gnu::used]] constexpr CSchemaTable kPrinterErrorNotificationsTable{SchemaObjectKind::View,
                                                                     u"PrinterErrorNotifications", u"NotifyID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
// PrinterID is returned by kSelectPrinterErrors, but Type, ServiceID and ErrorInfoString are not.
// Code that needs those three has to select them itself.
[[gnu::used]] constexpr CSchemaIntColumn kPrinterID{u"PrinterID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kServiceID{u"ServiceID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kError{u"Error", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kErrorInfo{u"ErrorInfo", 0, 0};
[[gnu::used]] const CSchemaStringColumn kErrorInfoString{u"ErrorInfoString", u"", 1023};
[[gnu::used]] const CSchemaTimeColumn kLastUpdateUTC{u"LastUpdateUTC"};
[[gnu::used]] const CSchemaStringColumn kNetBIOSName{u"NetBIOSName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPrinterName{u"PrinterName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kHostName{u"HostName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPort{u"Port", u"", 1023};
// Takes no placeholders, and its last two arguments are 0. It returns all rows of the view,
// however many there are, in no fixed order; sort on LastUpdateUTC if the newest must come first.
[[gnu::used]] constexpr CSchemaStatement kSelectPrinterErrors{
    u"SELECT [NotifyID],[PrinterID],[Error],[ErrorInfo],[NetBIOSName],[PrinterName],[HostName],[Port],"
    u"[LastUpdateUTC] FROM [PrinterErrorNotifications]",
    0, 0};
// Deletes from the table and not from the view that was read. The NotifyID values returned by
// kSelectPrinterErrors go in as one comma-separated list, so 4,9 removes two notifications in a
// single statement. IDs that no longer exist are passed over without an error. An empty list is a
// syntax error, so skip the call when there is nothing to delete.
[[gnu::used]] constexpr CSchemaStatement kDeleteNotifications{u"Delete from AdminNotifications Where NotifyID In (%s)",
                                                              1, 2};
}  // namespace admin_notifications

// Block 11: domains.
namespace domains {
// DomainID is the column on which kSelectUserLogin joins Users to this table, and DomainName is
// what that query filters on. Renaming either one breaks that statement, which repeats the names
// as plain text.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Domains", u"DomainID", 0};
[[gnu::used]] const CSchemaStringColumn kDomainName{u"DomainName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
// Active and Enabled are two separate int columns on a domain. Setting one does not set the other,
// so code that tests a domain has to choose the right one.
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kEnabled{u"Enabled", 0, 0};
}  // namespace domains

// Block 12: groups and organisational units.
namespace base_groups_ous {
// Shares the ID column GroupOUID with group_ou_view, but declares the domain by name alone, where
// the view has both DomainID and DomainName.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"BaseGroupsOUs", u"GroupOUID", 0};
[[gnu::used]] const CSchemaStringColumn kGroupName{u"GroupName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kDomainName{u"DomainName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kEnabled{u"Enabled", 0, 0};
}  // namespace base_groups_ous

// Block 13: the servers with a per-user enabled mark.
namespace service_user_lists {
// The block describes the result of the statements below more than the table itself: ServiceID and
// NetBIOSName come from Services, while Enabled is a column that the two selecting statements make
// up.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Services", u"ServiceID", 0};
[[gnu::used]] const CSchemaStringColumn kNetBIOSName{u"NetBIOSName", u"", 1023};
// Not a stored flag. In both selecting statements it is an alias for the ServiceID of the joined
// per-user table, so it holds the server's own ID when the user has a row for that server and NULL
// when not. Test it for NULL; a comparison with 1 would be true for server 1 alone.
[[gnu::used]] constexpr CSchemaIntColumn kEnabled{u"Enabled", 0, 0};
// Lists all servers and marks those with a row for the user. With servers 1, 2 and 3 and a filter
// row for server 2, the result is 1 with NULL, 2 with 2 and 3 with NULL. The UserID test has to
// stay in the ON clause: in a WHERE clause it would discard the servers without a row. UserID has
// no table prefix, so it must exist in just one of the two tables.
[[gnu::used]] constexpr CSchemaStatement kSelectUserFilterServices{
    u"Select Services.ServiceID,Services.NetBIOSName,UserFilterByService.ServiceID AS [Enabled] From "
    u"Services  LEFT Outer Join UserFilterByService ON Services.ServiceID=UserFilterByService.ServiceID "
    u"AND UserID=%d",
    1, 1};
// Repeats the join of kSelectUserFilterServices so that the count equals the number of rows which
// that query returns. It counts unmarked servers as well: in the example above it gives 3, not 1.
// Any change to the join has to be made in both statements, or the count and the list drift apart.
[[gnu::used]] constexpr CSchemaStatement kCountUserFilterServices{
    u"Select COUNT(*) From Services  LEFT Outer Join UserFilterByService ON "
    u"Services.ServiceID=UserFilterByService.ServiceID AND UserID=%d",
    1, 1};
// The same query as kSelectUserFilterServices, but against UserRightsByService. Both call their
// mark Enabled, so a result does not show which of the two tables it came from; the caller has to
// remember which statement it ran.
[[gnu::used]] constexpr CSchemaStatement kSelectUserRightsServices{
    u"Select Services.ServiceID,Services.NetBIOSName,UserRightsByService.ServiceID AS [Enabled] From "
    u"Services  LEFT Outer Join UserRightsByService ON Services.ServiceID=UserRightsByService.ServiceID "
    u"AND UserID=%d",
    1, 1};
// The row count for kSelectUserRightsServices, including servers on which the user has no rights
// row. To count only the marked ones, COUNT would have to be given the joined table's ServiceID,
// since COUNT over a column skips NULL.
[[gnu::used]] constexpr CSchemaStatement kCountUserRightsServices{
    u"Select COUNT(*) From Services  LEFT Outer Join UserRightsByService ON "
    u"Services.ServiceID=UserRightsByService.ServiceID AND UserID=%d",
    1, 1};
}  // namespace service_user_lists

// Block 14: the printer view by name and type.
namespace printer_info_view_names {
// The narrow entry for PrinterInfoView: printer and server name, type and an Enabled mark. It
// passes kind Table and 0, where the entry in printer_info_view passes kind View and 1 for the
// same name.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"PrinterInfoView", u"PrinterID", 0};
[[gnu::used]] const CSchemaStringColumn kNetBIOSName{u"NetBIOSName", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kPrinterName{u"PrinterName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
// Enabled is not among the columns that printer_info_view declares for the same view, so it should
// not be looked up through that block.
[[gnu::used]] constexpr CSchemaIntColumn kEnabled{u"Enabled", 0, 0};
}  // namespace printer_info_view_names

// Block 15: the group and organisational-unit view.
namespace group_ou_view {
// Uses the same GroupOUID as base_groups_ous and adds the balance, budget and last-job columns
// that the shorter block does not have.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"GroupOUView", u"GroupOUID", 1};
[[gnu::used]] const CSchemaStringColumn kGroupName{u"GroupName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kDomainID{u"DomainID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kDomainName{u"DomainName", u"", 1023};
// Groups and organisational units share this view and the one ID column GroupOUID, so an ID alone
// does not say which of the two a row is; that takes this column.
[[gnu::used]] constexpr CSchemaBoolColumn kIsOU{u"IsOU", 0};
[[gnu::used]] constexpr CSchemaIntColumn kType{u"Type", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBalanceID{u"BalanceID", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kUnlimited{u"Unlimited", 0};
[[gnu::used]] constexpr CSchemaDoubleColumn kCurrency{u"Currency", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kWeight{u"Weight", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kSyncMembers{u"SyncMembers", 0, 0};
[[gnu::used]] const CSchemaTimeColumn kLastMemberSyncUTC{u"LastMemberSyncUTC"};
[[gnu::used]] constexpr CSchemaBoolColumn kBudgetEnabled{u"BudgetEnabled", 0};
// Budget and BudgetUsed are separate doubles with a separate BudgetEnabled flag. A comparison of
// the two near the limit is subject to rounding, so an exact equality test is not a reliable way
// to detect a budget that is just used up.
[[gnu::used]] constexpr CSchemaDoubleColumn kBudget{u"Budget", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kBudgetUsed{u"BudgetUsed", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kLastJobID{u"LastJobID", 0, 0};
[[gnu::used]] const CSchemaTimeColumn kLastPrintJobTime{u"LastPrintJobTime"};
[[gnu::used]] const CSchemaStringColumn kLastPrintJobDocumentName{u"LastPrintJobDocumentName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobPageCount{u"LastPrintJobPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kLastPrintJobState{u"LastPrintJobState", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kMonoPageCount{u"MonoPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kColorPageCount{u"ColorPageCount", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionsEnabled{u"RestrictionsEnabled", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRulesEnabled{u"RulesEnabled", 0, 0};
}  // namespace group_ou_view

// Block 16: page sizes.
namespace page_sizes {
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"PageSizes", u"PageSizeID", 0};
[[gnu::used]] const CSchemaStringColumn kName{u"Name", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kIsDefault{u"IsDefault", 0};
[[gnu::used]] constexpr CSchemaIntColumn kActive{u"Active", 0, 0};
[[gnu::used]] constexpr CSchemaDoubleColumn kWidth{u"Width", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kHeight{u"Height", 0.0};
// Costs here are per page, under names of their own; printers and jobs use MonoCostPerUnit and
// ColorCostPerUnit. The two pairs are different columns and are not looked up by the same name.
[[gnu::used]] constexpr CSchemaDoubleColumn kMonoCostPerPage{u"MonoCostPerPage", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kColorCostPerPage{u"ColorCostPerPage", 0.0};
}  // namespace page_sizes

// Block 17: balance and quota updates.
namespace balance_updates {
// From this block on, many table names carry their square brackets inside the string. Comparing
// such a name with a bare BalanceUpdates fails, and adding brackets again when building SQL gives
// a wrong identifier. Earlier blocks, and a few later ones such as jobs, have no brackets, so code
// that handles names from several blocks must cope with both forms.
[[gnu::used]] constexpr CSchemaTable kBalanceUpdatesTable{SchemaObjectKind::Table, u"[BalanceUpdates]",
                                                          u"BalanceUpdateID", 0};
// Three objects share the column list that follows but name different ID columns: BalanceUpdateID,
// UserID and GroupOUID. An ID taken from one is meaningless in another. Despite its name, this
// entry and the one after it pass kind Table, not View.
[[gnu::used]] constexpr CSchemaTable kUserQuotaUpdateViewTable{SchemaObjectKind::Table, u"[UserQuotaUpdateView]",
                                                               u"UserID", 0};
[[gnu::used]] constexpr CSchemaTable kGroupQuotaUpdateViewTable{SchemaObjectKind::Table, u"[GroupQuotaUpdateView]",
                                                                u"GroupOUID", 0};
// Declared as a column in its own right because the two quota entries above name UserID and
// GroupOUID as their IDs; for those, BalanceUpdateID is not given by the table entry.
[[gnu::used]] constexpr CSchemaIntColumn kBalanceUpdateID{u"BalanceUpdateID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBalanceID{u"BalanceID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kChange{u"Change", 0, 0};
[[gnu::used]] constexpr CSchemaDoubleColumn kCurrency{u"Currency", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kPages{u"Pages", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPagesColorSplit{u"PagesColorSplit", 0, 0};
// Has no UTC suffix, unlike several time columns in other blocks, and the declaration adds nothing
// about the zone. Check what the stored values mean before comparing them with the current time.
[[gnu::used]] const CSchemaTimeColumn kNextUpdate{u"NextUpdate"};
// An int column here; printer_info_view has a bool column of the same name.
[[gnu::used]] constexpr CSchemaIntColumn kUsePages{u"UsePages", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRecurInterval{u"RecurInterval", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRecurScheme{u"RecurScheme", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRecurOn{u"RecurOn", 0, 0};
}  // namespace balance_updates

// Block 18: restriction actions.
namespace restriction_actions {
// The rule and restriction queries further down join this table up to twice: once for the default
// action and once, under the alias OverrideActions, for the override. The rule queries also read
// SendAdminEmail, AdminEmails and SaveSpoolFile from it, which this block does not list.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"[RestrictionActions]", u"RestrictionActionID",
                                            0};
// Passes 4000 where the Message columns of the views in the later blocks pass 1023. The
// declarations are separate, so changing the figure here leaves the others as they are.
[[gnu::used]] const CSchemaStringColumn kMessage{u"Message", u"", 4000};
[[gnu::used]] constexpr CSchemaIntColumn kJobAction{u"JobAction", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientPopup{u"SendClientPopup", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientEmail{u"SendClientEmail", 0};
}  // namespace restriction_actions

// Block 19: restriction types.
namespace restrictions {
// Each restriction type points to its default action through DefaultActionID. The queries in
// owner_restrictions join on that column with an inner join, so a type whose ID matches no action
// disappears from their results.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"[Restrictions]", u"RestrictionTypeID", 0};
[[gnu::used]] const CSchemaStringColumn kRestrictionTypeDescription{u"RestrictionTypeDescription", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kDefaultActionID{u"DefaultActionID", 0, 0};
// Returns bare action IDs without the types they belong to. If types 1, 2 and 3 have the actions
// 5, 5 and 8, the list 1,2,3 gives 5, 5 and 8 in no fixed order, so duplicates must be expected
// and a row cannot be assigned to a type. An empty list is a syntax error.
[[gnu::used]] constexpr CSchemaStatement kSelectDefaultActions{
    u"Select DefaultActionID From [Restrictions] WHERE RestrictionTypeID in (%s)", 1, 1};
}  // namespace restrictions

// Block 20: the restriction view.
namespace restriction_view {
// Puts a restriction type and the details of an action in one row, so that JobAction and Message
// can be read without a second query on RestrictionActions.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"[RestrictionView]", u"RestrictionTypeID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kDefaultActionID{u"DefaultActionID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kJobAction{u"JobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kMessage{u"Message", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientEmail{u"SendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientPopup{u"SendClientPopup", 0};
}  // namespace restriction_view

// Block 21: the rule view.
namespace rule_view {
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"[RuleView]", u"RuleID", 0};
[[gnu::used]] const CSchemaStringColumn kRuleName{u"RuleName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kAppliedLogic{u"AppliedLogic", 0, 0};
// The ID of an action goes by different names: RestrictionActionID here and in jobs,
// DefaultActionID in restrictions and ActionID in owner_rules. They have to be looked up under the
// name of the block in use.
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionActionID{u"RestrictionActionID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kJobAction{u"JobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kMessage{u"Message", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientEmail{u"SendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientPopup{u"SendClientPopup", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendAdminEmail{u"SendAdminEmail", 0};
// Passes 1024, not the usual 1023; kAdminEmails in owner_rules does the same.
[[gnu::used]] const CSchemaStringColumn kAdminEmails{u"AdminEmails", u"", 1024};
[[gnu::used]] constexpr CSchemaBoolColumn kSaveSpoolFile{u"SaveSpoolFile", 0};
}  // namespace rule_view

// Block 22: the restriction types of a rule.
namespace rule_restrictions {
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"[RuleRestrictions]", u"RuleID", 0};
// RuleID is both the ID in the table entry and a column of its own. If a rule has several
// restriction types, RuleID alone matches several rows, and one row needs RestrictionTypeID as
// well.
[[gnu::used]] constexpr CSchemaIntColumn kRuleID{u"RuleID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionTypeID{u"RestrictionTypeID", 0, 0};
// A restriction's value has four columns, one for each kind of value: bool, int, string and
// double. The names mislead slightly, as LongVal is declared as an int column and FloatVal as a
// double column. The same four return in owner_restrictions, rule_restrictions_view,
// restrictions_by_printer and the two rules-and-restrictions views.
[[gnu::used]] constexpr CSchemaBoolColumn kBoolVal{u"BoolVal", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLongVal{u"LongVal", 0, 0};
[[gnu::used]] const CSchemaStringColumn kStringVal{u"StringVal", u"", 1023};
[[gnu::used]] constexpr CSchemaDoubleColumn kFloatVal{u"FloatVal", 0.0};
}  // namespace rule_restrictions

// Block 23: the rules of a printer, a user or a group.
namespace owner_rules {
// The three views have the same shape and differ in their owner, so one column list serves them
// all. Of PrinterID, GroupOUID and UserID, the statements below each return the one that fits
// their owner.
[[gnu::used]] constexpr CSchemaTable kPrinterRulesTable{SchemaObjectKind::View, u"[PrinterRules]", u"RuleID", 0};
[[gnu::used]] constexpr CSchemaTable kUserRulesTable{SchemaObjectKind::View, u"[UserRules]", u"RuleID", 0};
[[gnu::used]] constexpr CSchemaTable kGroupRulesTable{SchemaObjectKind::View, u"[GroupRules]", u"RuleID", 0};
[[gnu::used]] const CSchemaStringColumn kRuleName{u"RuleName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterID{u"PrinterID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kGroupOUID{u"GroupOUID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kUserID{u"UserID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPriority{u"Priority", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAppliedLogic{u"AppliedLogic", 0, 0};
// The three statements below return the default action's ID under the name DefaultActionID, so
// this name does not match a column in their results.
[[gnu::used]] constexpr CSchemaIntColumn kActionID{u"ActionID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kJobAction{u"JobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kMessage{u"Message", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientEmail{u"SendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientPopup{u"SendClientPopup", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendAdminEmail{u"SendAdminEmail", 0};
[[gnu::used]] const CSchemaStringColumn kAdminEmails{u"AdminEmails", u"", 1024};
[[gnu::used]] constexpr CSchemaBoolColumn kSaveSpoolFile{u"SaveSpoolFile", 0};
// The Override columns stand beside the default ones and do not replace them. In the queries below
// they are NULL when the owner has no assignment for the rule or no override, and the reader then
// falls back on JobAction, Message and the two client columns. The administrator and spool-file
// columns are selected for the default action alone.
[[gnu::used]] constexpr CSchemaIntColumn kOverrideActionID{u"OverrideActionID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kOverrideJobAction{u"OverrideJobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kOverrideMessage{u"OverrideMessage", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kOverrideSendClientEmail{u"OverrideSendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kOverrideSendClientPopup{u"OverrideSendClientPopup", 0};
// Lists all active rules that have a default action, whether or not the printer uses them.
// PrinterID comes from RulesByPrinter and is NULL for a rule not assigned to it. With active rules
// 1 and 2 and printer 12 assigned to rule 2, row 1 has NULL and row 2 has 12. The printer test
// must stay in the ON clause, or unassigned rules would vanish. The aliases are needed because
// RestrictionActions is joined twice and would otherwise give two columns called JobAction. The
// tab after %d separates the number from LEFT.
[[gnu::used]] constexpr CSchemaStatement kSelectPrinterRules{
    u"Select Rules.RuleID,AppliedLogic,RuleName,Rules.DefaultActionID,Priority,[PrinterID],"
    u"[RestrictionActions].[JobAction],[RestrictionActions].[Message],"
    u"[RestrictionActions].[SendClientEmail] ,[RestrictionActions].[SendClientPopup],"
    u"[RestrictionActions].[SendAdminEmail],[RestrictionActions].[AdminEmails],"
    u"[RestrictionActions].[SaveSpoolFile],[RulesByPrinter].[OverrideActionID],"
    u"[OverrideActions].[JobAction] As OverrideJobAction,[OverrideActions].[Message] AS OverrideMessage,"
    u"[OverrideActions].[SendClientEmail] AS OverrideSendClientEmail ,[OverrideActions].[SendClientPopup] "
    u"AS OverrideSendClientPopup From Rules INNER JOIN [RestrictionActions] ON "
    u"Rules.DefaultActionID=[RestrictionActions].RestrictionActionID LEFT OUTER JOIN [RulesByPrinter] ON "
    u"Rules.RuleID=[RulesByPrinter].RuleID AND [RulesByPrinter].PrinterID = %d\tLEFT OUTER JOIN "
    u"[RestrictionActions] AS OverrideActions ON [RulesByPrinter].[OverrideActionID] = "
    u"[OverrideActions].RestrictionActionID WHERE Rules.Active=1 ORDER BY Priority ASC ",
    1, 1};
// The user version of kSelectPrinterRules: RulesByUser and UserID take the place of the printer
// table and column, and the rest of the logic is the same. An inactive rule is left out even when
// it is assigned to the user, because Active=1 is tested in the WHERE clause on Rules. A change to
// the shared part has to be made in all three statements.
[[gnu::used]] constexpr CSchemaStatement kSelectUserRules{
    u"Select Rules.RuleID,AppliedLogic,RuleName,Rules.DefaultActionID,Priority,[UserID],"
    u"[RestrictionActions].[JobAction],[RestrictionActions].[Message],"
    u"[RestrictionActions].[SendClientEmail] ,[RestrictionActions].[SendClientPopup],"
    u"[RestrictionActions].[SendAdminEmail],[RestrictionActions].[AdminEmails],"
    u"[RestrictionActions].[SaveSpoolFile],[RulesByUser].[OverrideActionID],[OverrideActions].[JobAction] "
    u"As OverrideJobAction,[OverrideActions].[Message] AS OverrideMessage,"
    u"[OverrideActions].[SendClientEmail] AS OverrideSendClientEmail ,[OverrideActions].[SendClientPopup] "
    u"AS OverrideSendClientPopup From Rules INNER JOIN [RestrictionActions] ON "
    u"Rules.DefaultActionID=[RestrictionActions].RestrictionActionID LEFT OUTER JOIN [RulesByUser] ON "
    u"Rules.RuleID=[RulesByUser].RuleID AND [RulesByUser].UserID = %d\tLEFT OUTER JOIN "
    u"[RestrictionActions] AS OverrideActions ON [RulesByUser].[OverrideActionID] = "
    u"[OverrideActions].RestrictionActionID WHERE Rules.Active=1 ORDER BY Priority ASC ",
    1, 1};
// The group version, which joins RulesByGroupOU on GroupOUID. It looks at one group at a time; for
// a user in several groups it has to be run for each, and the same rule then comes back each time,
// assigned or not, so the results need merging by RuleID.
[[gnu::used]] constexpr CSchemaStatement kSelectGroupRules{
    u"Select Rules.RuleID,AppliedLogic,RuleName,Rules.DefaultActionID,Priority,[GroupOUID],"
    u"[RestrictionActions].[JobAction],[RestrictionActions].[Message],"
    u"[RestrictionActions].[SendClientEmail] ,[RestrictionActions].[SendClientPopup],"
    u"[RestrictionActions].[SendAdminEmail],[RestrictionActions].[AdminEmails],"
    u"[RestrictionActions].[SaveSpoolFile],[RulesByGroupOU].[OverrideActionID],"
    u"[OverrideActions].[JobAction] As OverrideJobAction,[OverrideActions].[Message] AS OverrideMessage,"
    u"[OverrideActions].[SendClientEmail] AS OverrideSendClientEmail ,[OverrideActions].[SendClientPopup] "
    u"AS OverrideSendClientPopup From Rules INNER JOIN [RestrictionActions] ON "
    u"Rules.DefaultActionID=[RestrictionActions].RestrictionActionID LEFT OUTER JOIN [RulesByGroupOU] ON "
    u"Rules.RuleID=[RulesByGroupOU].RuleID AND [RulesByGroupOU].GroupOUID = %d\tLEFT OUTER JOIN "
    u"[RestrictionActions] AS OverrideActions ON [RulesByGroupOU].[OverrideActionID] = "
    u"[OverrideActions].RestrictionActionID WHERE Rules.Active=1 ORDER BY Priority ASC ",
    1, 1};
}  // namespace owner_rules

// Block 24: the restrictions of a printer, a user or a group.
namespace owner_restrictions {
// As in owner_rules, three views with one shape share the columns below. They name
// RestrictionTypeID as the ID, which repeats from owner to owner, so a stored setting is
// identified by the type together with the owner's ID.
[[gnu::used]] constexpr CSchemaTable kPrinterRestrictionsTable{SchemaObjectKind::View, u"[PrinterRestrictions]",
                                                               u"RestrictionTypeID", 0};
[[gnu::used]] constexpr CSchemaTable kUserRestrictionsTable{SchemaObjectKind::View, u"[UserRestrictions]",
                                                            u"RestrictionTypeID", 0};
[[gnu::used]] constexpr CSchemaTable kGroupRestrictionsTable{SchemaObjectKind::View, u"[GroupRestrictions]",
                                                             u"RestrictionTypeID", 0};
// Of the three owner columns, a result holds the one that matches the statement that was run. It
// is NULL for a restriction type that the owner has no row for, which makes it the test for
// whether the values beside it were really set.
[[gnu::used]] constexpr CSchemaIntColumn kPrinterID{u"PrinterID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kGroupOUID{u"GroupOUID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kUserID{u"UserID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPriority{u"Priority", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionTypeID{u"RestrictionTypeID", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kBoolVal{u"BoolVal", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLongVal{u"LongVal", 0, 0};
[[gnu::used]] const CSchemaStringColumn kStringVal{u"StringVal", u"", 1023};
[[gnu::used]] constexpr CSchemaDoubleColumn kFloatVal{u"FloatVal", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kJobAction{u"JobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kMessage{u"Message", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientEmail{u"SendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientPopup{u"SendClientPopup", 0};
// Taken from the owner's own row. When it is NULL, the second join to RestrictionActions finds
// nothing and the other four Override columns are NULL too, which leaves the default action in
// force.
[[gnu::used]] constexpr CSchemaIntColumn kOverrideActionID{u"OverrideActionID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kOverrideJobAction{u"OverrideJobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kOverrideMessage{u"OverrideMessage", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kOverrideSendClientEmail{u"OverrideSendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kOverrideSendClientPopup{u"OverrideSendClientPopup", 0};
// Starts from Restrictions, so each type with a default action appears even if the printer has no
// setting. With types 1, 2 and 3 and a row for type 2 only, all three come back, but 1 and 3 have
// NULL for PrinterID, Priority and the four values. SQL Server sorts NULL lowest, so those unset
// types come before the prioritised ones. RestrictionTypeID is prefixed because both joined tables
// have it. A different statement of the same name lives in restrictions_by_printer.
[[gnu::used]] constexpr CSchemaStatement kSelectPrinterRestrictions{
    u"SELECT [Restrictions].[RestrictionTypeID],[PrinterID],[Priority],[RestrictionTypeDescription],"
    u"[BoolVal],[LongVal],[StringVal],[FloatVal],[RestrictionActions].[JobAction],"
    u"[RestrictionActions].[Message],[RestrictionActions].[SendClientEmail] ,"
    u"[RestrictionActions].[SendClientPopup],[OverrideActionID],[OverrideActions].[JobAction] As "
    u"OverrideJobAction,[OverrideActions].[Message] AS OverrideMessage,"
    u"[OverrideActions].[SendClientEmail] AS OverrideSendClientEmail ,[OverrideActions].[SendClientPopup] "
    u"AS OverrideSendClientPopup FROM [Restrictions] LEFT OUTER JOIN RestrictionsByPrinter ON "
    u"[Restrictions].RestrictionTypeID = RestrictionsByPrinter.RestrictionTypeID AND PrinterID=%d INNER "
    u"JOIN [RestrictionActions] ON [Restrictions].DefaultActionID = "
    u"[RestrictionActions].RestrictionActionID LEFT OUTER JOIN [RestrictionActions] AS OverrideActions ON "
    u"RestrictionsByPrinter.[OverrideActionID] = [OverrideActions].RestrictionActionID ORDER BY Priority "
    u"ASC ",
    1, 1};
// The same query for a group or organisational unit, with RestrictionsByGroupOU and GroupOUID in
// place of the printer table and column. PrinterID, GroupOUID and UserID are unprefixed in these
// queries, so a column of that name added to another joined table would make the statement
// ambiguous and stop it from running.
[[gnu::used]] constexpr CSchemaStatement kSelectGroupRestrictions{
    u"SELECT [Restrictions].[RestrictionTypeID],[GroupOUID],[Priority],[RestrictionTypeDescription],"
    u"[BoolVal],[LongVal],[StringVal],[FloatVal],[RestrictionActions].[JobAction],"
    u"[RestrictionActions].[Message],[RestrictionActions].[SendClientEmail] ,"
    u"[RestrictionActions].[SendClientPopup],[OverrideActionID],[OverrideActions].[JobAction] As "
    u"OverrideJobAction,[OverrideActions].[Message] AS OverrideMessage,"
    u"[OverrideActions].[SendClientEmail] AS OverrideSendClientEmail ,[OverrideActions].[SendClientPopup] "
    u"AS OverrideSendClientPopup FROM [Restrictions] LEFT OUTER JOIN RestrictionsByGroupOU ON "
    u"[Restrictions].RestrictionTypeID = RestrictionsByGroupOU.RestrictionTypeID AND GroupOUID=%d INNER "
    u"JOIN [RestrictionActions] ON [Restrictions].DefaultActionID = "
    u"[RestrictionActions].RestrictionActionID LEFT OUTER JOIN [RestrictionActions] AS OverrideActions ON "
    u"RestrictionsByGroupOU.[OverrideActionID] = [OverrideActions].RestrictionActionID ORDER BY Priority "
    u"ASC ",
    1, 1};
// The user version. It returns one row per restriction type as long as RestrictionsByUser holds at
// most one row for a user and a type; a second such row would repeat the type, with its own
// priority and values.
[[gnu::used]] constexpr CSchemaStatement kSelectUserRestrictions{
    u"SELECT [Restrictions].[RestrictionTypeID],[UserID],[Priority],[RestrictionTypeDescription],"
    u"[BoolVal],[LongVal],[StringVal],[FloatVal],[RestrictionActions].[JobAction],"
    u"[RestrictionActions].[Message],[RestrictionActions].[SendClientEmail] ,"
    u"[RestrictionActions].[SendClientPopup],[OverrideActionID],[OverrideActions].[JobAction] As "
    u"OverrideJobAction,[OverrideActions].[Message] AS OverrideMessage,"
    u"[OverrideActions].[SendClientEmail] AS OverrideSendClientEmail ,[OverrideActions].[SendClientPopup] "
    u"AS OverrideSendClientPopup FROM [Restrictions] LEFT OUTER JOIN RestrictionsByUser ON "
    u"[Restrictions].RestrictionTypeID = RestrictionsByUser.RestrictionTypeID AND UserID=%d INNER JOIN "
    u"[RestrictionActions] ON [Restrictions].DefaultActionID = [RestrictionActions].RestrictionActionID "
    u"LEFT OUTER JOIN [RestrictionActions] AS OverrideActions ON RestrictionsByUser.[OverrideActionID] = "
    u"[OverrideActions].RestrictionActionID ORDER BY Priority ASC ",
    1, 1};
}  // namespace owner_restrictions

// Block 25: the restriction types of the rules.
namespace rule_restrictions_view {
// Names RestrictionTypeID as the ID and also declares it as a column beside RuleID. One type can
// occur under several rules, so the pair is needed to pick out a row.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"[RuleRestrictionsView]", u"RestrictionTypeID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionTypeID{u"RestrictionTypeID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRuleID{u"RuleID", 0, 0};
// The action ID stands next to the action's own columns below, so the action can be applied from
// this row alone, while the ID remains available to match it with restriction_actions.
[[gnu::used]] constexpr CSchemaIntColumn kDefaultActionID{u"DefaultActionID", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kBoolVal{u"BoolVal", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLongVal{u"LongVal", 0, 0};
[[gnu::used]] const CSchemaStringColumn kStringVal{u"StringVal", u"", 1023};
[[gnu::used]] constexpr CSchemaDoubleColumn kFloatVal{u"FloatVal", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kJobAction{u"JobAction", 0, 0};
[[gnu::used]] const CSchemaStringColumn kMessage{u"Message", u"", 1023};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientEmail{u"SendClientEmail", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kSendClientPopup{u"SendClientPopup", 0};
}  // namespace rule_restrictions_view

// Block 26: the page sizes of a rule.
namespace rule_page_sizes {
// A plain link table with one row per rule and page size. A rule for three sizes takes three rows,
// all with the same RuleID, so deleting by RuleID removes them together, and removing one size
// needs both columns.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"[RulePageSizes]", u"RuleID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kRuleID{u"RuleID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPageSizeID{u"PageSizeID", 0, 0};
}  // namespace rule_page_sizes

// Block 27: restrictions by printer.
namespace restrictions_by_printer {
// The table behind the LEFT JOIN of kSelectPrinterRestrictions in owner_restrictions: Priority,
// the four values and OverrideActionID reach that query from here.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"[RestrictionsByPrinter]", u"PrinterID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterID{u"PrinterID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionTypeID{u"RestrictionTypeID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPriority{u"Priority", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kBoolVal{u"BoolVal", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLongVal{u"LongVal", 0, 0};
[[gnu::used]] const CSchemaStringColumn kStringVal{u"StringVal", u"", 1023};
[[gnu::used]] constexpr CSchemaDoubleColumn kFloatVal{u"FloatVal", 0.0};
// The second argument is 1 here, while the columns of the same name in owner_rules and
// owner_restrictions pass 0.
[[gnu::used]] constexpr CSchemaIntColumn kOverrideActionID{u"OverrideActionID", 1, 0};
// Reads the finished view instead of joining the tables. PrinterID is NULL has to be asked for
// explicitly, since a comparison with a number is never true for NULL; it brings in the rows that
// belong to no printer. A type whose rows in the view all carry other printers' IDs gives no row
// here, whereas the namesake in owner_restrictions still lists it. This one has no ORDER BY, so
// the caller must sort by Priority if order matters.
[[gnu::used]] constexpr CSchemaStatement kSelectPrinterRestrictions{
    u"SELECT [RestrictionTypeID],[PrinterID],[Priority],[RestrictionTypeDescription],[BoolVal],[LongVal],"
    u"[StringVal],[FloatVal],[OverrideActionID],[JobAction],[Message],[SendClientEmail] ,"
    u"[SendClientPopup] FROM[dbo].[PrinterRestrictions] WHERE PrinterID = %d OR PrinterID is NULL",
    1, 1};
}  // namespace restrictions_by_printer

// Block 28: rules and restrictions of a printer.
namespace rules_and_restrictions_by_printer_view {
// The printer's ID appears in the table entry alone; unlike restrictions_by_printer, this block
// has no separate PrinterID column. The columns below are the same, in the same order, as those of
// rules_and_restrictions_by_user_view, and the two blocks should be changed together.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"RulesAndRestrictionsByPrinterView", u"PrinterID",
                                            0};
[[gnu::used]] constexpr CSchemaIntColumn kPriority{u"Priority", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionTypeID{u"RestrictionTypeID", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kBoolVal{u"BoolVal", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLongVal{u"LongVal", 0, 0};
[[gnu::used]] const CSchemaStringColumn kStringVal{u"StringVal", u"", 1023};
[[gnu::used]] constexpr CSchemaDoubleColumn kFloatVal{u"FloatVal", 0.0};
// Rule columns and restriction columns share one row here, so the row gives a restriction's values
// together with the rule and action IDs. This block lists no Message or JobAction; those details
// have to be fetched through ActionID.
[[gnu::used]] constexpr CSchemaIntColumn kRuleID{u"RuleID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kRuleName{u"RuleName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kAppliedLogic{u"AppliedLogic", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kActionID{u"ActionID", 0, 0};
}  // namespace rules_and_restrictions_by_printer_view

// Block 29: the page sizes of a printer's restriction.
namespace restrictions_by_printer_page_sizes {
// Links a printer to page sizes, one row for each pair, in the way rule_page_sizes does for rules.
// PrinterID alone therefore selects all sizes of a printer.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"[RestrictionsByPrinterPrinterPageSizes]",
                                            u"PrinterID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterID{u"PrinterID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPageSizeID{u"PageSizeID", 0, 0};
}  // namespace restrictions_by_printer_page_sizes

// Block 30: rules and restrictions of a user.
namespace rules_and_restrictions_by_user_view {
// The user counterpart of the printer view above. UserID is named in the table entry alone, so a
// reader who wants it in the result has to take the name from kTable.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::View, u"RulesAndRestrictionsByUserView", u"UserID", 0};
[[gnu::used]] constexpr CSchemaIntColumn kPriority{u"Priority", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionTypeID{u"RestrictionTypeID", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kBoolVal{u"BoolVal", 0};
[[gnu::used]] constexpr CSchemaIntColumn kLongVal{u"LongVal", 0, 0};
[[gnu::used]] const CSchemaStringColumn kStringVal{u"StringVal", u"", 1023};
[[gnu::used]] constexpr CSchemaDoubleColumn kFloatVal{u"FloatVal", 0.0};
[[gnu::used]] constexpr CSchemaIntColumn kRuleID{u"RuleID", 0, 0};
[[gnu::used]] const CSchemaStringColumn kRuleName{u"RuleName", u"", 1023};
[[gnu::used]] constexpr CSchemaIntColumn kAppliedLogic{u"AppliedLogic", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kActionID{u"ActionID", 0, 0};
}  // namespace rules_and_restrictions_by_user_view

// Block 31: print jobs.
namespace jobs {
// JobID is the database's own key. It is also the number to expect in the LastJobID columns of
// other blocks, not the spooler's job number below.
[[gnu::used]] constexpr CSchemaTable kTable{SchemaObjectKind::Table, u"Jobs", u"JobID", 0};
[[gnu::used]] const CSchemaStringColumn kJobGUID{u"JobGUID", u"", 1023};
// JOB_INFO is the name of the Windows spooler's job structures, whose JobId is assigned by the
// spooler. Such numbers are not unique over time or between printers, so a row must be found by
// JobID, or by this number together with the printer and the time.
[[gnu::used]] constexpr CSchemaIntColumn kJOB_INFO_JobId{u"JOB_INFO_JobId", 0, 0};
// A second spooler number in the same row, kept apart from the document's own. Spooler events for
// a job may therefore have to be matched against both columns.
[[gnu::used]] constexpr CSchemaIntColumn kCoverSheet_JOB_INFO_JobId{u"CoverSheet_JOB_INFO_JobId", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kUserID{u"UserID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPrimaryGroupID{u"PrimaryGroupID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kOrganizationalUnitID{u"OrganizationalUnitID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterID{u"PrinterID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kDepartmentID{u"DepartmentID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kJobType{u"JobType", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kState{u"State", 0, 0};
// The restriction type, the rule and the action applied to a job are three separate ID columns,
// all with a second argument of 1, while RestrictionSource below passes 0 like an ordinary int
// column.
[[gnu::used]] constexpr CSchemaIntColumn kAppliedRestrictionTypeID{u"AppliedRestrictionTypeID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kAppliedRuleID{u"AppliedRuleID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionActionID{u"RestrictionActionID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kRestrictionSource{u"RestrictionSource", 0, 0};
[[gnu::used]] const CSchemaStringColumn kSourceHost{u"SourceHost", u"", 1023};
[[gnu::used]] const CSchemaStringColumn kDocumentName{u"DocumentName", u"", 1023};
// In UTC, as is TimeSubmittedUTC, so the two can be compared or subtracted directly, without a
// zone conversion.
[[gnu::used]] const CSchemaTimeColumn kJobExpirationUTC{u"JobExpirationUTC"};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterBillingOptionID{u"PrinterBillingOptionID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPrinterConfirmationOptionID{u"PrinterConfirmationOptionID", 1, 0};
[[gnu::used]] const CSchemaTimeColumn kTimeSubmittedUTC{u"TimeSubmittedUTC"};
[[gnu::used]] constexpr CSchemaIntColumn kMonoPages{u"MonoPages", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kColorPages{u"ColorPages", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPages{u"Pages", 0, 0};
// The one int column of this block whose last argument is 1; the others pass 0.
[[gnu::used]] constexpr CSchemaIntColumn kCopies{u"Copies", 0, 1};
// MonoPages, ColorPages, Pages, Copies and TotalPages are independent int columns, and the schema
// states no formula between them. Code that changes one should not expect another to follow from
// these declarations.
[[gnu::used]] constexpr CSchemaIntColumn kTotalPages{u"TotalPages", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kJobLanguage{u"JobLanguage", 0, 0};
// Passes 0 as its second argument, unlike most ID columns of this block, such as PageSizeID and
// BalanceID, which pass 1.
[[gnu::used]] constexpr CSchemaIntColumn kBillingID{u"BillingID", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBillable{u"Billable", 0, 0};
[[gnu::used]] constexpr CSchemaBoolColumn kContainsColor{u"ContainsColor", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kDuplex{u"Duplex", 0};
[[gnu::used]] constexpr CSchemaIntColumn kEconomode{u"Economode", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCoverage{u"Coverage", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kByteSize{u"ByteSize", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kPageSizeID{u"PageSizeID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kCostMethod{u"CostMethod", 0, 0};
[[gnu::used]] constexpr CSchemaIntColumn kBalanceID{u"BalanceID", 1, 0};
[[gnu::used]] constexpr CSchemaIntColumn kMediaID{u"MediaID", 1, 0};
// The unit costs have the same names as in printers but are columns of the job itself. A job row
// can thus keep the rates it was charged at, and totals for old jobs should be worked out from
// these and not from the printer's current ones.
[[gnu::used]] constexpr CSchemaDoubleColumn kMonoCostPerUnit{u"MonoCostPerUnit", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kColorCostPerUnit{u"ColorCostPerUnit", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kCoverageCostAdjustment{u"CoverageCostAdjustment", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kDuplexSavings{u"DuplexSavings", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kEconomodeSavings{u"EconomodeSavings", 0.0};
// Stored beside its likely parts as one more double. Sums over many jobs gather rounding error, so
// round at the end and not by testing two totals for exact equality.
[[gnu::used]] constexpr CSchemaDoubleColumn kTotalCost{u"TotalCost", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kPaperCost{u"PaperCost", 0.0};
[[gnu::used]] constexpr CSchemaDoubleColumn kInkCost{u"InkCost", 0.0};
[[gnu::used]] constexpr CSchemaBoolColumn kCollated{u"Collated", 0};
[[gnu::used]] constexpr CSchemaBoolColumn kPrinterInError{u"PrinterInError", 0};
[[gnu::used]] constexpr CSchemaIntColumn kEstimatedTimeToPrint{u"EstimatedTimeToPrint", 0, 0};
}  // namespace jobs
}  // namespace schema
