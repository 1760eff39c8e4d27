// Data- and file-signature checks of the clients (types 198, 199, 271, 272 and 200): at
// connection a client lists its signed banks, whose hashes the server keeps per player; later
// questions (every 5 to 10 s while the player is in the game) must match that list and carry
// signatures made with an accepted key. Every problem ends in a data event and, unless its
// handler ran, a kick. Main thread only.
#include <cmath>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/banks/qf_bank.h"
#include "files/signatures/bank_digests.h"
#include "files/signatures/byte_block.h"
#include "files/signatures/data_signature.h"
#include "files/signatures/hash_writer.h"
#include "files/streams/plain_files.h"
#include "network/payload/signature_messages.h"
#include "network/server/network_server.h"
#include "script/eval_error.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// Whether the tick lies after the deadline (wrap-safe).
bool IsPast(uint32_t tick, uint32_t deadline) { return int32_t(tick - deadline) > 0; }

// The client states in which regular checks are made: "GAME LOADED" to "BRIEFING READ".
bool IsCheckedState(int32_t state) { return state >= NCSGameLoaded && state <= NCSBriefingRead; }

// The events of the data checks in the event names table.
constexpr int32_t EventHackedData = 3;
constexpr int32_t EventDifferentData = 4;
constexpr int32_t EventUnsignedData = 5;
constexpr int32_t EventRegularCheck = 6;

// Tries and candidates of a file choice.
constexpr int32_t FileChoiceTries = 10;
constexpr int32_t FileChoiceCandidates = 4;

// Rounds to the nearest integer, ties to even.
int32_t RoundEven(float value) { return int32_t(std::nearbyint(value)); }

// The localized template with text arguments; a template whose conversions are not exactly
// the "%s" of each argument is used as it stands.
RefString Localized(const char *key, const char *first, const char *second = nullptr) {
  EvalErrorArg args[2] = {EvalErrorArg(first), EvalErrorArg(second)};
  RefString format = LocalizeString(key);
  return FormatEvalErrorText(Text(format), args, second != nullptr ? 2 : 1);
}

bool SameBytes(const AutoArray<uint8_t> &a, const uint8_t *data, int32_t size) {
  return a.Size() == size && (size == 0 || std::memcmp(a.Data(), data, size_t(size)) == 0);
}

// The slot of a hash by version and level: 0 version 1, 1 version 2 at levels 0 and 1, 2
// version 2 at level 2; -1 for anything else.
int32_t HashSlot(int32_t version, int32_t level) {
  if (version == 1)
    return 0;
  if (version == 2 && level >= 0 && level <= 1)
    return 1;
  if (version == 2 && level == 2)
    return 2;
  return -1;
}

// Compare or store: an empty slot takes the hash and matches; a filled one matches the same
// bytes only.
bool CompareOrStore(AutoArray<uint8_t> &slot, const uint8_t *data, int32_t size) {
  if (slot.Size() == 0) {
    slot.Copy(data, size);
    return true;
  }
  return SameBytes(slot, data, size);
}

void Sha1(const uint8_t *data, int32_t size, AutoArray<uint8_t> &digest) {
  HashWriter writer;
  writer.Write(data, size);
  writer.GetResult(digest);
}

// The server's hash of a bank file that is not one of its open banks (files subsystem, which
// replaces this seam): none.
bool ComputeBankFileHash(const char *fileName, int32_t version, int32_t level,
                         AutoArray<uint8_t> &hash) {
  (void)fileName, (void)version, (void)level, (void)hash;
  return false;
}

} // namespace

// --- asking

void NetworkServerImpl::RequestBankList(NetworkPlayerInfo &info) {
  info.reportedBanks.Clear();
  info.bankListPending = true;
  AskDataSignature(info.dpnid, BankListIndex, 0);
}

void NetworkServerImpl::AskDataSignature(int32_t player, int32_t index, int32_t level) {
  NetworkPlayerInfo *info = FindPlayerInfo(player);
  if (info == nullptr)
    return;
  for (int32_t i = 0; i < info->pendingDataQuestions.Size(); ++i)
    if (info->pendingDataQuestions[i].index == index)
      return;
  NetworkPlayerInfo::PendingDataQuestion &pending =
      info->pendingDataQuestions[info->pendingDataQuestions.Append()];
  pending.index = index;
  pending.deadline = GlobalTickCount() + SignatureQuestionTimeoutMs;
  DataSignatureAskMessage ask;
  ask.index = index;
  ask.level = level;
  SendMsg(player, &ask, MsgGuaranteed);
}

void NetworkServerImpl::AskFileSignature(int32_t player, const RefString &file,
                                         const RefString &prefix, int32_t level) {
  NetworkPlayerInfo *info = FindPlayerInfo(player);
  if (info == nullptr)
    return;
  for (int32_t i = 0; i < info->pendingFileQuestions.Size(); ++i)
    if (StrICmp(Text(info->pendingFileQuestions[i].fileName), Text(file)) == 0)
      return;
  NetworkPlayerInfo::PendingFileQuestion &pending =
      info->pendingFileQuestions[info->pendingFileQuestions.Append()];
  pending.fileName = file;
  pending.prefix = prefix;
  pending.deadline = GlobalTickCount() + SignatureQuestionTimeoutMs;
  FileSignatureAskMessage ask;
  ask.file = file;
  ask.level = level;
  SendMsg(player, &ask, MsgGuaranteed);
}

Vector3 NetworkServerImpl::PickRandomPlayerPosition() {
  if (_players.Size() == 0)
    return Vector3(0, 0, 0);
  const NetworkPlayerInfo &info = _players[GetRandom().RandomInt() % _players.Size()];
  return Vector3(info.cameraPosition[0], info.cameraPosition[1], info.cameraPosition[2]);
}

RefString NetworkServerImpl::ChooseFileForSignatureCheck(NetworkPlayerInfo &info,
                                                         const Vector3 &position, int32_t level) {
  struct Candidate {
    RefString file;
    RefString prefix;
  };
  Candidate candidates[FileChoiceCandidates];
  int32_t count = 0;
  for (int32_t attempt = 0; attempt < FileChoiceTries && count < FileChoiceCandidates; ++attempt) {
    if (_dataFilePicker == nullptr)
      break;
    const RefString file = _dataFilePicker(position, _dataFilePickerContext);
    if (file.GetLength() == 0)
      continue;
    QFBank *bank = FindBank(Text(file));
    if (bank == nullptr)
      continue;
    bool known = false;
    for (int32_t i = 0; i < count && !known; ++i)
      known = std::strcmp(Text(candidates[i].prefix), Text(bank->GetPrefix())) == 0;
    if (known)
      continue;
    candidates[count].file = file;
    candidates[count].prefix = bank->GetPrefix();
    ++count;
  }
  if (count == 0)
    return RefString();
  const int32_t slot = level >= 0 && level <= 2 ? level : 0;
  int32_t chosen = -1;
  int32_t chosenCounter = -1;
  int32_t smallest = 0x7FFFFFFF;
  for (int32_t i = 0; i < count; ++i) {
    int32_t counter = -1;
    for (int32_t c = 0; c < info.bankQuestionCounts.Size(); ++c)
      if (std::strcmp(Text(info.bankQuestionCounts[c].prefix), Text(candidates[i].prefix)) == 0)
        counter = c;
    if (counter < 0) {
      counter = info.bankQuestionCounts.Append();
      info.bankQuestionCounts[counter].prefix = candidates[i].prefix;
      chosen = i;
      chosenCounter = counter;
      break;
    }
    if (info.bankQuestionCounts[counter].counts[slot] < smallest) {
      smallest = info.bankQuestionCounts[counter].counts[slot];
      chosen = i;
      chosenCounter = counter;
    }
  }
  ++info.bankQuestionCounts[chosenCounter].counts[slot];
  return candidates[chosen].file;
}

// --- the per-frame steps (3 and 4 of the integrity checks)

void NetworkServerImpl::RegularSignatureCheck(NetworkPlayerInfo &info, uint32_t now) {
  if (!IsPast(now, info.regularCheckTime) || !IsCheckedState(info.clientState))
    return;
  const int32_t player = info.dpnid;
  bool handled = false;
  if (PlayerIdentity *identity = FindIdentity(player)) {
    const int32_t count = info.regularCheckCount++;
    handled = RunEventHandler(EventRegularCheck, identity->playerid, count);
  }
  NetworkPlayerInfo *record = FindPlayerInfo(player);
  if (record == nullptr)
    return;
  if (!handled && _signaturesVerified) {
    ServerRandom &random = GetRandom();
    int32_t level = 0;
    if (IsPast(now, record->nextLevel1Time)) {
      level = 1;
      record->nextLevel1Time = now + 80000 + uint32_t(RoundEven(random.RandomValue() * 80000));
    } else if (record->level2Permitted && (random.RandomInt() & 3) == 0) {
      level = 2;
    }
    if ((random.RandomInt() & 1) != 0) {
      int32_t index = RoundEven(random.RandomValue() * 32768 - 0.5f);
      index = index < 0 ? 0 : index > 32767 ? 32767 : index;
      AskDataSignature(player, index, level);
    } else {
      const Vector3 position = PickRandomPlayerPosition();
      const RefString file = ChooseFileForSignatureCheck(*record, position, level);
      if (file.GetLength() > 0)
        if (QFBank *bank = FindBank(Text(file)))
          AskFileSignature(player, file, bank->GetPrefix(), level);
    }
    record = FindPlayerInfo(player);
    if (record == nullptr)
      return;
  }
  record->regularCheckTime = now + 5000 + uint32_t(RoundEven(GetRandom().RandomValue() * 5000));
}

void NetworkServerImpl::ExpireSignatureQuestions(NetworkPlayerInfo &info, uint32_t now) {
  if (!_signaturesVerified)
    return;
  const int32_t player = info.dpnid;
  // One report per expired question; a report may kick the player but keeps his record.
  for (int32_t i = 0;;) {
    NetworkPlayerInfo *record = FindPlayerInfo(player);
    if (record == nullptr || i >= record->pendingDataQuestions.Size())
      break;
    if (!IsPast(now, record->pendingDataQuestions[i].deadline)) {
      ++i;
      continue;
    }
    record->pendingDataQuestions.Delete(i);
    OnSignatureCheckTimedOut(*record);
  }
  for (int32_t i = 0;;) {
    NetworkPlayerInfo *record = FindPlayerInfo(player);
    if (record == nullptr || i >= record->pendingFileQuestions.Size())
      break;
    if (!IsPast(now, record->pendingFileQuestions[i].deadline)) {
      ++i;
      continue;
    }
    record->pendingFileQuestions.Delete(i);
    OnSignatureCheckTimedOut(*record);
  }
  NetworkPlayerInfo *record = FindPlayerInfo(player);
  if (record != nullptr && record->bankReportDeadline != 0 &&
      IsPast(now, record->bankReportDeadline))
    OnSignatureCheckTimedOut(*record);
}

// --- reports and events

void NetworkServerImpl::OnWrongSignature(int32_t player, const char *text) {
  const RefString line =
      Localized("STR_SIGNATURE_WRONG", Text(GetPlayerName(player)), text != nullptr ? text : "");
  AnnounceToAll(Text(line));
  RaiseDataEvent(DataHacked, player, text);
}

void NetworkServerImpl::OnSignatureCheckTimedOut(NetworkPlayerInfo &info) {
  const int32_t player = info.dpnid;
  const RefString line = Localized("STR_SIGNATURE_CHECK_TIMED_OUT", Text(info.name));
  AnnounceToAll(Text(line));
  RaiseDataEvent(DataHacked, player, "");
}

bool NetworkServerImpl::RunDataHandler(int32_t event, int32_t number, const char *text) {
  return RunEventHandler(event, number, text);
}

void NetworkServerImpl::RaiseDataEvent(int32_t kind, int32_t player, const char *text) {
  const PlayerIdentity *identity = FindIdentity(player);
  if (identity == nullptr)
    return;
  const int32_t number = identity->playerid;
  if (kind == DataDifferent) {
    RunDataHandler(EventDifferentData, number, text);
    return;
  }
  if (kind == DataHacked && RunDataHandler(EventHackedData, number, text))
    return;
  if (kind == DataUnsigned && RunDataHandler(EventUnsignedData, number, text))
    return;
  KickOff(player, 2, nullptr);
}

void NetworkServerImpl::OnHackedDataReport(int32_t from, NetworkMessage *message) {
  if (FindPlayerInfo(from) == nullptr || message == nullptr)
    return;
  HackedDataMessage report;
  NetworkMessageContext context(message, this, false);
  if (report.TransferMsg(context) != TransferResult::Ok)
    return;
  if (report.type >= DataUnsigned && report.type <= DataHacked)
    RaiseDataEvent(report.type, from, Text(report.filename));
  else
    KickOff(from, 2, nullptr);
}

void NetworkServerImpl::OnBankCountReport(NetworkPlayerInfo &info, int32_t count,
                                          bool level2Permitted) {
  if (info.reportedBankCount == -1) {
    info.reportedBankCount = count;
    info.level2Permitted = level2Permitted;
    info.bankReportDeadline = 0;
  } else if (info.reportedBankCount != count) {
    // A client does not change its banks during a session.
    KickOff(info.dpnid, 0, nullptr);
    return;
  }
  if (!info.bankListPending && info.reportedBanks.Size() > 0 && count != info.reportedBanks.Size())
    KickOff(info.dpnid, 0, nullptr);
}

// --- own hashes

bool NetworkServerImpl::GetOwnBankHash(const RefString &prefix, int32_t version, int32_t level,
                                       AutoArray<uint8_t> &hash) {
  const int32_t slot = HashSlot(version, level);
  BankList *banks = GetBankList();
  QFBank *bank = banks != nullptr ? banks->FindByPrefix(Text(prefix)) : nullptr;
  if (slot < 0 || bank == nullptr)
    return false;
  ByteBlock stored;
  ByteBlock names;
  ByteBlock content;
  // Version 1: the stored hash; version 2: over the stored (levels 0, 1) or the content hash
  // (level 2), the names hash and the prefix.
  if (slot < 2 && !bank->ReadStoredHash(stored))
    return false;
  if (slot == 0) {
    hash.Copy(stored.Data(), stored.Size());
    return true;
  }
  if (!ComputeNamesDigest(*bank, names))
    return false;
  if (slot == 2 && !ComputeContentDigest(*bank, content))
    return false;
  HashWriter writer;
  if (slot == 1)
    writer.Write(stored.Data(), stored.Size());
  else
    writer.Write(content.Data(), content.Size());
  writer.Write(names.Data(), names.Size());
  writer.Write(Text(bank->GetPrefix()), bank->GetPrefix().GetLength());
  return writer.GetResult(hash);
}

// --- answers

namespace {

// The accepted key of the name with the same content.
bool IsAcceptedKey(const AutoArray<AcceptedKeyRecord> &keys, const DataSignature &signature) {
  for (int32_t i = 0; i < keys.Size(); ++i) {
    const AcceptedKeyRecord &key = keys[i];
    if (std::strcmp(Text(key.name), Text(signature.name)) != 0)
      continue;
    if (key.content.Length() == signature.keyContent.Size() &&
        (key.content.Length() == 0 || std::memcmp(key.content.Data(), signature.keyContent.Data(),
                                                  size_t(key.content.Length())) == 0))
      return true;
  }
  return false;
}

// The digest block of bytes for the signature check.
void ToBlock(const uint8_t *data, int32_t size, ByteBlock &block) { block.Assign(data, size); }

} // namespace

void NetworkServerImpl::OnDataSignatureAnswer(int32_t from, NetworkMessage *message) {
  NetworkPlayerInfo *info = FindPlayerInfo(from);
  if (info == nullptr || message == nullptr)
    return;
  DataSignatureAnswerMessage answer;
  NetworkMessageContext context(message, this, false);
  if (answer.TransferMsg(context) != TransferResult::Ok)
    return;
  const char *fileName = Text(answer.filename);
  const int32_t version = answer.signature.version;

  if (answer.index >= 0) {
    bool asked = false;
    for (int32_t i = 0; i < info->pendingDataQuestions.Size() && !asked; ++i)
      if (info->pendingDataQuestions[i].index == answer.index) {
        info->pendingDataQuestions.Delete(i);
        asked = true;
      }
    if (!asked && answer.index != BankListIndex) {
      OnWrongSignature(from, fileName);
      return;
    }
  }
  if (version < _signatureCheck || !IsAcceptedKey(_acceptedKeys, answer.signature) ||
      !VerifyDataSignature(answer.hash, answer.signature)) {
    OnWrongSignature(from, fileName);
    return;
  }

  const uint8_t *hash = answer.hash.Data();
  const int32_t hashSize = answer.hash.Size();
  const int32_t slot = HashSlot(version, answer.level);
  AutoArray<NetworkPlayerInfo::ReportedBank> &banks = info->reportedBanks;
  bool matched = false;
  if (slot < 0) {
    matched = false;
  } else if (answer.index < 0 && info->bankListPending) {
    bool repeated = false;
    for (int32_t i = 0; i < banks.Size() && !repeated; ++i)
      repeated =
          std::strcmp(Text(banks[i].fileName), fileName) == 0 ||
          (banks[i].hashes[slot].Size() > 0 && SameBytes(banks[i].hashes[slot], hash, hashSize));
    // A list longer than any client's is not kept.
    matched = !repeated && banks.Size() < MaxReportedBanks;
    if (matched) {
      NetworkPlayerInfo::ReportedBank &bank = banks[banks.Append()];
      bank.fileName = answer.filename;
      bank.hashes[slot].Copy(hash, hashSize);
    }
  } else if (answer.index < 0) {
    for (int32_t i = 0; i < banks.Size(); ++i)
      if (std::strcmp(Text(banks[i].fileName), fileName) == 0) {
        matched = CompareOrStore(banks[i].hashes[slot], hash, hashSize);
        break;
      }
  } else {
    bool listed = true;
    if (info->bankListPending) {
      if (answer.index != BankListIndex) {
        listed = false;
      } else {
        info->bankListPending = false;
        listed = banks.Size() >= MinListedBanks;
      }
    }
    if (listed && banks.Size() > 0) {
      NetworkPlayerInfo::ReportedBank &bank = banks[answer.index % banks.Size()];
      matched = std::strcmp(Text(bank.fileName), fileName) == 0 &&
                CompareOrStore(bank.hashes[slot], hash, hashSize);
    }
  }
  if (!matched) {
    OnWrongSignature(from, Text(answer.signature.name));
    return;
  }

  // A bank the server has too: its own hash must be the same, or the data differ.
  if (answer.index < 0 || !IsConfinedName(fileName) || !PlainFileExists(fileName))
    return;
  AutoArray<uint8_t> own;
  bool haveOwn = false;
  QFBank *openBank = nullptr;
  if (BankList *list = GetBankList())
    for (int32_t i = 0; i < list->Size() && openBank == nullptr; ++i)
      if (list->Get(i) != nullptr && StrICmp(Text(list->Get(i)->GetFileName()), fileName) == 0)
        openBank = list->Get(i);
  if (openBank != nullptr)
    haveOwn = GetOwnBankHash(openBank->GetPrefix(), version, answer.level, own);
  else
    haveOwn = ComputeBankFileHash(fileName, version, answer.level, own);
  if (haveOwn && !SameBytes(own, hash, hashSize))
    RaiseDataEvent(DataDifferent, from, fileName);
}

void NetworkServerImpl::OnFileSignatureAnswer(int32_t from, NetworkMessage *message) {
  NetworkPlayerInfo *info = FindPlayerInfo(from);
  if (info == nullptr || message == nullptr)
    return;
  FileSignatureAnswerMessage answer;
  NetworkMessageContext context(message, this, false);
  if (answer.TransferMsg(context) != TransferResult::Ok)
    return;
  const char *fileName = Text(answer.fileName);
  const int32_t version = answer.signature.version;

  bool asked = false;
  for (int32_t i = 0; i < info->pendingFileQuestions.Size() && !asked; ++i)
    if (StrICmp(Text(info->pendingFileQuestions[i].fileName), fileName) == 0) {
      info->pendingFileQuestions.Delete(i);
      asked = true;
    }
  if (!asked) {
    OnWrongSignature(from, fileName);
    return;
  }

  // The hash the signature covers and the bank prefix the client names.
  const uint8_t *data = answer.dataToHash.Data();
  const int32_t size = answer.dataToHash.Size();
  AutoArray<uint8_t> hash;
  RefString prefix;
  AutoArray<uint8_t> digest;
  if (version == 1) {
    if (size > 20) {
      hash.Copy(data, 20);
      prefix = RefString(reinterpret_cast<const char *>(data) + 20, size - 20);
    }
  } else if (version == 2) {
    Sha1(data, size, digest);
    hash.Copy(digest.Data(), digest.Size());
    if (size > 40)
      prefix = RefString(reinterpret_cast<const char *>(data) + 40, size - 40);
  }

  AutoArray<NetworkPlayerInfo::ReportedBank> &banks = info->reportedBanks;
  NetworkPlayerInfo::ReportedBank *bank = nullptr;
  if (!info->bankListPending && banks.Size() > 0) {
    if (answer.index >= 0) {
      bank = &banks[answer.index % banks.Size()];
    } else if (version == 2) {
      for (int32_t i = 0; i < banks.Size() && bank == nullptr; ++i)
        if (std::strcmp(Text(banks[i].prefix), Text(prefix)) == 0)
          bank = &banks[i];
    }
  }
  bool matched = false;
  if (bank != nullptr) {
    if (bank->prefix.GetLength() == 0)
      bank->prefix = prefix;
    if (std::strcmp(Text(bank->prefix), Text(prefix)) == 0) {
      const int32_t slot = HashSlot(version, answer.level);
      if (slot == 0)
        matched = CompareOrStore(bank->hashes[0], hash.Data(), hash.Size());
      else if (slot == 1)
        matched = size >= 20 && CompareOrStore(bank->hashes[0], data, 20) &&
                  CompareOrStore(bank->hashes[1], hash.Data(), hash.Size());
      else if (slot == 2)
        matched = CompareOrStore(bank->hashes[2], hash.Data(), hash.Size());
    }
  }
  if (!matched) {
    OnWrongSignature(from, fileName);
    return;
  }

  ByteBlock signedHash;
  ToBlock(hash.Data(), hash.Size(), signedHash);
  if (version < _signatureCheck || !IsAcceptedKey(_acceptedKeys, answer.signature) ||
      !VerifyDataSignature(signedHash, answer.signature)) {
    OnWrongSignature(from, fileName);
    return;
  }
  QFBank *own = FindBank(fileName);
  if (own == nullptr || StrICmp(Text(own->GetPrefix()), Text(prefix)) != 0) {
    OnWrongSignature(from, fileName);
    return;
  }
  AutoArray<uint8_t> ownHash;
  if (GetOwnBankHash(own->GetPrefix(), version, answer.level, ownHash) &&
      !SameBytes(ownHash, hash.Data(), hash.Size()))
    RaiseDataEvent(DataDifferent, from, fileName);
}
