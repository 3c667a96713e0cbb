#pragma once
// An unsigned number typed into an edit, read the way the platform's dialog exchange
// reads one, with its standard messages: shared by the pages that take numbers.

#include <string>

class QString;

// Empty when the text is a number within nMin..nMax; else the message to show. A number
// out of range is stored in nValue all the same; text that is not a number leaves it.
std::string ReadUnsignedField(const QString &strText, unsigned nMin, unsigned nMax, unsigned &nValue);
