// Integrity questions (types 119 and 120): the server asks a client for the check value of a
// configuration class or a data file and compares it with its own; a wrong answer about a
// configuration class starts an investigation that narrows the difference down to the deepest
// protected class. Problems are announced as validation errors, never kicks. Program checks
// (kind 1) are not made. Main thread only.
#include <cstring>

#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "engine/confighelpers/config_helpers.h"
#include "network/payload/integrity_answer.h"
#include "network/payload/signature_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_integrity.h"
#include "script/eval_error.h"
#include "settings/global_config.h"

namespace {

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// Whether the tick lies after the deadline (wrap-safe).
bool IsPast(uint32_t tick, uint32_t deadline) { return int32_t(tick - deadline) > 0; }

// The full path of the class: its name and those of the classes around it, joined by "/"
// (with the "/" the configuration's context text ends a class with).
RefString ClassPath(const ParamClass &cls) { return ParamClass::GetContext(&cls, nullptr); }

ParamEntryRef ClassRef(ParamClass *cls) { return ParamEntryRef(cls, cls); }

} // namespace

RefString NormalizeConfigPath(const char *path) {
  if (path == nullptr)
    return RefString();
  const char *slash = std::strchr(path, '/');
  if (slash == nullptr)
    return RefString(path);
  const RefString name(GlobalConfig().GetName().Data());
  const char *fileName = Text(name);
  const size_t length = size_t(slash - path);
  if (std::strlen(fileName) != length || StrNICmp(path, fileName, length) != 0)
    return RefString(path);
  return FormatString("cfg%s", slash);
}

IntegrityInvestigationConfig::IntegrityInvestigationConfig(const RefString &path) {
  ParamClass *start = nullptr;
  const char *text = Text(path);
  const char *slash = std::strchr(text, '/');
  const size_t first = slash != nullptr ? size_t(slash - text) : std::strlen(text);
  if (first == 3 && StrNICmp(text, "cfg", 3) == 0) {
    ParamEntryRef found = FindConfigEntryByPath(text);
    if (found.NotNull())
      start = found->GetClassInterface();
  }
  if (start == nullptr)
    start = GlobalConfig().GetClassInterface();
  if (start != nullptr) {
    _root = ClassRef(start);
    _current = _root;
  }
}

IntegrityInvestigationConfig::~IntegrityInvestigationConfig() = default;

RefString IntegrityInvestigationConfig::GetResult() const { return _result; }

bool IntegrityInvestigationConfig::IsAbout(const RefString &question) const {
  return _question.GetLength() > 0 && std::strcmp(Text(question), Text(_question)) == 0;
}

ParamClass *IntegrityInvestigationConfig::Current() const {
  return _current.NotNull() ? _current->GetClassInterface() : nullptr;
}

bool IntegrityInvestigationConfig::Process(NetworkServer &server, NetworkPlayerInfo &player) {
  ParamClass *current = Current();
  if (current == nullptr)
    return false;
  const uint32_t now = GlobalTickCount();
  if (_deadline != NoDeadline) {
    if (!IsPast(now, uint32_t(_deadline)))
      return true;
    _result = RefString(TimeoutResult);
    return false;
  }
  if (_current.GetEntry() == _root.GetEntry()) {
    Advance(false);
    return true;
  }
  if (current->HasCheckedClass()) {
    _question = NormalizeConfigPath(Text(ClassPath(*current)));
    _offset = 0;
    _size = 0;
    _deadline = int32_t(now + NetworkServerImpl::InvestigationTimeoutMs);
    static_cast<NetworkServerImpl &>(server).SendIntegrityQuestion(
        player.dpnid, IQTConfig, _question, 0, 0, NetworkServerImpl::IntegrityQuestionTimeoutMs);
    return true;
  }
  // Classes without protection need no question: they count as matching.
  for (int32_t guard = 0; guard < MaxSkippedClasses; ++guard) {
    ParamClass *next = Current();
    if (next == nullptr || next->HasCheckedClass())
      break;
    Advance(true);
  }
  return true;
}

void IntegrityInvestigationConfig::Advance(bool answerMatched) {
  _deadline = NoDeadline;
  ParamClass *current = Current();
  if (current == nullptr)
    return;
  if (!answerMatched) {
    _result = _question;
    for (int32_t i = 0; i < current->GetEntryCount(); ++i) {
      ParamEntryRef entry = current->GetEntry(i);
      if (entry.NotNull() && entry->IsClass() && entry->GetClassInterface() != nullptr) {
        _current = ClassRef(entry->GetClassInterface());
        return;
      }
    }
  }
  // On to the next class after the current one, moving up while a class has no later one.
  for (int32_t depth = 0; depth < MaxDepth; ++depth) {
    ParamClass *cls = Current();
    if (cls == nullptr || _current.GetEntry() == _root.GetEntry())
      break;
    ParamEntryRef parentRef = cls->GetParent();
    ParamClass *parent = parentRef.NotNull() ? parentRef->GetClassInterface() : nullptr;
    if (parent == nullptr)
      break;
    bool passed = false;
    for (int32_t i = 0; i < parent->GetEntryCount(); ++i) {
      ParamEntryRef entry = parent->GetEntry(i);
      if (entry.IsNull())
        continue;
      if (!passed) {
        passed = entry->GetClassInterface() == cls;
        continue;
      }
      if (entry->IsClass() && entry->GetClassInterface() != nullptr) {
        _current = ClassRef(entry->GetClassInterface());
        return;
      }
    }
    _current = ClassRef(parent);
  }
  // Back at the root (or lost on the way): the search ends.
  if (_result.GetLength() == 0 && _root.NotNull())
    _result = NormalizeConfigPath(Text(ClassPath(*_root->GetClassInterface())));
  _current = ParamEntryRef();
}

// --- the server's part

bool NetworkServerImpl::SendIntegrityQuestion(int32_t player, int32_t kind, const RefString &name,
                                              int32_t offset, int32_t size, uint32_t timeout) {
  NetworkPlayerInfo *info = FindPlayerInfo(player);
  if (info == nullptr)
    return false;
  NetworkPlayerInfo::IntegrityQuestion &pending =
      info->pendingIntegrityQuestions[info->pendingIntegrityQuestions.Append()];
  pending.id = info->questionCounter++;
  pending.kind = kind;
  pending.name = name;
  pending.offset = offset;
  pending.size = size;
  pending.deadline = GlobalTickCount() + timeout;
  IntegrityQuestionMessage question;
  question.id = pending.id;
  question.type = kind;
  question.name = name;
  question.offset = offset;
  question.size = size;
  SendMsg(player, &question, MsgGuaranteed | MsgUrgent);
  return true;
}

void NetworkServerImpl::AskFileCheck(const char *path, int32_t player) {
  const RefString name(path != nullptr ? path : "");
  if (player >= 0) {
    SendIntegrityQuestion(player, IQTData, name, 0, 0x7FFFFFFF, IntegrityQuestionTimeoutMs);
    return;
  }
  for (int32_t i = 0; i < _players.Size(); ++i)
    SendIntegrityQuestion(_players[i].dpnid, IQTData, name, 0, 0x7FFFFFFF,
                          IntegrityQuestionTimeoutMs);
}

void NetworkServerImpl::AskConfiguredFileChecks(int32_t player) {
  // Only file checks: program checks (kind 1) are not made.
  if (_config == nullptr)
    return;
  ParamEntryRef files = _config->FindEntry("CheckFiles");
  if (files.IsNull() || !files->IsArray())
    return;
  for (int32_t i = 0; i < files->GetSize(); ++i) {
    const RefString path = (*files)[i].GetValue();
    AskFileCheck(Text(path), player);
  }
}

void NetworkServerImpl::OnIntegrityAnswer(int32_t from, NetworkMessage *message) {
  NetworkPlayerInfo *info = FindPlayerInfo(from);
  if (info == nullptr || message == nullptr)
    return;
  IntegrityAnswerMessage answer;
  NetworkMessageContext context(message, this, false);
  if (answer.TransferMsg(context) != TransferResult::Ok)
    return;
  int32_t found = -1;
  for (int32_t i = 0; i < info->pendingIntegrityQuestions.Size() && found < 0; ++i) {
    const NetworkPlayerInfo::IntegrityQuestion &pending = info->pendingIntegrityQuestions[i];
    if (answer.id < 1 ? pending.kind == answer.type : pending.id == answer.id)
      found = i;
  }
  if (found < 0)
    return;
  const NetworkPlayerInfo::IntegrityQuestion question = info->pendingIntegrityQuestions[found];
  info->pendingIntegrityQuestions.Delete(found);
  const uint32_t expected = ComputeIntegrityAnswer(question.kind, Text(question.name));
  const bool matched = expected == uint32_t(answer.answer);
  for (int32_t slot = 0; slot < IntegrityInvestigation::SlotCount; ++slot) {
    IntegrityInvestigation *investigation = info->investigations[slot].GetRef();
    if (investigation != nullptr && investigation->IsAbout(question.name)) {
      investigation->Advance(matched);
      return;
    }
  }
  if (matched)
    return;
  info->programCheckTime = 0xFFFFFFFFu;
  if (question.kind == IQTConfig) {
    ReportValidationError(from, IQTConfig, Text(question.name), false);
    // The report may have changed the records.
    if (NetworkPlayerInfo *again = FindPlayerInfo(from))
      again->investigations[IQTConfig] = new IntegrityInvestigationConfig(question.name);
    return;
  }
  // Kind 1 (program checks) is never asked; any other kind is a data file.
  ReportValidationError(from, question.kind, Text(question.name), true);
}

void NetworkServerImpl::ProcessInvestigations(NetworkPlayerInfo &info, bool &investigating) {
  const int32_t player = info.dpnid;
  for (int32_t slot = 0; slot < IntegrityInvestigation::SlotCount; ++slot) {
    NetworkPlayerInfo *record = FindPlayerInfo(player);
    if (record == nullptr)
      return;
    Ref<IntegrityInvestigation> investigation = record->investigations[slot];
    if (investigation.IsNull())
      continue;
    investigating = true;
    if (investigation->Process(*this, *record))
      continue;
    const RefString result = investigation->GetResult();
    if (NetworkPlayerInfo *again = FindPlayerInfo(player))
      again->investigations[slot] = nullptr;
    if (result.GetLength() > 0)
      ReportValidationError(player, slot, Text(result), true);
  }
}

void NetworkServerImpl::CheckPlayersIntegrity() {
  const uint32_t now = GlobalTickCount();
  AutoArray<int32_t> players;
  for (int32_t i = 0; i < _players.Size(); ++i)
    players.Add(_players[i].dpnid);
  for (int32_t i = 0; i < players.Size(); ++i) {
    NetworkPlayerInfo *info = FindPlayerInfo(players[i]);
    if (info == nullptr)
      continue;
    bool investigating = false;
    ProcessInvestigations(*info, investigating);
    // Step 2, the program check, is not made (programCheckTime stays at never).
    info = FindPlayerInfo(players[i]);
    if (info == nullptr || IsBotClient(players[i]))
      continue;
    RegularSignatureCheck(*info, now);
    info = FindPlayerInfo(players[i]);
    if (info != nullptr)
      ExpireSignatureQuestions(*info, now);
  }
}
