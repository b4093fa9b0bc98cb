/*
 * Builds the schema columns that need run-time work: reading the clock or owning a string.
 */
#include "schema/SchemaObjects.h"

#include <utility>

#include "crt/Time.h"

CSchemaTimeColumn::CSchemaTimeColumn(LPCWSTR name)
    : CSchemaColumn(name, SchemaColumnType::Time), value(_time64(nullptr)) {}

// Stores maxLength beside the text without cutting or checking the text against it.
CSchemaStringColumn::CSchemaStringColumn(LPCWSTR name, const std::u16string& text, std::uint16_t maxLength)
    : CSchemaColumn(name, SchemaColumnType::WideString), text(text), maxLength(maxLength) {}

CSchemaEmailColumn::CSchemaEmailColumn(std::string text)
    : CSchemaColumn(u"Email", SchemaColumnType::Email), text(std::move(text)), maxLength(1023) {}
