// Writing configuration trees back as text in the form the parser reads: classes with their
// bases, forward declarations, deletion markers, values and arrays, one tab per level, nothing
// between tokens but what the format needs. The tree is not changed. Main thread only.
#pragma once

#include <cstdint>

class ParamClass;
class ParamEntry;
class ParamFile;
class QOStream;

// Writes one entry at the level (tabs) with eol after each line.
void ParamEntrySave(QOStream &out, const ParamEntry &entry, int32_t level, const char *eol);
// The entries of a class one after another at the level, without a class header (how a file
// writes itself).
void ParamEntriesSave(QOStream &out, const ParamClass &holder, int32_t level, const char *eol);
// Writes the file to fileName with "\r\n" line ends through a file output stream; the stream's
// error code (0 on success).
int32_t ParamFileSave(const ParamFile &file, const char *fileName);
