// Accounts for tests, added to the current test machine.
#pragma once

#include <string>

#include "machine/AccountStore.h"

namespace kr::test {

struct TestUser {
  // Any form krsetup account add takes: "svc", "CORP\svc", "svc@corp.example.com".
  std::string name;
  std::string password;
  bool administrator = false;
  bool enabled = true;
};

machine::accounts::Account addTestUser(const TestUser& user);

// Gives the test machine a primary DNS domain.
void setDnsDomain(const std::string& domain);

}  // namespace kr::test
