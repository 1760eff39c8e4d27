// Names chosen by users (player and profile names, saved games, missions, identities from the
// network) made safe as one path component and back, and the user-folder hooks, which on the
// dedicated server all point at the working folder. Any thread.
#pragma once

#include "core/containers/ref_string.h"

// Letters, digits and ! # $ & ' ( ) + , - = @ [ ] ^ _ { } ~ stay; "%" becomes "%%"; every other
// byte "%" and two lower-case hex digits. At most 4,095 characters: an escape that no longer
// fits ends the text before it. Null when the result is empty.
RefString EncodeFileName(const char *text);
// "%%" becomes "%", "%" and two lower-case hex digits the byte; anything else (also a "%" at
// the end or before other characters) is copied. Null when the result is empty.
RefString DecodeFileName(const char *text);

// The folder of a user's profile, as the installed shell names it (shell.h); the console build's
// is the name itself (the same string).
RefString GetProfileFolderName(const RefString &userName);
// The user's data folder as the installed shell names it; the console build's is ".".
RefString GetPlatformUserDirectory();
// Writes "." into the buffer (at least 2 bytes) and answers false: there is no separate user
// data folder.
bool GetUserDirectoryBuf(char *buffer);
// Receives "profiles="; does nothing.
void SetProfilesDirectory(const char *folder);
