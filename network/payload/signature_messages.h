// The payloads of the data-signature and integrity messages: the server announces its accepted
// keys (196) and additional signed files (197), asks for the signature of a bank or a file
// (198, 271) and asks integrity questions (119); the client answers (199, 272, 120) and reports
// data that fails a check (200). Each payload moves its members to or from its message in item
// order; a signature answer carries three signatures but one "signature" item, chosen by the
// answer's version and level. Payloads live on the stack of a sender or a handler; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/data_signature.h"
#include "network/component/network_component.h"
#include "network/messages/network_simple_object.h"

// The part of a signature answer that names the key and carries the signatures: the key's
// name and content, the version (1 or 2) and the three signatures, as the signature reader
// fills it for a bank or an additional signed file.
using SignatureRecord = DataSignature;

// The index of a data-signature question whose answers the server treats in a way of its own;
// here only a value.
constexpr int32_t DataSignatureSpecialIndex = 20670;

// The kinds of HackedData that the client reports.
constexpr int32_t HackedDataCheckAll = 0;
constexpr int32_t HackedDataCheckSingle = 2;

// A byte block owned by a payload, to or from a message's byte array (sized from the array's
// count when receiving). Always `TransferResult::Ok`.
int32_t TransferByteBlock(const NetworkMessageContext &context, AutoArray<uint8_t> &messageMember,
                          ByteBlock &payloadMember);
// The one "signature" item of an answer, after its version and level are transferred:
// version 1 moves the first signature; version 2 at level 0 or 1 the second; version 2 at
// level 2 sends the third and receives into the second (the one that verification reads for
// version 2); any other version or level moves nothing. Always `TransferResult::Ok`.
int32_t TransferSignature(const NetworkMessageContext &context, AutoArray<uint8_t> &messageMember,
                          SignatureRecord &record, int32_t version, int32_t level);

class IntegrityQuestionMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 119;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t id = 0;
  int32_t type = 0;
  RefString name;
  int32_t offset = 0;
  int32_t size = 0;
};

class IntegrityAnswerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 120;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t id = 0;
  int32_t type = 0;
  // Raw 32 bits: negative values and values above 2^31 keep every bit.
  int32_t answer = 0;
};

// One accepted key, moved to or from the record it points at (not owned). A transfer without
// a record moves nothing and fails.
class AcceptedKeyMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 196;
  explicit AcceptedKeyMessage(AcceptedKeyRecord *record = nullptr) : record(record) {}
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  AcceptedKeyRecord *record;
};

// The list of additional signed files, moved to or from the array it points at (not owned):
// the receiver's array is replaced as a whole. A transfer without an array fails.
class AdditionalSignedFilesMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 197;
  explicit AdditionalSignedFilesMessage(AutoArray<RefString> *list = nullptr) : list(list) {}
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  AutoArray<RefString> *list;
};

class DataSignatureAskMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 198;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // Negative: every signed bank and additional signed file.
  int32_t index = -1;
  int32_t level = 0;
};

class DataSignatureAnswerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 199;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t index = -1;
  RefString filename;
  SignatureRecord signature;
  ByteBlock hash;
  int32_t level = 0;
};

class HackedDataMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 200;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t type = 0;
  RefString filename;
};

class FileSignatureAskMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 271;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString file;
  int32_t level = 0;
};

class FileSignatureAnswerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 272;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString fileName;
  SignatureRecord signature;
  ByteBlock dataToHash;
  int32_t level = 0;
  // The position of the bank that holds the file among the client's signed banks.
  int32_t index = -1;
};
