// Shared by the binary reader and writer of configuration files.
#pragma once

#include <cstdint>

class IParamClassSource;
class ParamFile;
class ParamFileContext;
class SerializeBinStream;

// Writes the whole file in version 8; gives the stream's error code.
int32_t ParamFileWriteBin(ParamFile &file, SerializeBinStream &stream, ParamFileContext &context);
// After a load or save: the file's classes take part in streaming only through a source that
// can unload (the file's own free-on-demand registration follows it).
void ParamFileRegisterSource(ParamFile &file, IParamClassSource *source);
