// Small services of the manager's code shared by the server and the client: the distance
// weight of updates of positioned objects, and the readers of the "dataToHash" block of a
// file-signature answer that the signature checks use. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"

class ByteBlock;
class FileSignatureAnswerMessage;

// The x of a point that stands for "no position" (the most negative float).
constexpr float NoPositionX = -3.4028235e38f;

// The weight of an update by the distance between the object's `position` and the viewer's
// `point`: 1 within 20 m (squared distance up to 400), 400 / squared distance beyond; 1 when
// the point is "no position" or a coordinate is not a number.
float PositionDistanceFactor(const Vector3 &position, const Vector3 &point);

// The header bytes of an answer's "dataToHash": the first 20 bytes, for an answer of version 1
// with more than 20 bytes or of version 2 with more than 40. Then `buffer` is replaced by a copy
// of them (its old storage freed) and its data is returned; otherwise (or when the memory
// cannot be had) null, and `buffer` is unchanged.
const uint8_t *ReadRecordHeader(const FileSignatureAnswerMessage &record, ByteBlock &buffer);

// The text after the header of an answer's "dataToHash": after 20 bytes for version 1 with
// more than 20 bytes, after 40 for version 2 with more than 40; it ends at the first zero byte
// or at the data's end. No data at all gives the empty text; too little data, or another
// version, the null text (the two are the same string here).
RefString ReadRecordText(const FileSignatureAnswerMessage &record);

// Appends the text when it is not empty.
void AddIfNotEmpty(const RefString &text, AutoArray<RefString> &array);
