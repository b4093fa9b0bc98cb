#include "support/TestMachine.h"

#include <cstdlib>
#include <stdexcept>

#include "machine/Clock.h"
#include "machine/RegistryStore.h"
#include "win32/SystemInfo.h"

namespace kr::test {

TemporaryFolder::TemporaryFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "krtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

TestMachine::TestMachine() {
  machine::Machine::init(root().string());
  machine::Machine::use(root().string());
  machine::useVirtualClock(kTestEpochMs);
  setComputerName("PC01");
}

TestMachine::~TestMachine() { machine::Machine::release(); }

void TestMachine::setComputerName(const std::string& name) {
  machine::registry::setString(machine().db(), machine::registry::Root::LocalMachine, machine::kComputerNameKey,
                               "ComputerName", name);
}

TestSession::TestSession(msi::Properties properties) : handle_(msi::openSession(std::move(properties))) {}

TestSession::TestSession(msi::SessionEvents events, msi::Properties properties)
    : handle_(msi::openSession(std::move(properties), std::move(events))) {}

TestSession::~TestSession() { msi::closeSession(handle_); }

std::u16string TestSession::get(const std::u16string& name) const { return msi::property(handle_, name).value_or(u""); }

bool TestSession::has(const std::u16string& name) const { return msi::property(handle_, name).has_value(); }

}  // namespace kr::test
