// A Windows command line from an argument vector: Windows hands a program one string, which
// the program's C runtime splits again. Pure code, shared, so that Linux tests can hold it to
// the runtime's rules.
#pragma once
#include <string>

// One argument quoted so that the C runtime's parser reads it back unchanged: quotes around it
// when it is empty or holds blanks or quotes; inside, a quote is escaped with a backslash, and
// the backslashes before a quote (or before the closing quote) are doubled.
std::string vornQuoteArgument(const std::string& argument);
// The arguments (a null-terminated vector) quoted and joined by blanks.
std::string vornCommandLine(const char* const* argv);
