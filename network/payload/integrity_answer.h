// The answers to integrity questions (type 119): a 32-bit value computed from the question's
// kind and text. The client answers with it, and the server computes the values it expects
// with the same function. Main thread (kind 0 reads the global configuration).
#pragma once

#include <cstdint>

// The kinds of integrity question.
enum IntegrityQuestionKind : int32_t {
  // A configuration path: "cfg/" and the path of an entry of the global configuration.
  IQTConfig = 0,
  // The program's own executable; answered with 0.
  IQTExe = 1,
  // A data file path, relative to the working folder.
  IQTData = 2,
};

// Kind 0: the configuration checksum of the entry that the text names below its first
// component "cfg" (ASCII case ignored), or of the whole global configuration when the first
// component is not "cfg" or no such entry exists. Kind 2: 0 for a path that begins with "\" or
// "/", holds ".." or ":" or is otherwise not confined, and for anything that is not a regular
// file (nothing is opened then); otherwise `FileChecksumInBlocks` over 4,096-byte blocks. Kind
// 1 and every other kind: 0.
uint32_t ComputeIntegrityAnswer(int32_t kind, const char *text);
