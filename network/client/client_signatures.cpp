// Data signatures on the client: the keys and additional signed files the server accepts, and
// the questions for signatures whose answer the client cannot give. Main thread.
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "network/client/network_client.h"
#include "network/payload/signature_messages.h"

int32_t CountSignatureCandidates(int32_t additionalFiles) {
  int32_t count = additionalFiles;
  if (const BankList *banks = GetBankList())
    for (int32_t i = 0; i < banks->Size(); ++i)
      if (banks->Get(i) != nullptr && banks->Get(i)->IsSigned())
        ++count;
  return count;
}

void NetworkClientImpl::HackedData(int32_t type, const RefString &fileName) {
  HackedDataMessage message;
  message.type = type;
  message.filename = fileName;
  SendToServer(&message, MsgGuaranteed);
}

void NetworkClientImpl::OnSignatureMessage(NetworkMessageContext &context, int32_t type) {
  switch (type) {
  case AcceptedKeyMessage::TypeId: {
    const int32_t index = _acceptedKeys.Size();
    _acceptedKeys.Resize(index + 1);
    AcceptedKeyMessage payload(&_acceptedKeys[index]);
    if (TransferResult::Stops(payload.TransferMsg(context)))
      _acceptedKeys.Resize(index);
    return;
  }
  case AdditionalSignedFilesMessage::TypeId: {
    AutoArray<RefString> list;
    AdditionalSignedFilesMessage payload(&list);
    if (!TransferResult::Stops(payload.TransferMsg(context)))
      _additionalFiles = list;
    return;
  }
  case DataSignatureAskMessage::TypeId: {
    DataSignatureAskMessage ask;
    if (TransferResult::Stops(ask.TransferMsg(context)))
      return;
    // A question for one candidate when there is none: no candidate can answer it (and there
    // is nothing to divide by); reported once as data that fails its check.
    if (ask.index >= 0 && CountSignatureCandidates(_additionalFiles.Size()) == 0)
      HackedData(HackedDataCheckSingle, RefString(""));
    // The answers themselves (signature files and bank hashes): not built yet.
    return;
  }
  default:
    return;
  }
}
