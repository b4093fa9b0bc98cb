/*
 * Answers questions about the running process from the facts of the current machine: its pseudo
 * handle, WOW64 flag, image path and version resource. The resource calls pass one pointer along:
 * FindResourceW hands out the address of a built block, LoadResource and LockResource return that
 * same address, and SizeofResource gives the fixed block size. Blocks sit in a mutex-guarded map
 * and are not freed. The calls that read the machine turn exceptions into ERROR_GEN_FAILURE, so
 * none crosses the C boundary.
 */
#include "win32/Process.h"

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

#include "crt/Utf.h"
#include "machine/Faults.h"
#include "machine/Machine.h"

namespace {

using kr::machine::Machine;

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// The host executable's version resource: a VS_VERSIONINFO block whose VS_FIXEDFILEINFO
// starts at byte 40, built from the machine's "process.file_version".
struct VersionResource {
  std::array<std::uint8_t, 92> block{};
  bool present = false;
};

void put16(std::uint8_t* at, std::uint16_t v) { std::memcpy(at, &v, 2); }
void put32(std::uint8_t* at, std::uint32_t v) { std::memcpy(at, &v, 4); }

// Accepts exactly four dotted numbers up to 65535, since two of them share one 32-bit field:
// "10.0.19041.1" gives 10, 0, 19041 and 1, while "10.0.19041" or trailing text fails.
bool parseVersion(const std::string& text, std::uint32_t parts[4]) {
  std::istringstream in(text);
  for (int i = 0; i < 4; ++i) {
    unsigned long part = 0;
    if (!(in >> part) || part > 0xFFFF) return false;
    parts[i] = static_cast<std::uint32_t>(part);
    if (i < 3 && in.get() != '.') return false;
  }
  return in.peek() == std::char_traits<char>::eof();
}

VersionResource buildVersionResource(const std::string& version) {
  VersionResource resource;
  std::uint32_t parts[4];
  if (!parseVersion(version, parts)) return resource;
  auto* b = resource.block.data();
  put16(b, static_cast<std::uint16_t>(resource.block.size()));
  put16(b + 2, 52);
  put16(b + 4, 0);
  const char16_t key[] = u"VS_VERSION_INFO";
  // The 16 characters, terminator included, take bytes 6 to 37; bytes 38 and 39 stay zero as
  // padding, so that the fixed info starts at 40.
  std::memcpy(b + 6, key, sizeof key);
  put32(b + 40, 0xFEEF04BD);
  put32(b + 44, 0x00010000);
  put32(b + 48, parts[0] << 16 | parts[1]);
  // For 10.0.19041.1 the high half above is 0x000A0000 and this low half is 0x4A610001.
  put32(b + 52, parts[2] << 16 | parts[3]);
  put32(b + 56, parts[0] << 16 | parts[1]);
  put32(b + 60, parts[2] << 16 | parts[3]);
  put32(b + 72, 0x00040004);
  put32(b + 76, 1);
  resource.present = true;
  return resource;
}

// The block for the machine's current file version. Blocks are kept for the life of the
// process, so a pointer that FindResourceW gave stays valid when the fact changes.
const VersionResource& versionResource() {
  static std::mutex m;
  static std::map<std::string, std::unique_ptr<VersionResource>> blocks;
  const std::string version = Machine::current().fact("process.file_version").value_or("");
  std::lock_guard lock(m);
  // A new entry is null until its block is built, so a build that throws is tried again at the
  // next call. A malformed version is kept too, as a block with present false.
  auto& block = blocks[version];
  if (!block) block = std::make_unique<VersionResource>(buildVersionResource(version));
  return *block;
}

}  // namespace

extern "C" {

HANDLE WINAPI GetCurrentProcess() { return kCurrentProcess; }

BOOL WINAPI IsWow64Process(HANDLE process, PBOOL wow64) {
  if (process != kCurrentProcess || !wow64) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  try {
    if (auto code = kr::machine::takeFault("IsWow64Process")) {
      SetLastError(static_cast<DWORD>(*code));
      return FALSE;
    }
    *wow64 = Machine::current().flag("process.wow64") ? TRUE : FALSE;
    return TRUE;
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
}

DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
  if (module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  std::u16string path;
  try {
    path = kr::fromUtf8(Machine::current().fact("process.image").value_or(""));
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // Must come before the copy, because size - 1 would wrap round for zero.
  if (size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path that does not fit is cut and terminated, and the full size is returned.
  const std::size_t n = path.size() < size ? path.size() : size - 1;
  std::memcpy(fileName, path.data(), n * sizeof(WCHAR));
  fileName[n] = u'\0';
  // An 8-character path fits in size 9 and returns 8; with size 8 it is cut to 7 characters and
  // also returns 8, so the last error tells the two apart.
  if (path.size() >= size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(n);
}

HRSRC WINAPI FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  // Compares the pointer itself, so only the integer id matches, not a string that spells it.
  if (module || type != RT_VERSION) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  try {
    const auto& resource = versionResource();
    if (!resource.present) {
      SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
      return nullptr;
    }
    if (name != MAKEINTRESOURCEW(1)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<HRSRC>(const_cast<std::uint8_t*>(resource.block.data()));
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return nullptr;
  }
}

HGLOBAL WINAPI LoadResource(HMODULE, HRSRC resource) {
  if (!resource) SetLastError(ERROR_INVALID_HANDLE);
  return resource;
}

LPVOID WINAPI LockResource(HGLOBAL data) { return data; }

DWORD WINAPI SizeofResource(HMODULE, HRSRC resource) {
  return resource ? static_cast<DWORD>(std::tuple_size_v<decltype(VersionResource::block)>) : 0;
}

}  // extern "C"
