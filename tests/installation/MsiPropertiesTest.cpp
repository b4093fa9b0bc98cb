// GetMsiProperty and IsMsiPropertyTrue read through an installer session as the actions do.
#include <gtest/gtest.h>

#include "MsiProperties.h"
#include "crt/Utf.h"
#include "support/TestMachine.h"

namespace {

using kr::test::MachineTest;
using kr::test::TestSession;

class MsiPropertiesTest : public MachineTest {};

TEST_F(MsiPropertiesTest, GetMsiPropertyGivesTheValueOrEmptyText) {
  struct Case {
    const char* what;
    std::u16string value;
    std::u16string expected;
  };
  // The longest value that is returned: with one character more the result is empty text, not a
  // cut copy, so a caller cannot tell a value that is too long from a missing one.
  const std::u16string longest(1023, u'x');
  const Case cases[] = {
      {"plain value", u"C:\\Logs\\", u"C:\\Logs\\"},
      {"1023 characters fit with the terminator", longest, longest},
      {"1024 characters do not fit", std::u16string(1024, u'x'), u""},
      {"far too long", std::u16string(5000, u'y'), u""},
      {"the empty-braces marker", u"{}", u""},
      {"braces with more text stay", u"{}x", u"{}x"},
      {"a single brace stays", u"{", u"{"},
  };
  for (const auto& c : cases) {
    // A session for each case, so that P holds this value alone.
    TestSession session({{u"P", c.value}});
    EXPECT_EQ(GetMsiProperty(session, u"P"), c.expected) << c.what;
  }
}

TEST_F(MsiPropertiesTest, GetMsiPropertyOfUndefinedPropertyOrBadHandleIsEmpty) {
  TestSession session(kr::msi::Properties{{u"OTHER", u"1"}});
  EXPECT_EQ(GetMsiProperty(session, u"P"), u"");
  // OTHER is defined in the open session, so the empty result comes from the handle, which is
  // moved by 1000 to name no open session.
  EXPECT_EQ(GetMsiProperty(session.handle() + 1000, u"OTHER"), u"");
}

TEST_F(MsiPropertiesTest, IsMsiPropertyTrueOnTheValuesThePackageWrites) {
  struct Case {
    std::u16string value;
    bool expected;
  };
  // Only empty text, "{}", "0" and "no" in any letter case count as false. The comparison takes
  // the whole text, so "00", " 0" and "no " are true, and so is "false". The 1024 ones are false
  // because the value does not fit and is read as empty, while 1023 of them are still true.
  const Case cases[] = {
      {u"1", true},
      {u"yes", true},
      {u"00", true},
      {u" 0", true},
      {u"0 ", true},
      {u"false", true},
      {u"off", true},
      {u"no ", true},
      {u"{}x", true},
      {u"", false},
      {u"{}", false},
      {u"0", false},
      {u"no", false},
      {u"No", false},
      {u"NO", false},
      {u"nO", false},
      {std::u16string(1023, u'1'), true},
      {std::u16string(1024, u'1'), false},
  };
  for (const auto& c : cases) {
    TestSession session({{u"FLAG", c.value}});
    // The length is printed with the first 20 characters because the two long values differ in
    // nothing else.
    EXPECT_EQ(IsMsiPropertyTrue(session, u"FLAG"), c.expected)
        << "value \"" << kr::toUtf8(c.value.substr(0, 20)) << "\" of " << c.value.size() << " characters";
  }
}

TEST_F(MsiPropertiesTest, IsMsiPropertyTrueOfUndefinedPropertyIsFalse) {
  TestSession session;
  EXPECT_FALSE(IsMsiPropertyTrue(session, u"FLAG"));
}

}  // namespace
