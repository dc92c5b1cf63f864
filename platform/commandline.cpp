/*
 * Quotes each argument in one pass that counts runs of backslashes, because what a run becomes
 * depends on the character after it, then joins the results.
 */
#include "platform/commandline.h"

std::string vornQuoteArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) return argument;
  std::string quoted = "\"";
  for (size_t i = 0;; ++i) {
    size_t backslashes = 0;
    while (i < argument.size() && argument[i] == '\\') {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      quoted.append(backslashes * 2, '\\');
      break;
    }
    if (argument[i] == '"') {
      // One backslash before a quote becomes 1 * 2 + 1 = 3: the parser halves the pair and the
      // third escapes the quote.
      quoted.append(backslashes * 2 + 1, '\\');
      quoted.push_back('"');
    } else {
      quoted.append(backslashes, '\\');
      quoted.push_back(argument[i]);
    }
  }
  quoted.push_back('"');
  return quoted;
}

std::string vornCommandLine(const char* const* argv) {
  std::string line;
  for (const char* const* a = argv; *a; ++a) {
    if (a != argv) line.push_back(' ');
    line += vornQuoteArgument(*a);
  }
  return line;
}
