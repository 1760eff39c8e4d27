// Name filters: a text against a pattern with "*" (any run, also empty) and "?" (one byte).
// ASCII letters match regardless of case, every other byte exactly; no escape character.
// Keeps no state; any thread.
#pragma once

// True when the whole text matches the whole pattern. A null text or pattern reads as "".
// Costs at most about length(text) x length(pattern) steps, whatever the input.
bool MatchWildcard(const char *text, const char *pattern);
