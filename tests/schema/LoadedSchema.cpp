/*
 * Loads the library, finds its schema objects by scanning raw memory, and turns each into a line
 * to compare with the expected schema. schemaObjects takes the segments from the dynamic loader,
 * collects tag addresses from those without code, and has readObject decode the fields at each
 * address by kind. The layout is fixed here by offsets alone, so a change to the library's object
 * layout needs the same change here.
 */
#include "LoadedSchema.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kr::test {

namespace {

constexpr std::int32_t kTag = 900000;

struct Range {
  std::uintptr_t start = 0, end = 0;
  // The end is exclusive: a range ending at 0x1000 holds two bytes at 0xffe but not at 0xfff.
  bool contains(std::uintptr_t address, std::size_t size) const { return address >= start && address + size <= end; }
};

struct Segments {
  std::uintptr_t base = 0;
  std::vector<Range> all;   // every loaded segment, where a name may point
  std::vector<Range> data;  // the segments without code, where the objects lie
};

Segments librarySegments(void* handle) {
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0) throw std::runtime_error(dlerror());
  Segments segments;
  segments.base = map->l_addr;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* context) {
        auto& found = *static_cast<Segments*>(context);
        // Returning 0 moves on to the next loaded object and 1 stops the walk; the load address
        // picks out the library.
        if (info->dlpi_addr != found.base) return 0;
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type != PT_LOAD) continue;
          // Segment addresses in the header are relative to the load address. p_memsz rather than
          // the file size is used, so zero-initialised data is covered too.
          const Range range{info->dlpi_addr + header.p_vaddr, info->dlpi_addr + header.p_vaddr + header.p_memsz};
          found.all.push_back(range);
          if (!(header.p_flags & PF_X)) found.data.push_back(range);
        }
        return 1;
      },
      &segments);
  return segments;
}

// The mappings of this process that can be written.
std::vector<Range> writableMappings() {
  std::ifstream maps("/proc/self/maps");
  std::vector<Range> writable;
  for (std::string line; std::getline(maps, line);) {
    unsigned long start = 0, end = 0;
    char permissions[5] = {};
    // Permissions read like "rw-p", with the write flag second.
    if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, permissions) == 3 && permissions[1] == 'w')
      writable.push_back({start, end});
  }
  return writable;
}

// Under the address sanitizer, padding between objects is poisoned and may hold any word; an
// object itself never is.
bool poisoned(std::uintptr_t at) {
#if defined(__SANITIZE_ADDRESS__)
  return __asan_address_is_poisoned(reinterpret_cast<const void*>(at)) != 0;
#else
  (void)at;
  return false;
#endif
}

// Reads raw words, padding between objects included, which the address sanitizer would
// report as reads outside any object.
__attribute__((no_sanitize("address"))) void findTags(const Range& range, std::vector<const std::byte*>& tags) {
  // Rounds the start up to a multiple of 8, so 0x1003 becomes 0x1008; the loop condition keeps the
  // last 8-byte step inside the range.
  for (std::uintptr_t at = (range.start + 7) & ~std::uintptr_t{7}; at + 8 <= range.end; at += 8) {
    std::int32_t word;
    __builtin_memcpy(&word, reinterpret_cast<const void*>(at), sizeof word);
    if (word == kTag && !poisoned(at)) tags.push_back(reinterpret_cast<const std::byte*>(at));
  }
}

template <typename T>
T field(const std::byte* object, std::size_t offset) {
  // Copying bytes avoids reading through a pointer of a type that the memory was not declared
  // with.
  T value;
  __builtin_memcpy(&value, object + offset, sizeof value);
  return value;
}

// The zero-terminated UTF-16 text at a pointer field, which must lie in the library.
std::string text(const Segments& segments, const std::byte* object, std::size_t offset) {
  const auto address = field<std::uintptr_t>(object, offset);
  std::string utf8;
  for (std::uintptr_t at = address;; at += 2) {
    bool inside = false;
    // Each unit is checked before it is read, so a wrong pointer or a missing terminator ends in a
    // test failure, not a read outside the library.
    for (const auto& range : segments.all) inside = inside || range.contains(at, 2);
    if (!inside) {
      ADD_FAILURE() << "text pointer outside the library at object " << object;
      return "<outside>";
    }
    const char16_t unit = *reinterpret_cast<const char16_t*>(at);
    if (unit == 0) return utf8;
    if (unit == u'\t')
      utf8 += "\\t";
    else if (unit == u'\\')
      utf8 += "\\\\";
    else if (unit < 0x80)
      utf8 += static_cast<char>(unit);
    else
      utf8 += "\\u{" + std::to_string(unit) + "}";
  }
}

std::string number(double value) {
  char buffer[40];
  // Whole numbers keep one decimal, so 3 gives "3.0"; others get 17 significant digits, enough to
  // tell any two doubles apart, so 0.1 gives "0.10000000000000001".
  std::snprintf(buffer, sizeof buffer, value == std::trunc(value) && std::fabs(value) < 1e15 ? "%.1f" : "%.17g", value);
  return buffer;
}

// Columns: name at 8, type at 16, reserved word at 20, the values from 24.
void readColumn(const Segments& segments, FoundObject& object) {
  const std::byte* at = object.address;
  object.type = field<std::int32_t>(at, 16);
  std::ostringstream line;
  line << "column " << text(segments, at, 8);
  // The length follows the string object that starts at 24. The email case holds a std::string
  // instead and relies on both string types having the same size.
  constexpr std::size_t kMaxLengthOffset = 24 + sizeof(std::u16string);
  switch (object.type) {
    case 1:
      object.boolValue = field<std::int32_t>(at, 24);
      line << " bool " << object.boolValue;
      break;
    case 2:
      object.intFirst = field<std::int32_t>(at, 24);
      object.intSecond = field<std::int32_t>(at, 28);
      line << " int " << object.intFirst << ' ' << object.intSecond;
      break;
    case 3:
      object.doubleValue = field<double>(at, 24);
      line << " double " << number(object.doubleValue);
      break;
    case 4:
      object.timeValue = field<std::int64_t>(at, 24);
      line << " time";
      break;
    case 5:
      object.maxLength = field<std::uint16_t>(at, kMaxLengthOffset);
      line << " string " << object.maxLength;
      // Reads the library's live string object in place, which needs the same standard library
      // layout on both sides and the library still loaded.
      if (!reinterpret_cast<const std::u16string*>(at + 24)->empty()) line << " text=not-empty";
      break;
    case 6:
      object.maxLength = field<std::uint16_t>(at, kMaxLengthOffset);
      line << " email " << object.maxLength;
      if (!reinterpret_cast<const std::string*>(at + 24)->empty()) line << " text=not-empty";
      break;
    default:
      line << " type=" << object.type;
  }
  object.reserved = field<std::int32_t>(at, 20);
  if (object.reserved != 0) line << " reserved=" << object.reserved;
  object.line = line.str();
}

FoundObject readObject(const Segments& segments, const std::vector<Range>& writable, const std::byte* at) {
  FoundObject object;
  object.address = at;
  object.kind = field<std::int32_t>(at, 4);
  object.readOnly = true;
  // One writable mapping that holds the first 8 bytes is enough to clear the flag.
  for (const auto& range : writable) object.readOnly = object.readOnly && !range.contains(std::uintptr_t(at), 8);
  std::ostringstream line;
  switch (object.kind) {
    case 1:
    case 2:  // name at 8, key column at 16, flag at 24
      object.flag = field<std::int32_t>(at, 24);
      line << "table " << object.kind << ' ' << text(segments, at, 8) << ' ' << text(segments, at, 16) << ' '
           << object.flag;
      object.line = line.str();
      break;
    case 4:  // text at 8, the attributes at 16 and 20
      object.firstAttribute = field<std::int32_t>(at, 16);
      object.secondAttribute = field<std::int32_t>(at, 20);
      line << "statement " << object.firstAttribute << ' ' << object.secondAttribute << " \"" << text(segments, at, 8)
           << '"';
      object.line = line.str();
      break;
    case 5:
      readColumn(segments, object);
      break;
    default:
      object.line = "kind=" + std::to_string(object.kind);
      ADD_FAILURE() << "the tag at " << at << " starts no known object: kind " << object.kind;
  }
  return object;
}

std::string libraryPath() {
  // An empty variable counts as unset.
  if (const char* bin = std::getenv("KR_BIN_DIR"); bin && *bin) return std::string(bin) + "/libKRInstallNative.so";
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "libKRInstallNative.so").string();
}

}  // namespace

LoadedLibrary::LoadedLibrary() : handle_(dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_LOCAL)) {
  if (!handle_) throw std::runtime_error(std::string("cannot load the library: ") + dlerror());
}

LoadedLibrary::~LoadedLibrary() { unload(); }

bool LoadedLibrary::unload() {
  // Makes a repeated call harmless, such as the destructor's after an explicit unload.
  if (!handle_) return true;
  dlclose(handle_);
  handle_ = nullptr;
  // RTLD_NOLOAD loads nothing and gives a handle only if the library is still mapped. That handle
  // adds a reference, which has to be closed again.
  void* still = dlopen(libraryPath().c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!still) return true;
  dlclose(still);
  return false;
}

std::vector<FoundObject> LoadedLibrary::schemaObjects() const {
  const Segments segments = librarySegments(handle_);
  std::vector<const std::byte*> tags;
  for (const auto& range : segments.data) findTags(range, tags);
  // Read after loading, so data that the loader relocates and then write-protects counts as
  // read-only.
  const auto writable = writableMappings();
  std::vector<FoundObject> objects;
  // The results keep addresses into the library, valid only until it is unloaded; the lines are
  // copies.
  for (const std::byte* at : tags) objects.push_back(readObject(segments, writable, at));
  return objects;
}

}  // namespace kr::test
