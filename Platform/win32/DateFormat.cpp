// GetDateFormatW with the user's short date picture ("locale.short_date") and the
// English names of months and days.
#include <cstring>
#include <string>

#include "crt/Time.h"
#include "crt/Utf.h"
#include "machine/Machine.h"
#include "win32/CalendarFields.h"
#include "win32/Time.h"

namespace {

// Indexed by wMonth - 1, so January sits at 0.
const char16_t* const kMonths[] = {u"January", u"February", u"March",     u"April",   u"May",      u"June",
                                   u"July",    u"August",   u"September", u"October", u"November", u"December"};
// Starts at Sunday to match wDayOfWeek, where 0 is Sunday.
const char16_t* const kDays[] = {u"Sunday", u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday"};

// Pads with leading zeros up to digits but never cuts: 7 with two digits gives "07", 12 with one
// digit gives "12".
std::u16string number(int value, std::size_t digits) {
  std::u16string text = kr::fromUtf8(std::to_string(value));
  while (text.size() < digits) text.insert(text.begin(), u'0');
  return text;
}

// A run of three gives the first three letters ("Sep" for September). field sends shorter runs to
// number, so any other run here means the full name.
std::u16string name(const char16_t* full, std::size_t run) {
  const std::u16string text(full);
  return run == 3 ? text.substr(0, 3) : text;
}

// One run of a picture letter (d, M, y) as Windows' date pictures define it.
std::u16string field(char16_t letter, std::size_t run, const SYSTEMTIME& date) {
  switch (letter) {
    case u'd':
      return run <= 2 ? number(date.wDay, run) : name(kDays[date.wDayOfWeek], run);
    case u'M':
      return run <= 2 ? number(date.wMonth, run) : name(kMonths[date.wMonth - 1], run);
    default:
      // Only y gets here, as formatDate passes just d, M and y: 2005 gives "5" for y, "05" for yy
      // and "2005" for any longer run.
      if (run <= 2) return number(date.wYear % 100, run);
      return number(date.wYear, 4);
  }
}

// Text between single quotes stands as it is; two quotes in a row give one.
std::size_t quoted(const std::u16string& picture, std::size_t at, std::u16string& out) {
  // Starts on the opening quote and returns the index after the closing one. An unclosed quote
  // takes in the rest of the picture.
  for (++at; at < picture.size(); ++at) {
    if (picture[at] != u'\'') {
      out.push_back(picture[at]);
    } else if (at + 1 < picture.size() && picture[at + 1] == u'\'') {
      out.push_back(u'\'');
      ++at;
    } else {
      return at + 1;
    }
  }
  return at;
}

// For 5 March 2024 the picture "ddd, d MMM yyyy" gives "Tue, 5 Mar 2024": each run of one letter
// becomes one field, and other characters outside quotes are copied.
std::u16string formatDate(const std::u16string& picture, const SYSTEMTIME& date) {
  std::u16string out;
  for (std::size_t i = 0; i < picture.size();) {
    const char16_t c = picture[i];
    if (c == u'\'') {
      i = quoted(picture, i, out);
    } else if (c == u'd' || c == u'M' || c == u'y') {
      std::size_t run = 1;
      while (i + run < picture.size() && picture[i + run] == c) ++run;
      out += field(c, run, date);
      i += run;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

std::u16string userShortDate() {
  return kr::fromUtf8(kr::machine::Machine::current().fact("locale.short_date").value_or("M/d/yyyy"));
}

SYSTEMTIME today() {
  const __time64_t now = _time64(nullptr);
  struct tm local {};
  _localtime64_s(&local, &now);
  // tm counts years from 1900 and months from 0. The zero in third place is the weekday, which
  // GetDateFormatW fills in later.
  return SYSTEMTIME{static_cast<WORD>(local.tm_year + 1900),
                    static_cast<WORD>(local.tm_mon + 1),
                    0,
                    static_cast<WORD>(local.tm_mday),
                    0,
                    0,
                    0,
                    0};
}

}  // namespace

extern "C" int WINAPI GetDateFormatW(LCID, DWORD flags, const SYSTEMTIME* date, LPCWSTR format, LPWSTR text, int size) {
  if (flags != 0 || size < 0 || (size > 0 && !text)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  SYSTEMTIME day = date ? *date : today();
  // The time of day is not looked at, and the day of the week follows from the date.
  day.wHour = day.wMinute = day.wSecond = day.wMilliseconds = 0;
  // Must come before formatting, since kMonths[wMonth - 1] needs a month from 1 to 12.
  if (!kr::win32::isValidSystemTime(day)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  day.wDayOfWeek = static_cast<WORD>(kr::win32::weekday(kr::win32::daysFromCivil(day.wYear, day.wMonth, day.wDay)));
  std::u16string result;
  try {
    result = formatDate(format ? std::u16string(format) : userShortDate(), day);
  } catch (const std::exception&) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  // Counts UTF-16 units with the terminator: "3/5/2024" needs 9. A size of 0 only asks for this
  // count.
  const int needed = static_cast<int>(result.size() + 1);
  if (size == 0) return needed;
  if (size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(text, result.c_str(), needed * sizeof(WCHAR));
  return needed;
}
