#include "machine/Machine.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <sstream>

#include "crt/Time.h"
#include "machine/MachineModule.h"

namespace kr::machine {

namespace fs = std::filesystem;

namespace {

constexpr const char* kStateFile = "machine.db";
constexpr const char* kFormat = "1";
const std::string kCurrentDrive = "C:";

std::mutex& currentMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<Machine>& currentSlot() {
  static std::unique_ptr<Machine> machine;
  return machine;
}

// The open machine, read without the lock on every platform call.
std::atomic<Machine*> currentMachine{nullptr};

std::vector<MachineModule>& moduleList() {
  static std::vector<MachineModule> modules;
  return modules;
}

void createCoreSchema(SqliteDb& db) {
  db.exec(
      "CREATE TABLE machine_info(name TEXT PRIMARY KEY, value TEXT NOT NULL);"
      "CREATE TABLE facts(name TEXT PRIMARY KEY, value TEXT NOT NULL);");
}

void writeMachine(const std::string& stateFile) {
  SqliteDb db(stateFile, SqliteDb::Mode::Create);
  db.exec("PRAGMA journal_mode=WAL");
  Transaction tx(db);
  createCoreSchema(db);
  for (const auto& module : machineModules()) module.createSchema(db);
  for (const auto& module : machineModules())
    if (module.initDefaults) module.initDefaults(db);
  db.prepare("INSERT INTO machine_info(name, value) VALUES('format', ?1)").bind(1, std::string_view(kFormat)).run();
  tx.commit();
  db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
}

// Whether this process may change path. A path whose mode grants write access to no one
// counts as read-only also for a process that could override the mode (root).
bool writable(const fs::path& path) {
  if (::access(path.c_str(), W_OK) != 0) return false;
  std::error_code ec;
  const auto mode = fs::status(path, ec).permissions();
  const auto anyWrite = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  return !ec && (mode & anyWrite) != fs::perms::none;
}

// An exclusive lock on a folder between processes, held for the object's life.
class FolderLock {
 public:
  explicit FolderLock(const fs::path& folder) : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (fd_ < 0 || ::flock(fd_, LOCK_EX) != 0)
      throw MachineError("cannot create machine in " + folder.string() + ": " + std::strerror(errno));
  }
  ~FolderLock() { ::close(fd_); }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_;
};

std::set<std::string> entryNames(const fs::path& folder) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.insert(it->path().filename().string());
  return names;
}

void removeEntriesOtherThan(const fs::path& folder, const std::set<std::string>& keep) {
  std::error_code ec;
  for (const auto& name : entryNames(folder))
    if (!keep.count(name)) fs::remove_all(folder / name, ec);
}

// The URI that opens the state file for reading only, without the locks and journal files
// that a read-only folder cannot hold.
std::string readOnlyUri(const fs::path& state) {
  std::string uri = "file:";
  for (const char c : state.string()) {
    if (c == '%' || c == '?' || c == '#') {
      static const char* hex = "0123456789ABCDEF";
      uri += '%';
      uri += hex[static_cast<unsigned char>(c) >> 4];
      uri += hex[c & 15];
    } else {
      uri += c;
    }
  }
  return uri + "?immutable=1";
}

// Changes that a process left in the write-ahead log are only in the state file once a
// writer has folded them in; read without it, the machine would look older than it is.
void requireFoldedChanges(const std::string& root, const fs::path& state) {
  std::error_code ec;
  const auto pending = fs::file_size(state.string() + "-wal", ec);
  if (!ec && pending > 0)
    throw MachineError("machine in " + root + " is read-only and holds changes not yet written into " +
                       state.filename().string() + " (" + state.filename().string() +
                       "-wal): make the folder writable once so that they are folded in");
}

}  // namespace

bool isRootedWithoutDrive(std::string_view path) {
  const auto separator = [](char c) { return c == '\\' || c == '/'; };
  return !path.empty() && separator(path[0]) && !(path.size() > 1 && separator(path[1]));
}

const std::vector<MachineModule>& machineModules() { return moduleList(); }

ModuleRegistration::ModuleRegistration(MachineModule module) {
  auto& modules = moduleList();
  auto at = modules.begin();
  while (at != modules.end() && at->order <= module.order) ++at;
  modules.insert(at, module);
}

void Machine::init(const std::string& root) {
  if (!create(root)) throw MachineError("a machine already exists in " + root);
}

namespace {

// The folders of path that do not exist yet, the deepest first.
std::vector<fs::path> missingFolders(const fs::path& path) {
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path at = fs::absolute(path, ec); !at.empty() && !fs::exists(at, ec); at = at.parent_path()) {
    missing.push_back(at);
    if (at == at.parent_path()) break;
  }
  return missing;
}

// Takes away the folders a failed creation made, as far as they are empty.
void removeFolders(const std::vector<fs::path>& made) {
  std::error_code ec;
  for (const auto& folder : made) fs::remove(folder, ec);
}

}  // namespace

bool Machine::create(const std::string& root) {
  const auto made = missingFolders(root);
  std::error_code ec;
  fs::create_directories(root, ec);
  if (ec) {
    removeFolders(made);
    throw MachineError("cannot create machine folder " + root + ": " + ec.message());
  }
  // One creation at a time in a folder, so that processes that create the same machine
  // at once make it once.
  const FolderLock lock(root);
  const fs::path state = fs::path(root) / kStateFile;
  if (fs::exists(state, ec)) return false;
  if (ec) throw MachineError("cannot create machine in " + root + ": " + ec.message());
  if (!writable(root)) throw MachineError("cannot create machine in " + root + ": the folder is read-only");
  // Written under a temporary name and renamed, so a machine is either whole or absent:
  // whatever a failed creation wrote beside it is taken away again.
  const fs::path partial = fs::path(root) / "machine.db.partial";
  fs::remove(partial, ec);
  const auto before = entryNames(root);
  try {
    writeMachine(partial.string());
    // The system folders, where the default host executable (msiexec) lives.
    for (const char* folder : {"drive_c/Windows/System32", "drive_c/Windows/SysWOW64"})
      fs::create_directories(fs::path(root) / folder);
    fs::rename(partial, state);
  } catch (const std::exception& e) {
    removeEntriesOtherThan(root, before);
    removeFolders(made);
    throw MachineError("cannot create machine in " + root + ": " + e.what());
  }
  return true;
}

std::string Machine::defaultRoot() {
  if (const char* env = std::getenv("KR_MACHINE"); env && *env) return env;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return (fs::path(data) / "krsetup" / "machine").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "krsetup" / "machine").string();
}

Machine& Machine::current() {
  if (Machine* open = currentMachine.load(std::memory_order_acquire)) return *open;
  std::lock_guard lock(currentMutex());
  auto& slot = currentSlot();
  if (!slot) {
    const std::string root = defaultRoot();
    if (!std::getenv("KR_MACHINE") && !fs::exists(fs::path(root) / kStateFile)) create(root);
    slot = std::make_unique<Machine>(root);
    currentMachine.store(slot.get(), std::memory_order_release);
  }
  return *slot;
}

void Machine::use(const std::string& root) {
  auto machine = std::make_unique<Machine>(root);
  std::lock_guard lock(currentMutex());
  currentMachine.store(machine.get(), std::memory_order_release);
  currentSlot() = std::move(machine);
}

void Machine::release() {
  std::lock_guard lock(currentMutex());
  currentMachine.store(nullptr, std::memory_order_release);
  currentSlot().reset();
}

Machine::Machine(const std::string& root) : root_(root) { open(true); }

Machine::Machine(const std::string& root, PeerTag) : root_(root) { open(false); }

std::shared_ptr<Machine> Machine::openPeer(const std::string& root) {
  return std::shared_ptr<Machine>(new Machine(root, PeerTag{}));
}

bool Machine::holdsMachine(const std::string& root) { return fs::is_regular_file(fs::path(root) / kStateFile); }

void Machine::open(bool appliesTimeZone) {
  const std::string& root = root_;
  const fs::path state = fs::path(root) / kStateFile;
  if (!holdsMachine(root))
    throw MachineError(root + " is not a machine: it has no " + kStateFile +
                       " (create one with 'krsetup machine init')");
  readOnly_ = !writable(root) || !writable(state);
  if (readOnly_) requireFoldedChanges(root, state);
  try {
    db_ = std::make_unique<SqliteDb>(readOnly_ ? readOnlyUri(state) : state.string(),
                                     readOnly_ ? SqliteDb::Mode::ReadOnly : SqliteDb::Mode::OpenExisting);
    auto format = db_->prepare("SELECT value FROM machine_info WHERE name = 'format'");
    if (!format.step() || format.text(0) != kFormat)
      throw MachineError("machine in " + root + " is damaged or of another format");
    loadFacts();
    if (appliesTimeZone) applyTimeZone(fact("time.zone").value_or("UTC0"));
  } catch (const StoreError& e) {
    throw MachineError("machine in " + root + " cannot be read: " + e.what());
  }
}

void Machine::loadFacts() {
  std::lock_guard lock(db_->mutex());
  auto rows = db_->prepare("SELECT name, value FROM facts");
  while (rows.step()) facts_[rows.text(0)] = rows.text(1);
}

std::optional<std::string> Machine::fact(std::string_view name) const {
  if (auto o = overrides_.find(name); o != overrides_.end()) return o->second;
  if (auto f = facts_.find(name); f != facts_.end()) return f->second;
  return std::nullopt;
}

bool Machine::flag(std::string_view name) const {
  const std::string* value = nullptr;
  if (auto o = overrides_.find(name); o != overrides_.end())
    value = &o->second;
  else if (auto f = facts_.find(name); f != facts_.end())
    value = &f->second;
  return value && (*value == "1" || *value == "yes" || *value == "true");
}

void Machine::setFact(const std::string& name, const std::string& value) {
  if (readOnly_) throw StoreError("machine folder " + root_ + " is read-only");
  std::lock_guard lock(db_->mutex());
  db_->prepare("INSERT INTO facts(name, value) VALUES(?1, ?2) ON CONFLICT(name) DO UPDATE SET value = ?2")
      .bind(1, name)
      .bind(2, value)
      .run();
  facts_[name] = value;
  if (name == "time.zone") applyTimeZone(value);
}

void Machine::overrideFact(const std::string& name, const std::string& value) {
  overrides_[name] = value;
  if (name == "time.zone") applyTimeZone(value);
}

std::map<std::string, std::string> Machine::facts() const {
  std::map<std::string, std::string> all(facts_.begin(), facts_.end());
  for (const auto& [name, value] : overrides_) all[name] = value;
  return all;
}

std::string Machine::hostPath(const std::string& givenPath) const {
  // A path rooted without a drive is on the process's current drive, the system drive C:.
  const std::string path = isRootedWithoutDrive(givenPath) ? kCurrentDrive + givenPath : givenPath;
  if (path.size() < 2 || path[1] != ':' || !std::isalpha(static_cast<unsigned char>(path[0]))) return {};
  // "." and ".." are resolved as Windows resolves them: ".." at the root of a drive stays
  // there, so no path leaves its drive folder.
  std::string windowsRest = path.substr(2);
  std::replace(windowsRest.begin(), windowsRest.end(), '/', '\\');
  std::vector<std::string> parts;
  std::string part;
  std::istringstream rest(windowsRest);
  while (std::getline(rest, part, '\\')) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  fs::path host =
      fs::path(root_) / (std::string("drive_") + static_cast<char>(std::tolower(static_cast<unsigned char>(path[0]))));
  for (const auto& name : parts) host /= name;
  if (!parts.empty() && windowsRest.back() == '\\') host /= "";
  return host.string();
}

}  // namespace kr::machine
