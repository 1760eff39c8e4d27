// Reading configuration text into a `ParamFile`: the file is preprocessed (with `#line`
// markers) into memory, then parsed: classes with single inheritance, forward declarations,
// deletion markers, values, arrays, `enum` and `__EXEC`. Errors stop the parse with result 3
// and leave the file empty; for own files during start-up they end the process instead
// (config_origin.h). Also the line-oriented word-list reader. Main thread only.
#pragma once

#include <cstdint>

#include "config/config_origin.h"

class IEvaluatorNamespace;
class IEvaluatorVariables;
class IParamClassSource;
class ParamFile;
class QFBank;
class QIStream;

// Result codes of the configuration readers (a stream with its own error code gives that).
constexpr int32_t ParamParseOk = 0;
constexpr int32_t ParamParseNotBinary = 1;
constexpr int32_t ParamParseReadError = 2;
constexpr int32_t ParamParseBadFormat = 3;

// What a parse is given besides the text: the owner of the classes (borrowed; may be null),
// the evaluator context passed unchanged to EvaluatorFunctions::CreateEvaluator, and the origin
// of the text.
struct ParamParseOptions {
  IParamClassSource *source = nullptr;
  IEvaluatorVariables *parentVars = nullptr;
  IEvaluatorNamespace *globals = nullptr;
  ConfigOrigin origin = ConfigOrigin::Content;
};

// Reads a text file through the preprocessor hook. A missing file answers 0 and leaves the tree
// as it was (with the file's name set); a failed preprocessor run answers 3.
int32_t ParamFileParse(ParamFile &file, const char *fileName, const ParamParseOptions &options);
// The binary reader first; the text reader when the file is not binary. True on success.
bool ParamFileParseBinOrTxt(ParamFile &file, const char *fileName,
                            const ParamParseOptions &options);
// The same for an entry of a bank; the owner is a new no-unload owner with an empty name.
int32_t ParamFileParseFromBank(ParamFile &file, QFBank &bank, const char *entryName,
                               const ParamParseOptions &options);
bool ParamFileParseBinOrTxtFromBank(ParamFile &file, QFBank &bank, const char *entryName,
                                    const ParamParseOptions &options);
// Every white-space separated word (or quoted text) of the preprocessed file becomes a text
// entry "Line1", "Line2", ... in order.
int32_t ParamFileParseWordList(ParamFile &file, const char *fileName,
                               const ParamParseOptions &options);
// Parses preprocessed text from the stream into the file (emptied first, its name kept).
int32_t ParamFileParseStream(ParamFile &file, QIStream &in, const ParamParseOptions &options);
