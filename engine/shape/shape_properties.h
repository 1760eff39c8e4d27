// The text reader of the model readers: names and values stored as zero-terminated texts.
// The property and shadow-level operations of models are members of LODShape and Shape
// (shape_properties.cpp). Any thread, on a stream it owns.
#pragma once

class QIStream;
class RefString;

// The longest text kept; further characters before the zero byte are dropped.
inline constexpr int MaxZeroTerminatedText = 4095;

// Reads characters up to and excluding a zero byte into text (null for an empty text). The
// first character beyond MaxZeroTerminatedText reports "String overflow: %s" with the text held
// (once per text); a stream that ends before the zero byte is failed, "File read error" is
// logged and the text read so far is kept.
void ReadZeroTerminatedText(QIStream &in, RefString &text);
