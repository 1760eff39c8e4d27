#include "network/payload/signature_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"

int32_t TransferByteBlock(const NetworkMessageContext &context, AutoArray<uint8_t> &messageMember,
                          ByteBlock &payloadMember) {
  if (context.sending)
    messageMember.Copy(payloadMember.Data(), payloadMember.Size());
  else
    payloadMember.Assign(messageMember.Data(), messageMember.Size());
  return TransferResult::Ok;
}

int32_t TransferSignature(const NetworkMessageContext &context, AutoArray<uint8_t> &messageMember,
                          SignatureRecord &record, int32_t version, int32_t level) {
  if (version == 1)
    return TransferByteBlock(context, messageMember, record.signature1);
  if (version != 2 || level < 0 || level > 2)
    return TransferResult::Ok;
  if (level == 2 && context.sending)
    return TransferByteBlock(context, messageMember, record.signature3);
  return TransferByteBlock(context, messageMember, record.signature2);
}

namespace {

// The context's message as the class of the type; null when there is none of that type.
template <class Message> Message *MessageOf(const NetworkMessageContext &context) {
  if (context.message == nullptr || context.message->GetNMType() != Message::TypeId)
    return nullptr;
  return static_cast<Message *>(context.message);
}

constexpr int32_t NoMessage = -1;

} // namespace

int32_t IntegrityQuestionMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t IntegrityQuestionMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageIntegrityQuestion>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->id, id);
  context.TransferValue(message->type, type);
  context.TransferString(message->name, name);
  context.TransferValue(message->offset, offset);
  context.TransferValue(message->size, size);
  return TransferResult::Ok;
}

int32_t IntegrityAnswerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t IntegrityAnswerMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageIntegrityAnswer>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->id, id);
  context.TransferValue(message->type, type);
  context.TransferValue(message->answer, answer);
  return TransferResult::Ok;
}

int32_t AcceptedKeyMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AcceptedKeyMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageAcceptedKey>(context);
  if (message == nullptr || record == nullptr)
    return NoMessage;
  context.TransferString(message->name, record->name);
  context.TransferBytes(message->content, record->content);
  return TransferResult::Ok;
}

int32_t AdditionalSignedFilesMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t AdditionalSignedFilesMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageAdditionalSignedFiles>(context);
  if (message == nullptr || list == nullptr)
    return NoMessage;
  context.TransferArray(message->list, *list);
  return TransferResult::Ok;
}

int32_t DataSignatureAskMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DataSignatureAskMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageDataSignatureAsk>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->index, index);
  context.TransferValue(message->level, level);
  return TransferResult::Ok;
}

int32_t DataSignatureAnswerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t DataSignatureAnswerMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageDataSignatureAnswer>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->index, index);
  context.TransferString(message->filename, filename);
  context.TransferString(message->keyName, signature.name);
  TransferByteBlock(context, message->keyContent, signature.keyContent);
  context.TransferValue(message->version, signature.version);
  context.TransferValue(message->level, level);
  TransferSignature(context, message->signature, signature, signature.version, level);
  TransferByteBlock(context, message->hash, hash);
  return TransferResult::Ok;
}

int32_t HackedDataMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t HackedDataMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageHackedData>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferValue(message->type, type);
  context.TransferString(message->filename, filename);
  return TransferResult::Ok;
}

int32_t FileSignatureAskMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t FileSignatureAskMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageFileSignatureAsk>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferString(message->file, file);
  context.TransferValue(message->level, level);
  return TransferResult::Ok;
}

int32_t FileSignatureAnswerMessage::GetNMType(NetworkMessageClass) const { return TypeId; }

int32_t FileSignatureAnswerMessage::TransferMsg(NetworkMessageContext &context) {
  auto *message = MessageOf<NetworkMessageFileSignatureAnswer>(context);
  if (message == nullptr)
    return NoMessage;
  context.TransferString(message->fileName, fileName);
  context.TransferString(message->keyName, signature.name);
  TransferByteBlock(context, message->keyContent, signature.keyContent);
  TransferByteBlock(context, message->dataToHash, dataToHash);
  context.TransferValue(message->version, signature.version);
  context.TransferValue(message->level, level);
  context.TransferValue(message->index, index);
  TransferSignature(context, message->signature, signature, signature.version, level);
  return TransferResult::Ok;
}
