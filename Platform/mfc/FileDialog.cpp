/*
 * Runs a file dialog without a window, from answers that the host sets beforehand. The answers are
 * process-wide and guarded by a mutex; DoModal() copies them, journals what was proposed and
 * chosen, and keeps the path only when the result is IDOK. GetFolderPath() and GetFileName() then
 * split that path. Answers are not used up, so they apply to later dialogs until they are changed.
 */
#include "mfc/FileDialog.h"

#include <filesystem>
#include <mutex>

#include "crt/Utf.h"
#include "machine/Drives.h"
#include "machine/Journal.h"
#include "msi/Ui.h"

namespace {

struct DialogAnswers {
  std::mutex mutex;
  std::optional<std::u16string> path;
  bool replace = false;
};

DialogAnswers& answers() {
  static DialogAnswers all;
  return all;
}

// The name the dialog proposes, with the first description of its filter.
std::string describe(const std::u16string& filter, const std::u16string& fileName) {
  // For "Text files|*.txt|" this is "Text files"; a filter without a bar is taken whole.
  const std::u16string description = filter.substr(0, filter.find(u'|'));
  return "[" + kr::toUtf8(description) + "] " + kr::toUtf8(fileName);
}

// A file name without an extension gets the default one, as the dialog adds it.
std::u16string withDefaultExtension(std::u16string path, std::u16string extension) {
  // Both ".txt" and "txt" are accepted as the default extension.
  if (!extension.empty() && extension[0] == u'.') extension.erase(0, 1);
  const std::size_t slash = path.rfind(u'\\');
  // The search for a dot starts after the last backslash, so a dot in a folder name does not
  // count: "C:\v1.2\log" with "txt" becomes "C:\v1.2\log.txt".
  const std::size_t nameStart = slash == std::u16string::npos ? 0 : slash + 1;
  if (!extension.empty() && path.find(u'.', nameStart) == std::u16string::npos) path += u"." + extension;
  return path;
}

bool fileExists(const std::u16string& path) {
  const std::string host = kr::machine::hostFilePath(path);
  std::error_code error;
  // The error_code overload reports trouble by returning false where the other would throw; such a
  // path counts as absent.
  return !host.empty() && std::filesystem::exists(host, error);
}

}  // namespace

CFileDialog::CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension, LPCWSTR fileName, DWORD flags, LPCWSTR filter,
                         CWnd*, DWORD, BOOL)
    : openDialog_(openFileDialog != FALSE),
      defaultExtension_(defaultExtension ? defaultExtension : u""),
      fileName_(fileName ? fileName : u""),
      flags_(flags),
      filter_(filter ? filter : u"") {}

INT_PTR CFileDialog::DoModal() {
  std::optional<std::u16string> chosen;
  bool replace = false;
  {
    auto& all = answers();
    // The lock covers just the copying, so journalling and disk access run without it.
    std::lock_guard lock(all.mutex);
    chosen = all.path;
    replace = all.replace;
  }
  const char* kind = openDialog_ ? "open dialog" : "save dialog";
  if (!chosen) {
    kr::machine::journal(kind, describe(filter_, fileName_) + " -> Cancel");
    return IDCANCEL;
  }
  const std::u16string path = withDefaultExtension(*chosen, defaultExtension_);
  kr::machine::journal(kind, describe(filter_, fileName_) + " -> " + kr::toUtf8(path));
  // The check uses the path with its extension added, since that is the file that would be
  // replaced.
  if (!openDialog_ && (flags_ & OFN_OVERWRITEPROMPT) && fileExists(path)) {
    kr::machine::journal("overwrite prompt", kr::toUtf8(path) + " already exists. Do you want to replace it? -> " +
                                                 (replace ? "Yes" : "No"));
    if (!replace) return IDCANCEL;
  }
  // A cancelled dialog returns before this, leaving the path of an earlier IDOK in place.
  path_ = path;
  return IDOK;
}

std::u16string CFileDialog::GetFolderPath() const {
  const std::size_t slash = path_.rfind(u'\\');
  // "C:\a\b.txt" has its last backslash at 4 and gives "C:\a"; "C:\b.txt" has it at 2 and gives
  // three characters, "C:\". A path without one has no folder.
  if (slash == std::u16string::npos) return {};
  // A drive's root keeps its backslash ("C:\").
  return path_.substr(0, slash == 2 && path_[1] == u':' ? 3 : slash);
}

std::u16string CFileDialog::GetFileName() const {
  const std::size_t slash = path_.rfind(u'\\');
  return slash == std::u16string::npos ? path_ : path_.substr(slash + 1);
}

namespace kr::ui {

void setFileDialogAnswer(std::optional<std::u16string> path) {
  auto& all = answers();
  std::lock_guard lock(all.mutex);
  all.path = std::move(path);
}

void setOverwriteAnswer(bool replace) {
  auto& all = answers();
  std::lock_guard lock(all.mutex);
  all.replace = replace;
}

}  // namespace kr::ui
