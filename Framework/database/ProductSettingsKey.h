// The product key opened read-only, as the database object reads its connection
// settings: never created, in the 64-bit view under WOW64, closed with the object.
#pragma once

#include <cstdint>
#include <string>

#include "win32/Registry.h"

namespace Database {

class ProductSettingsKey {
 public:
  ProductSettingsKey();
  ~ProductSettingsKey();
  ProductSettingsKey(const ProductSettingsKey&) = delete;
  ProductSettingsKey& operator=(const ProductSettingsKey&) = delete;

  bool IsOpen() const { return key_ != nullptr; }
  // A text of at most 2047 characters; false when the value is missing, longer, or empty.
  bool ReadText(const char16_t* name, std::u16string& text) const;
  // A 32-bit number; false (number 0) when it cannot be read.
  bool ReadNumber(const char16_t* name, std::uint32_t& number) const;

 private:
  HKEY key_ = nullptr;
};

}  // namespace Database
