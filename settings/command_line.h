// The command line and the parameter file "Vasq2Xq.par" reduced to option tokens, and the three
// option passes that read them at three fixed points of start-up: pass 1 (mods, video memory),
// pass 2 (basic configuration name, player name, file patching, the plain argument) and pass 3
// (everything else). Each pass sees the parameter-file tokens first and the command-line tokens
// second and ignores silently what it does not know. Main thread only.
#pragma once

#include <cstdint>

class IEvaluatorNamespace;
class ParamClass;
class ParamFile;

// The parameter file of the working folder; no option changes it.
constexpr const char *ParFileName = "Vasq2Xq.par";
// The joined command line's buffer (the text, a blank after every argument, two zero bytes).
constexpr int32_t CommandLineBufferSize = 8192;
// The plain argument's buffer.
constexpr int32_t PlainArgumentBufferSize = 512;

// One token [begin, end), not terminated; true asks the walk to stop.
using OptionFunction = bool (*)(const char *begin, const char *end);

// Joins argv[1..argc-1], each followed by one blank, and keeps the text for the whole run.
// An argument that does not fit whole, and every one after it, is dropped with the report line
// "Command line too long, %d arguments ignored".
void JoinCommandLine(int argc, const char *const *argv);
// The joined command line ("" before JoinCommandLine).
const char *GetCommandLineText();

// Splits a line into tokens (blanks as isspace; a token that begins with a double quote runs
// to the next double quote, without the quotes) and calls the function for each; true when a
// call asked to stop.
bool ForEachArgument(const char *line, OptionFunction function);
// Calls the function for every text value of the class in entry order, entering nested classes
// where they stand except those named "XBOX" or "DEBUG" (any case); true when a call asked to
// stop.
bool ForEachParFileArgument(const ParamClass &argClass, OptionFunction function);

// The passes; each reads one token and answers false (never stops a walk). "--version" in
// pass 3 prints the version line and ends the program with status 0.
bool ParseOptionsPass1(const char *begin, const char *end);
bool ParseOptionsPass2(const char *begin, const char *end);
bool ParseOptionsPass3(const char *begin, const char *end);
// Parameter-file tokens only: "exthreads=" gets the debug line "-exThreads can be specified via
// command line onle, not in the .par file".
bool CheckParFileOptions(const char *begin, const char *end);

// `text` is the token without its leading "-" or "/". True when it begins with `name`
// (A-Z folded); the token ends at `end`.
bool IsOptionWithValue(const char *text, const char *end, const char *name);
// True when [text, end) equals `name` (A-Z folded).
bool IsOption(const char *text, const char *end, const char *name);

// Parses "Vasq2Xq.par" into the file (expressions in the scratch namespace `ns`, may be null)
// and answers its class "Arg" (with bases), or null when the file or the class is missing (not
// reported).
const ParamClass *ReadParFile(ParamFile &file, IEvaluatorNamespace *ns);
// A pass in start-up's order over the parameter file's "Arg" (may be null), then the joined
// command line. Pass 1 also runs CheckParFileOptions over the parameter-file tokens.
void RunOptionsPass1(const ParamClass *args);
void RunOptionsPass2(const ParamClass *args);
void RunOptionsPass3(const ParamClass *args);
