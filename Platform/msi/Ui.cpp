/*
 * Answers message boxes without showing them: the button set beforehand is returned at once, and
 * caption, text and answer go to the journal.
 */
#include "msi/Ui.h"

#include <atomic>

#include "crt/Utf.h"
#include "machine/Journal.h"

namespace {
std::atomic<int> messageBoxAnswer{IDOK};
}

namespace kr::ui {
void setMessageBoxAnswer(int button) { messageBoxAnswer = button; }
}  // namespace kr::ui

extern "C" int WINAPI MessageBoxW(HWND, LPCWSTR text, LPCWSTR caption, UINT) {
  // A null text is journalled as empty, since a string view must not be built from a null pointer.
  const auto wide = [](LPCWSTR s) { return kr::toUtf8(s ? std::u16string_view(s) : std::u16string_view()); };
  // Read once, so that the journal and the caller get the same answer.
  const int answer = messageBoxAnswer;
  kr::machine::journal("message box", "[" + wide(caption) + "] " + wide(text) + " -> " +
                                          (answer == IDOK       ? "OK"
                                           : answer == IDCANCEL ? "Cancel"
                                           : answer == IDYES    ? "Yes"
                                           : answer == IDNO     ? "No"
                                                                : std::to_string(answer)));
  return answer;
}
