// The ODBC API with the platform's own Windows types (SQLWCHAR is char16_t): the driver
// manager's stand-ins for them are left out and the few others it needs given here.
#pragma once

#include "win32/Types.h"

#define ALREADY_HAVE_WINDOWS_TYPE 1
#define SQL_API
#define FAR
#define CALLBACK
using UCHAR = unsigned char;
using SCHAR = signed char;
using SQLSCHAR = SCHAR;
using SDWORD = int;
using UDWORD = unsigned int;
using SWORD = short;
using UWORD = unsigned short;
using SLONG = long;
using SSHORT = short;
using USHORT = unsigned short;
using SDOUBLE = double;
using LDOUBLE = double;
using SFLOAT = float;
using PTR = void*;
using RETCODE = short;
using SQLHWND = void*;
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
