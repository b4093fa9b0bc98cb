/*
 * Builds the text of a database exception: the message, then each nested message on a line of its
 * own.
 */
#include "crt/Utf.h"
#include "sqlkit/SQLAPI.h"

// what_ is made from message_ and nested_, so both must be declared before it.
SAException::SAException(int nativeCode, SAString message, std::vector<SAString> nestedMessages)
    : nativeCode_(nativeCode),
      message_(std::move(message)),
      nested_(std::move(nestedMessages)),
      what_(kr::toUtf8(ErrText())) {}

SAString SAException::ErrText() const {
  SAString text = message_;
  for (const auto& nested : nested_) {
    text += u'\n';
    text += nested;
  }
  return text;
}
