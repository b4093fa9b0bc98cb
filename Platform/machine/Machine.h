// The emulated machine behind the platform stand-ins: a folder with one SQLite state
// database (registry, facts, faults, clock …) and the files of its drives.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "machine/SqliteDb.h"

namespace kr::machine {

// A machine that cannot be created, opened or read; the message says which and why.
class KRAPI MachineError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "\x" or "/x": rooted, without a drive and not a UNC path ("\\server\share").
KRAPI bool isRootedWithoutDrive(std::string_view path);

class KRAPI Machine {
 public:
  // Creates a machine with the default profile in a new or empty folder.
  static void init(const std::string& root);
  // The machine this process works on; opened on first use from KR_MACHINE, else the
  // per-user default machine, which is created when absent.
  static Machine& current();
  // Makes the machine in root the current one (closing any other).
  static void use(const std::string& root);
  // Closes the current machine; the next use opens one again.
  static void release();
  static std::string defaultRoot();

  explicit Machine(const std::string& root);
  // Another machine of the network, opened beside the current one: the process keeps its
  // own time zone.
  static std::shared_ptr<Machine> openPeer(const std::string& root);
  // Whether a folder holds a machine: a peer's folder without one is a computer that is off.
  static bool holdsMachine(const std::string& root);

  const std::string& root() const { return root_; }
  bool readOnly() const { return readOnly_; }
  SqliteDb& db() { return *db_; }

  // Machine settings ("process.wow64", "clock.mode" …); a process override wins.
  std::optional<std::string> fact(std::string_view name) const;
  bool flag(std::string_view name) const;
  void setFact(const std::string& name, const std::string& value);
  // Overrides a fact for this process only (what one run of the host asks for).
  void overrideFact(const std::string& name, const std::string& value);
  std::map<std::string, std::string> facts() const;

  // The Linux path of a Windows path: "C:\x" is drive_c/x in the machine root, and a path
  // rooted without a drive ("\x" or "/x") is on the current drive, C:. Empty for a path
  // with no drive, such as a UNC path or a relative one.
  std::string hostPath(const std::string& windowsPathUtf8) const;

 private:
  // Creates the machine unless one exists; false when it did.
  static bool create(const std::string& root);
  struct PeerTag {};
  Machine(const std::string& root, PeerTag);
  void open(bool appliesTimeZone);
  void loadFacts();

  std::string root_;
  bool readOnly_ = false;
  std::unique_ptr<SqliteDb> db_;
  std::map<std::string, std::string, std::less<>> facts_;
  std::map<std::string, std::string, std::less<>> overrides_;
};

}  // namespace kr::machine
