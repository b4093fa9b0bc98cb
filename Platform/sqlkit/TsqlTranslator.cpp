/*
 * Runs a fresh Translator per batch, so no working state carries over.
 */
#include "sqlkit/TsqlTranslator.h"

#include "sqlkit/TsqlTranslation.h"

namespace kr::sqlkit {

Script translateBatch(std::u16string_view text, std::u16string_view masterSchema) {
  return Translator(text, masterSchema).run();
}

}  // namespace kr::sqlkit
