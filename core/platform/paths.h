// Path texts in the content's convention ("\" separators, any letter case) and their
// operating-system form ("/", lower case). Texts are changed in place; any thread.
#pragma once

// Longest path (without terminator) that the file operations accept; longer ones are refused.
constexpr int MaxPathLength = 2047;

// Every "\" becomes "/" and every ASCII upper-case letter lower case; null is ignored. A text
// that begins with "/" is a path the operator wrote (command line, tool arguments): its letters
// stay as written up to its first "\", and only the names the program joins to it with "\" are
// lowered (names from content never begin with a separator, see IsConfinedName).
void ConvertToUnixPath(char *text);
// The operator's path in a form the file operations use as written: a relative path in which
// lowering would change a letter is made absolute against the working directory; any other is
// copied. False (nothing usable written) when it does not fit or the working directory is
// unknown.
bool OperatorPath(const char *text, char (&path)[MaxPathLength + 1]);
// Lower-cases, turns "/" and "\" into "\", collapses runs of separators into one and removes
// a final "\" ("A//b\" -> "a\b"); null is ignored.
void NormalizeFileName(char *text);
// True when a ":" comes before the first "\" (or before the end when there is none).
bool HasDrivePrefix(const char *text);
// True when a name taken from content or the network stays below the folder it is joined to:
// refused are null, a leading "\" or "/", a leading "~", a drive prefix and any ".." component
// (with either separator). The empty name is accepted.
bool IsConfinedName(const char *text);
