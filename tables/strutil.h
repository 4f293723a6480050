// Text and number helpers shared by the whole system. All conversions are
// locale-independent: a GUI locale must never turn "12.50" into "12,50".
#pragma once

#include <ctime>

#include "platform/CString.h"
#include "platform/money.h"

int CStringToInt(CString text);
double CStringToDouble(CString text);
// Exact form of CStringToDouble for amounts of the billing file: read as
// atof reads a number ("12,50" is 12), but every digit of it, so a number
// too long for an amount is not a number rather than its first 20
// characters.
vq::Money CStringToMoney(const CString& text);
// An amount typed into the practice system (an override custom field): a
// whole money text as the database's money conversion reads it
// ("$1,040.00"), else as CStringToMoney reads it.
vq::Money moneyTextToMoney(const CString& text);
CString IntToCString(int value);
CString doubleToCString(double value);
CString doubleToCString(vq::Money value);
bool IsNumeric(char c);
// "*" matches any run; every other character compares ignoring case.
bool matchWithStars(CString value, CString pattern);
// "YYYYMMDD hh:mm" of the current local time; the argument is not used.
CString fmtDate(std::time_t unused = 0);

// Helpers of the processing functions that several subsystems share.
// Anchored, case-sensitive match: "*" any run, "?" one character.
bool procCodeIsEqual(CString value, CString pattern);
// The same match of value from position vpos against pattern from position
// ppos; a position outside its text never matches.
bool procCodeIsEqualHelper(CString value, CString pattern, int vpos, int ppos);
// Pads with blanks on the right, or cuts, to n characters.
void fillSpace(CString& s, int n);
// Puts "0" in front up to n characters, or keeps the first n.
void fillZeroes(CString& s, int n);
// Drops leading zeros; a text of zeros only becomes "0"; "" stays "".
void removeLeadingZero(CString& s);
// Every character a digit or "."; true for "". False for digits beyond
// the range of an amount (they are not a number).
bool IsValNumeric(CString s);
// Type starting with "V"/"v": value substituted as a claim-variable name.
void processNewLineField(CString& value, CString type);

namespace vq {
// Anchored wildcard match in linear space and O(n*m) worst-case time (no
// exponential backtracking). star: "*" any run; question: "?" one char.
bool wildcardMatch(std::string_view value, std::string_view pattern, bool question, bool ignoreCase);
}  // namespace vq
