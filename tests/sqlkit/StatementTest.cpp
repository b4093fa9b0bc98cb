#include <gtest/gtest.h>

#include "SqlKitFixture.h"

namespace kr::test {
namespace {

class StatementTest : public SqlKitTest {
 protected:
  void SetUp() override {
    SqlKitTest::SetUp();
    connection_ = connect(u"PC01\\KRV@KRV");
    run(*connection_,
        u"CREATE TABLE Services (ServiceID int IDENTITY(1,1) NOT NULL PRIMARY KEY, NetBIOSName nvarchar(64) NOT NULL,"
        u" [Type] int NOT NULL, Active bit NOT NULL, [Version] nvarchar(32) NULL, ConditionBits int NOT NULL DEFAULT "
        u"0)");
  }

  void addService(const SAString& name, int type, bool active, const SAString& version) {
    SACommand insert;
    insert.setConnection(connection_.get());
    insert.setCommandText(
        u"INSERT INTO Services (NetBIOSName, [Type], Active, [Version]) VALUES (:name, :type, :active, :version)");
    insert.Param(u"name").setAsString() = name;
    insert.Param(u"TYPE").setAsLong() = type;
    insert.Param(u"Active").setAsBool() = active;
    if (version.empty())
      insert.Param(u"version").setAsNull();
    else
      insert.Param(u"version").setAsString() = version;
    insert.Execute();
  }

  std::unique_ptr<SAConnection> connection_;
};

TEST_F(StatementTest, SelectsTheFirstRowWithTopAndReadsFieldsByNameAndNumber) {
  addService(u"SRV1", 3, true, u"10.1");
  addService(u"SRV2", 1, true, {});
  SACommand select;
  select.setConnection(connection_.get());
  select.setCommandText(
      u"Select Top 1 ServiceID,[Type] FROM [Services] Where NetBIOSName = :server AND Active=:DRA_ACTIVE ");
  select.Param(u"server").setAsString() = u"srv2";
  select.Param(u"dra_active").setAsBool() = true;
  select.Execute();
  ASSERT_TRUE(select.isResultSet());
  ASSERT_TRUE(select.FetchNext());
  EXPECT_EQ(select.Field(u"serviceid").asLong(), 2);
  EXPECT_EQ(select.Field(2).asLong(), 1);
  EXPECT_FALSE(select.FetchNext());
}

}  // namespace
}  // namespace kr::test
