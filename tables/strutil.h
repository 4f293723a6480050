// Text and number helpers shared by the whole system. All conversions are
// locale-independent: a GUI locale must never turn "12.50" into "12,50".
#pragma once

#include <ctime>

#include "platform/CString.h"
#include "platform/money.h"

int CStringToInt(CString text);
double CStringToDouble(CString text);
// Exact form of CStringToDouble for amounts (same first-20-characters rule).
vq::Money CStringToMoney(const CString& text);
CString IntToCString(int value);
CString doubleToCString(double value);
CString doubleToCString(vq::Money value);
bool IsNumeric(char c);
// "*" matches any run; every other character compares ignoring case.
bool matchWithStars(CString value, CString pattern);
// "YYYYMMDD hh:mm" of the current local time; the argument is not used.
CString fmtDate(std::time_t unused = 0);

namespace vq {
// Anchored wildcard match in linear space and O(n*m) worst-case time (no
// exponential backtracking). star: "*" any run; question: "?" one char.
bool wildcardMatch(std::string_view value, std::string_view pattern, bool question, bool ignoreCase);
}  // namespace vq
