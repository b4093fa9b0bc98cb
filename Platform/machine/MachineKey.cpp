/*
 * Gives a machine its random key when it is created and reads it back on request. The module
 * registration hooks createKey into machine creation, which writes the key to a temporary file and
 * renames it to its final name beside the state database. machineKey reads that file anew on each
 * call and throws rather than return a partial key.
 */
#include "machine/MachineKey.h"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "machine/Machine.h"
#include "machine/MachineModule.h"

namespace kr::machine {

namespace {

namespace fs = std::filesystem;

constexpr const char* kKeyFile = "machine.key";

[[noreturn]] void fail(const std::string& what, const fs::path& path) {
  throw MachineError("cannot " + what + " the machine key " + path.string() + ": " + std::strerror(errno));
}

// Writes a new random key to a temporary file of the folder (mkstemp makes it 0600)
// and returns that file's path.
fs::path writeNewKey(const fs::path& folder) {
  MachineKey key;
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    throw MachineError("cannot make a machine key: no random bytes");
  // The temporary file lies in the machine folder itself, so the later rename stays on one file
  // system and replaces the key in one step.
  std::string pattern = (folder / (std::string(kKeyFile) + ".XXXXXX")).string();
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) fail("write", pattern);
  // Synced before the caller renames it, so that the final name does not come to stand for data
  // still unwritten after a crash.
  const bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
  OPENSSL_cleanse(key.data(), key.size());
  ::close(fd);
  if (!written) {
    ::unlink(pattern.c_str());
    fail("write", pattern);
  }
  return pattern;
}

void readKey(const fs::path& path, MachineKey& key) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      throw MachineError("the machine key " + path.string() +
                         " is missing: it is made with the machine and never again, so what the machine sealed "
                         "under it (stored passwords) cannot be opened; restore the file or make a new machine");
    fail("read", path);
  }
  struct stat info {};
  // The size is compared as well as the read count: a file of 33 bytes would still yield 32, yet
  // is refused.
  const bool whole = ::fstat(fd, &info) == 0 && info.st_size == static_cast<off_t>(key.size()) &&
                     ::read(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  ::close(fd);
  if (!whole) {
    OPENSSL_cleanse(key.data(), key.size());
    throw MachineError("the machine key " + path.string() + " is damaged: it must hold exactly " +
                       std::to_string(key.size()) + " bytes");
  }
}

// A new machine gets a new key, replacing whatever an earlier, unfinished creation left.
void createKey(SqliteDb& db) {
  // The hook receives only the database, so the folder is taken from the path of its main file.
  auto file = db.prepare("SELECT file FROM pragma_database_list WHERE name = 'main'");
  if (!file.step()) throw StoreError("the state database has no file");
  const fs::path folder = fs::path(file.text(0)).parent_path();
  const fs::path fresh = writeNewKey(folder);
  if (::rename(fresh.c_str(), (folder / kKeyFile).c_str()) != 0) {
    ::unlink(fresh.c_str());
    fail("create", folder / kKeyFile);
  }
}

// The key needs no table, but writeMachine calls createSchema unchecked, hence the empty function.
// Order -90 puts the key file in place before modules of order 0 fill in their defaults.
const ModuleRegistration registration{{"machine key", [](SqliteDb&) {}, createKey, -90}};

}  // namespace

MachineKey machineKey(const std::string& root) {
  MachineKey key;
  readKey(fs::path(root) / kKeyFile, key);
  return key;
}

}  // namespace kr::machine
