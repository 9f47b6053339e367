// FormatText: fills a template such as "Windows Error 0x{err}: {msg}" with values given in order.
// A reference is "{name}"; names starting with "_" are the special variables _cbrace, _cr, _crlf,
// _lf, _obrace and _tab, which stand for characters a template cannot hold literally.
#pragma once

#include <initializer_list>

#include "base/debuggable_exception.h"
#include "text/byte_string.h"

// A "{" with no "}" after it.
QZ_DECLARE_EXCEPTION(BadFormatStringError, DebuggableException);
// An empty name, or an ordinary name with a byte other than a letter, digit or "_" after its
// first byte.
QZ_DECLARE_EXCEPTION(ImproperFormatVariableName, DebuggableException);
// A name starting with "_" that is no special variable.
QZ_DECLARE_EXCEPTION(UndefinedFormatVariable, DebuggableException);
// More ordinary references than values.
QZ_DECLARE_EXCEPTION(TooManyFormatArguments, DebuggableException);
// Values left over after every reference was bound.
QZ_DECLARE_EXCEPTION(TooFewFormatArguments, DebuggableException);

// Binds the values to the ordinary references in template order, then renders. Every check runs
// before any output is produced. A name referenced twice shows, at every occurrence, the value
// that sorts first among those bound to it. The values are only read during the call.
ByteString FormatText(ConstByteRange templ, std::initializer_list<ConstByteRange> values);
