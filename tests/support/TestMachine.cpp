/*
 * Sets up and takes down what a test runs in: a temporary folder, an emulated machine inside it,
 * and installer sessions on top. A session notes how many registry keys and handles are open when
 * it begins and fails the test if the numbers differ at its end.
 */
#include "support/TestMachine.h"

#include <cstdlib>
#include <stdexcept>

#include "machine/Clock.h"
#include "machine/RegistryStore.h"
#include "win32/Console.h"
#include "win32/Handles.h"
#include "win32/Registry.h"
#include "win32/SystemInfo.h"

namespace kr::test {

TemporaryFolder::TemporaryFolder() {
  // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
  // afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "krtest-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  // The error code keeps both calls from throwing, which in a destructor would end the program.
  // The owner's rights are added first because a folder without them cannot be emptied.
  std::error_code ec;
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

TestMachine::TestMachine() {
  machine::Machine::init(root().string());
  // The machine must be current before the name is set, since setComputerName writes to the
  // current machine.
  machine::Machine::use(root().string());
  machine::useVirtualClock(kTestEpochMs);
  setComputerName("PC01");
}

// The machine is released here, before the member folder_ is destroyed and its files are removed.
TestMachine::~TestMachine() { machine::Machine::release(); }

void TestMachine::setComputerName(const std::string& name) {
  machine::registry::setString(machine().db(), machine::registry::Root::LocalMachine, machine::kComputerNameKey,
                               "ComputerName", name);
}

namespace {

// The open handles of the process, its standard streams among them: a process has those
// from its start, whenever the stand-in first hands them out.
std::size_t openHandlesWithStandardStreams() {
  GetStdHandle(STD_INPUT_HANDLE);
  return win32::openHandleCount();
}

}  // namespace

// Members are initialised in the order of their declaration, so the session is open before the
// counts are taken and whatever it opened itself is part of them.
TestSession::TestSession(msi::Properties properties)
    : handle_(msi::openSession(std::move(properties))),
      openKeysBefore_(win32::openRegistryKeyCount()),
      openHandlesBefore_(openHandlesWithStandardStreams()) {}

TestSession::TestSession(msi::SessionEvents events, msi::Properties properties)
    : handle_(msi::openSession(std::move(properties), std::move(events))),
      openKeysBefore_(win32::openRegistryKeyCount()),
      openHandlesBefore_(openHandlesWithStandardStreams()) {}

TestSession::~TestSession() {
  // Compared before the session closes, because the first counts were taken with it open.
  EXPECT_EQ(win32::openRegistryKeyCount(), openKeysBefore_) << "registry keys left open in the session";
  EXPECT_EQ(win32::openHandleCount(), openHandlesBefore_) << "handles left open in the session";
  msi::closeSession(handle_);
}

// An undefined property and an empty one look the same here; has() tells them apart.
std::u16string TestSession::get(const std::u16string& name) const { return msi::property(handle_, name).value_or(u""); }

bool TestSession::has(const std::u16string& name) const { return msi::property(handle_, name).has_value(); }

}  // namespace kr::test
