// The class library's file dialog, answered by the host in place of a person: a chosen
// path, or cancel. In save mode with OFN_OVERWRITEPROMPT it asks before it takes a file
// that exists, and the host answers that prompt too.
#pragma once

#include <optional>
#include <string>

#include "win32/Types.h"

constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;

class CWnd;

class KRAPI CFileDialog {
 public:
  // filter: pairs of a description and a pattern, each part ended by '|'.
  explicit CFileDialog(BOOL openFileDialog, LPCWSTR defaultExtension = nullptr, LPCWSTR fileName = nullptr,
                       DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCWSTR filter = nullptr,
                       CWnd* parent = nullptr, DWORD size = 0, BOOL vistaStyle = TRUE);
  virtual ~CFileDialog() = default;
  CFileDialog(const CFileDialog&) = delete;
  CFileDialog& operator=(const CFileDialog&) = delete;

  // IDOK when a file was chosen, IDCANCEL otherwise.
  virtual INT_PTR DoModal();
  // The chosen file's folder (without a trailing '\' unless it is a drive's root) and name.
  std::u16string GetFolderPath() const;
  std::u16string GetFileName() const;
  std::u16string GetPathName() const { return path_; }

 private:
  bool openDialog_;
  std::u16string defaultExtension_;
  std::u16string fileName_;
  DWORD flags_;
  std::u16string filter_;
  std::u16string path_;
};

namespace kr::ui {

// What the person does in the next file dialogs: choose this path (a default extension
// is added to a name without one), or cancel (nullopt, the default).
KRAPI void setFileDialogAnswer(std::optional<std::u16string> path);
// Whether an existing file is replaced when the save dialog asks (default: no).
KRAPI void setOverwriteAnswer(bool replace);

}  // namespace kr::ui
