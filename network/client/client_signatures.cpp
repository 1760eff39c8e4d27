// Data signatures on the client: the keys and additional signed files the server accepts, the
// answers to its signature questions (the signature file made with an accepted key and the hash
// of the bank or file), the level-2 answers queued for the frame's sliced hashing, and the
// reports of data that cannot be answered for. Main thread.
#include <cstdint>
#include <cstring>

#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/hash_writer.h"
#include "files/signatures/signature_files.h"
#include "network/client/client_integrity.h"
#include "network/client/network_client.h"
#include "network/component/network_file_pieces.h"
#include "network/payload/chat_messages.h"
#include "network/payload/signature_messages.h"
#include "script/eval_error.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// The open banks marked for signature checks, in the order of the bank list, with their indexes.
struct SignedBank {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  QFBank *bank;
  int32_t index;
};

void CollectSignedBanks(AutoArray<SignedBank> &out) {
  out.Clear();
  if (const BankList *banks = GetBankList())
    for (int32_t i = 0; i < banks->Size(); ++i)
      if (banks->Get(i) != nullptr && banks->Get(i)->IsSigned())
        out.Add(SignedBank{banks->Get(i), i});
}

// Names listed in the missing-signature warning before ", ...".
constexpr int32_t MissingNamesShown = 6;

// The first names, each in double quotes, joined by ", "; ", ..." when there are more.
RefString FormatMissingSignatures(const AutoArray<RefString> &names) {
  RefString list;
  for (int32_t i = 0; i < names.Size() && i < MissingNamesShown; ++i)
    list = FormatString(i == 0 ? "%s\"%s\"" : "%s, \"%s\"", Text(list), Text(names[i]));
  if (names.Size() > MissingNamesShown)
    list = FormatString("%s, ...", Text(list));
  return list;
}

} // namespace

int32_t CountSignatureCandidates(int32_t additionalFiles) {
  AutoArray<SignedBank> banks;
  CollectSignedBanks(banks);
  return banks.Size() + additionalFiles;
}

void NetworkClientImpl::HackedData(int32_t type, const RefString &fileName) {
  HackedDataMessage message;
  message.type = type;
  message.filename = fileName;
  SendToServer(&message, MsgGuaranteed);
}

bool NetworkClientImpl::FindSignature(DataSignature &out, const RefString &path) {
  AutoArray<PublicKey> keys;
  keys.Realloc(_acceptedKeys.Size());
  for (const AcceptedKeyRecord &record : _acceptedKeys) {
    PublicKey &key = keys[keys.Append()];
    key.name = record.name;
    key.content.Assign(record.content.Data(), record.content.Length());
  }
  return FindDataSignature(out, Text(path), keys.Data(), keys.Size(), _signatureCheck);
}

bool NetworkClientImpl::AnswerBankSignature(int32_t index, int32_t level, QFBank *bank,
                                            int32_t bankIndex) {
  // A bank whose entries are replaced by loose files is not the data that was signed.
  if (bank == nullptr || bank->IsPatched())
    return false;
  auto *answer = new DataSignatureAnswerMessage();
  if (!FindSignature(answer->signature, bank->GetFileName())) {
    delete answer;
    return false;
  }
  answer->index = index;
  answer->filename = bank->GetFileName();
  answer->level = level;
  if (answer->signature.version >= 2 && level == 2) {
    // The content hash is made a slice per frame; the answer leaves when it is done.
    IntegrityRecord record;
    record.bankIndex = bankIndex;
    record.version = answer->signature.version;
    record.level = 2;
    record.answerType = IntegrityAnswerData;
    record.answer = answer;
    _integrityQuestions.Add(static_cast<IntegrityRecord &&>(record));
    return true;
  }
  // Sent also when the hash cannot be made: the server's check fails on the empty hash.
  if (!ComputeBankHash(*bank, answer->hash, answer->signature.version, level))
    answer->hash.Free();
  SendToServer(answer, MsgGuaranteed);
  delete answer;
  return true;
}

bool NetworkClientImpl::AnswerAdditionalFileSignature(int32_t index, int32_t level,
                                                      const RefString &path) {
  // A file the server names counts as absent unless it is confined; it is read only when it is a
  // regular file (a FIFO would stall the frame).
  DataSignatureAnswerMessage answer;
  if (!IsClientReadablePath(Text(path), nullptr) || !FindSignature(answer.signature, path))
    return false;
  answer.index = index;
  answer.filename = path;
  answer.level = level;
  int64_t size = 0;
  if (!IsRegularFile(Text(path), size) || !ComputeFileHash(Text(path), answer.hash))
    answer.hash.Free();
  SendToServer(&answer, MsgGuaranteed);
  return true;
}

bool NetworkClientImpl::AnswerFileSignature(int32_t bankIndex, int32_t level,
                                            const RefString &file) {
  const BankList *banks = GetBankList();
  if (banks == nullptr || bankIndex < 0 || bankIndex >= banks->Size() ||
      banks->Get(bankIndex) == nullptr)
    return false;
  QFBank &bank = *banks->Get(bankIndex);
  auto *answer = new FileSignatureAnswerMessage();
  answer->fileName = file;
  answer->level = level;
  // The bank's position among the marked banks (one less when it is not marked itself).
  int32_t marked = 0;
  for (int32_t i = 0; i <= bankIndex; ++i)
    if (banks->Get(i) != nullptr && banks->Get(i)->IsSigned())
      ++marked;
  answer->index = marked - 1;
  ByteBlock stored;
  if (!FindSignature(answer->signature, bank.GetFileName()) || !bank.ReadStoredHash(stored)) {
    delete answer;
    return false;
  }
  const int32_t version = answer->signature.version;
  bool sent = false;
  if (version == 1) {
    ByteBlock none;
    sent = JoinHashParts(answer->dataToHash, stored, none, bank.GetPrefix());
  } else if (version == 2 && (level == 0 || level == 1)) {
    ByteBlock names;
    sent = ComputeNamesDigest(bank, names) &&
           JoinHashParts(answer->dataToHash, stored, names, bank.GetPrefix());
  } else if (version == 2 && level == 2) {
    IntegrityRecord record;
    record.bankIndex = bankIndex;
    record.version = version;
    record.level = 2;
    record.answerType = IntegrityAnswerFile;
    record.answer = answer;
    _integrityQuestions.Add(static_cast<IntegrityRecord &&>(record));
    return true;
  }
  if (sent)
    SendToServer(answer, MsgGuaranteed);
  delete answer;
  return sent;
}

void NetworkClientImpl::OnDataSignatureAsk(const DataSignatureAskMessage &ask) {
  AutoArray<SignedBank> banks;
  CollectSignedBanks(banks);
  const int32_t count = banks.Size() + _additionalFiles.Size();
  if (ask.index < 0) {
    StartSignatureProgress();
    AutoArray<RefString> missing;
    int32_t answered = 0;
    for (const SignedBank &bank : banks) {
      RefreshSignatureProgress();
      if (AnswerBankSignature(ask.index, ask.level, bank.bank, bank.index))
        ++answered;
      else
        missing.Add(bank.bank->GetFileName());
    }
    // By index: an answer does not change the list, but the list is the component's.
    for (int32_t i = 0; i < _additionalFiles.Size(); ++i) {
      const RefString path = _additionalFiles[i];
      if (AnswerAdditionalFileSignature(ask.index, ask.level, path))
        ++answered;
      else
        missing.Add(path);
    }
    FinishSignatureProgress();
    if (missing.Size() > 0) {
      // The table's text is a format only when it takes the list alone.
      const RefString list = FormatMissingSignatures(missing);
      const EvalErrorArg args[1] = {EvalErrorArg(list)};
      const RefString warning =
          FormatEvalErrorText(Text(LocalizeString("STR_SIGNATURE_MISSING")), args, 1);
      // Logged, not kept for display.
      ReportLog("%s", Text(warning));
      for (const RefString &name : missing)
        HackedData(HackedDataCheckAll, name);
    } else if (ask.level == 1) {
      ScheduleBankChecks(-1);
    }
    SendBankCountReport(answered);
    return;
  }
  // A question for one candidate when there is none: no candidate can answer it (and there is
  // nothing to divide by); reported once as data that fails its check.
  if (count == 0) {
    HackedData(HackedDataCheckSingle, RefString(""));
    return;
  }
  const int32_t candidate = ask.index % count;
  if (candidate < banks.Size()) {
    const SignedBank &bank = banks[candidate];
    if (AnswerBankSignature(ask.index, ask.level, bank.bank, bank.index)) {
      if (ask.level == 1)
        ScheduleBankChecks(bank.index);
    } else {
      HackedData(HackedDataCheckSingle, bank.bank->GetFileName());
    }
    return;
  }
  const RefString path = _additionalFiles[candidate - banks.Size()];
  if (!AnswerAdditionalFileSignature(ask.index, ask.level, path))
    HackedData(HackedDataCheckSingle, path);
}

void NetworkClientImpl::OnFileSignatureAsk(const FileSignatureAskMessage &ask) {
  int32_t bankIndex = -1;
  if (BankList *banks = GetBankList())
    if (QFBank *bank = banks->FindBank(Text(ask.file)))
      for (int32_t i = 0; i < banks->Size(); ++i)
        if (banks->Get(i) == bank) {
          bankIndex = i;
          break;
        }
  if (bankIndex < 0) {
    HackedData(HackedDataCheckSingle, ask.file);
    return;
  }
  if (!AnswerFileSignature(bankIndex, ask.level, ask.file))
    HackedData(HackedDataCheckSingle, ask.file);
  else if (ask.level == 1)
    ScheduleBankChecks(bankIndex);
}

void NetworkClientImpl::SendBankCountReport(int32_t count) {
  // The server reads the count back as the low 31 bits of (sender XOR channel); the set top bit
  // keeps the line off every chat channel.
  ChatMessage report;
  report.channel = int32_t((uint32_t(count) ^ uint32_t(_player)) | 0x80000000u);
  report.name = _playerName;
  report.text = RefString("2");
  SendToServer(&report, MsgGuaranteed);
}

void NetworkClientImpl::ProcessIntegrityQuestions() {
  if (!_integrityCheck.IsActive() && _integrityQuestions.Size() > 0) {
    const BankList *banks = GetBankList();
    const int32_t bankIndex = _integrityQuestions[0].bankIndex;
    if (banks != nullptr && bankIndex >= 0 && bankIndex < banks->Size() &&
        banks->Get(bankIndex) != nullptr)
      _integrityCheck.Start(_integrityQuestions[0]);
    else
      _integrityQuestions.Delete(0);
  }
  if (!_integrityCheck.IsActive() || !_integrityCheck.Step())
    return;
  IntegrityRecord &record = _integrityQuestions[0];
  const RefString bankName = _integrityCheck.GetBank()->GetFileName();
  ByteBlock bytes;
  const bool done = _integrityCheck.Finish(bytes);
  if (record.answerType == IntegrityAnswerData) {
    auto *answer = static_cast<DataSignatureAnswerMessage *>(record.answer);
    if (done) {
      answer->hash = static_cast<ByteBlock &&>(bytes);
      SendToServer(answer, MsgGuaranteed);
    } else {
      HackedData(HackedDataCheckSingle, bankName);
    }
  } else if (record.answerType == IntegrityAnswerFile) {
    auto *answer = static_cast<FileSignatureAnswerMessage *>(record.answer);
    if (done) {
      answer->dataToHash = static_cast<ByteBlock &&>(bytes);
      SendToServer(answer, MsgGuaranteed);
    } else {
      HackedData(HackedDataCheckSingle, bankName);
    }
  }
  _integrityCheck.Reset();
  _integrityQuestions.Delete(0);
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
    if (!TransferResult::Stops(ask.TransferMsg(context)))
      OnDataSignatureAsk(ask);
    return;
  }
  case FileSignatureAskMessage::TypeId: {
    FileSignatureAskMessage ask;
    if (!TransferResult::Stops(ask.TransferMsg(context)))
      OnFileSignatureAsk(ask);
    return;
  }
  default:
    return;
  }
}
