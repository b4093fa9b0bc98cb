// The library's schema objects against the expected schema, block by block and field by field.
#include <string>

#include "SchemaFixture.h"

namespace kr::test {
namespace {

using SchemaDeclarationsTest = SchemaTest;

// Compares one instance's objects of one stream with the expected lines, block by block.
void expectBlocks(const std::vector<ExpectedBlock>& blocks, const std::vector<const FoundObject*>& found,
                  std::vector<std::string> ExpectedBlock::*lines) {
  std::size_t next = 0;
  for (const auto& block : blocks) {
    for (std::size_t i = 0; i < (block.*lines).size(); ++i, ++next) {
      SCOPED_TRACE("block " + std::to_string(block.number) + ", object " + std::to_string(i + 1) + " of its stream");
      ASSERT_LT(next, found.size());
      EXPECT_EQ(found[next]->line, (block.*lines)[i]);
    }
  }
  EXPECT_EQ(next, found.size());
}

TEST_F(SchemaDeclarationsTest, EveryBlockDeclaresWhatTheExpectedSchemaLists) {
  for (std::size_t i = 0; i < instances_.size(); ++i) {
    SCOPED_TRACE("instance " + std::to_string(i + 1));
    expectBlocks(expected_, instances_[i].constantObjects, &ExpectedBlock::constantObjects);
    expectBlocks(expected_, instances_[i].builtColumns, &ExpectedBlock::builtColumns);
  }
}

TEST_F(SchemaDeclarationsTest, OnlyTimeStringAndEmailColumnsLieInWritableData) {
  for (const auto& object : objects_) {
    const bool built = object.kind == 5 && object.type >= 4;
    EXPECT_EQ(object.readOnly, !built) << object.line;
  }
}

TEST_F(SchemaDeclarationsTest, EveryTagStartsAnObjectOfAKnownKind) {
  // Every word 900000 found is one object, each of a kind 1, 2, 4 or 5.
  ASSERT_EQ(objects_.size(), kInstancesInLibrary * 475);
  for (const auto& object : objects_)
    EXPECT_TRUE(object.kind == 1 || object.kind == 2 || object.kind == 4 || object.kind == 5) << object.line;
}

}  // namespace
}  // namespace kr::test
