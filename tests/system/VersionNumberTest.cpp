/*
 * Checks CVersionNumber three ways: built from UTF-16 text, parsed over a record that already
 * holds values, and compared with operator<. The tests run tables of cases, and partsOf gathers
 * the four fields into one Parts value so that a single comparison covers them. SCOPED_TRACE adds
 * a case's text to a failure, since the cases of a loop share the same assertion lines.
 */
#include <gtest/gtest.h>

#include <string>

#include "system/VersionNumber.h"

namespace {

struct Parts {
  std::uint32_t major, minor, build, revision;
  bool operator==(const Parts&) const = default;
};

Parts partsOf(const CVersionNumber& v) { return {v.m_major, v.m_minor, v.m_build, v.m_revision}; }

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of Parts.
void PrintTo(const Parts& p, std::ostream* os) {
  *os << p.major << "." << p.minor << "." << p.build << "." << p.revision;
}

// Numbers beyond 32 bits keep their low 32 bits: 99999999999 - 23 * 4294967296 = 1215752191.
TEST(VersionNumberTest, ReadsTheTextIntoFourParts) {
  const struct {
    const char16_t* text;
    Parts constructed;  // through the constructor
    Parts parsedOver;   // through Parse on a record that held 1.2.3.4
    // What Parse returns: true once four numbers are read, even with text after them.
    bool complete;
  } cases[] = {
      {u"9.6.84.4680", {9, 6, 84, 4680}, {9, 6, 84, 4680}, true},
      {u"9.6", {9, 6, 0, 0}, {9, 6, 3, 4}, false},
      {u"", {0, 0, 0, 0}, {1, 2, 3, 4}, false},
      {u"   ", {0, 0, 0, 0}, {1, 2, 3, 4}, false},
      {u"1..2.3", {1, 0, 0, 0}, {1, 2, 3, 4}, false},
      {u"7.", {7, 0, 0, 0}, {7, 2, 3, 4}, false},
      {u"1.2.3.4.5", {1, 2, 3, 4}, {1, 2, 3, 4}, true},
      {u"5.6.7.8beta", {5, 6, 7, 8}, {5, 6, 7, 8}, true},
      {u"v9.6.84.4680", {0, 0, 0, 0}, {1, 2, 3, 4}, false},
      {u"9.6.x.1", {9, 6, 0, 0}, {9, 6, 3, 4}, false},
      // White space is skipped before each number, never before a point.
      {u" 9. 6.\t84. 4680", {9, 6, 84, 4680}, {9, 6, 84, 4680}, true},
      {u"9 .6.84.4680", {9, 0, 0, 0}, {9, 2, 3, 4}, false},
      // Signs, and numbers kept as their 32-bit pattern.
      {u"+9.-1.0.-2", {9, 4294967295u, 0, 4294967294u}, {9, 4294967295u, 0, 4294967294u}, true},
      {u"9.-.1.1", {9, 0, 0, 0}, {9, 2, 3, 4}, false},
      {u"2147483648.4294967295.4294967296.4294967297",
       {2147483648u, 4294967295u, 0, 1},
       {2147483648u, 4294967295u, 0, 1},
       true},
      {u"99999999999.0.0.0", {1215752191u, 0, 0, 0}, {1215752191u, 0, 0, 0}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
    EXPECT_EQ(partsOf(CVersionNumber(c.text)), c.constructed);
    CVersionNumber held(u"1.2.3.4");
    EXPECT_EQ(held.Parse(c.text), c.complete);
    EXPECT_EQ(partsOf(held), c.parsedOver);
  }
}

TEST(VersionNumberTest, OrdersPartByPartAsUnsignedNumbers) {
  // A part of -1 is held as 4294967295, so it sorts above 4294967294.
  const struct {
    const char16_t* smaller;
    const char16_t* larger;
  } cases[] = {
      {u"1.9.0.0", u"1.10.0.0"},     {u"1.99.99.99", u"2.0.0.0"}, {u"9.2.0.15", u"9.2.0.16"},
      {u"9.2.0.16", u"9.2.1.0"},     {u"0.0.0.0", u"0.0.0.1"},    {u"4294967294.0.0.0", u"-1.0.0.0"},
      {u"9.6.84.4680", u"9.6.-1.0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.smaller, c.smaller + std::char_traits<char16_t>::length(c.smaller)));
    EXPECT_TRUE(CVersionNumber(c.smaller) < CVersionNumber(c.larger));
    EXPECT_FALSE(CVersionNumber(c.larger) < CVersionNumber(c.smaller));
  }
  EXPECT_FALSE(CVersionNumber(u"9.6.84.4680") < CVersionNumber(u"9.6.84.4680"));
  EXPECT_FALSE(CVersionNumber() < CVersionNumber());
}

}  // namespace
