// The salts of the three stored-value cipher forms. They are settings under the product
// key, so that a site can choose its own; absent values take the defaults below.
#pragma once

#include <string>

struct ValueSalts {
  std::string basic = "plumx907";
  std::string dated = "kq908071";
  std::string databaseBound = "wro67089";
};

// Names of the settings ("CipherSaltBasic" …) under the product key.
inline constexpr const char16_t* kBasicSaltValue = u"CipherSaltBasic";
inline constexpr const char16_t* kDatedSaltValue = u"CipherSaltDated";
inline constexpr const char16_t* kDatabaseBoundSaltValue = u"CipherSaltDatabaseBound";

// The salts as the product key holds them, in the product's registry view. A value that is
// absent, or whose key cannot be opened, takes its default. A value that is present is
// taken as it stands; one that is not 8 printable ASCII characters then fails the cipher.
ValueSalts ReadValueSalts();
