// `netprobe`: the probe's connection, its message component and the run of a step file (see
// netprobe_commands.h).
#include "tools/netprobe/netprobe_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/log/clock.h"
#include "core/platform/paths.h"
#include "files/fileserver/file_server.h"
#include "network/component/network_component.h"
#include "network/component/network_file_pieces.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/session/net_client.h"
#include "network/session/session_messages.h"
#include "tools/netprobe/netprobe_answers.h"
#include "tools/netprobe/netprobe_items.h"
#include "tools/netprobe/netprobe_steps.h"
#include "tools/session_scope.h"

namespace {

// The first and last type id whose format a server sends.
constexpr int32_t FirstSentFormat = 4;
constexpr int32_t SentFormatCount = NetworkMessageTypeCount - FirstSentFormat;
// The largest file the probe takes from a server.
constexpr int32_t MaxReceivedFileSize = 64 * 1024 * 1024;
// How long one pass of the receive loop sleeps.
constexpr uint32_t PumpSleepMs = 2;

void (*PumpHook)(void *) = nullptr;
void *PumpHookContext = nullptr;

struct ProbeOptions {
  std::string address;
  int32_t port = 2302;
  std::string ip;
  uint32_t key = 0;
  std::string name = "netprobe";
  std::string password;
  std::string id;
  int32_t version = 159;
  std::string mods;
  std::string dir = "netprobe";
  std::string steps;
  // The answer mode: the folder of signed banks (empty: off) and how many of them (-1: all).
  std::string answers;
  int32_t banks = -1;
};

bool ParseUnsigned(const char *text, uint64_t limit, uint64_t &out) {
  char *end = nullptr;
  if (!text || !*text || *text < '0' || *text > '9')
    return false;
  out = strtoull(text, &end, 10);
  return end && *end == 0 && out <= limit;
}

bool ParseOptions(int argc, char **argv, ProbeOptions &options, std::string &error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!options.address.empty()) {
        error = "more than one address";
        return false;
      }
      options.address = arg;
      continue;
    }
    if (i + 1 >= argc) {
      error = "missing value of " + arg;
      return false;
    }
    const char *value = argv[++i];
    const size_t length = std::strlen(value);
    uint64_t number = 0;
    if (arg == "--port" && ParseUnsigned(value, 0xFFFF, number))
      options.port = int32_t(number);
    else if (arg == "--ip" && length > 0)
      options.ip = value;
    else if (arg == "--key" && ParseUnsigned(value, 0xFFFFFFFF, number))
      options.key = uint32_t(number);
    else if (arg == "--name" && length > 0 && length < 40)
      options.name = value;
    else if (arg == "--password" && length < 40)
      options.password = value;
    else if (arg == "--id" && length < 256)
      options.id = value;
    else if (arg == "--version" && ParseUnsigned(value, 0x7FFFFFFF, number))
      options.version = int32_t(number);
    else if (arg == "--mods" && length < 80)
      options.mods = value;
    else if (arg == "--dir" && length > 0 && IsConfinedName(value))
      options.dir = value;
    else if (arg == "--steps" && length > 0)
      options.steps = value;
    else if (arg == "--answers" && length > 0)
      options.answers = value;
    else if (arg == "--banks" && ParseUnsigned(value, ProbeAnswers::MaxBanks, number))
      options.banks = int32_t(number);
    else {
      error = "bad option " + arg + " " + value;
      return false;
    }
  }
  if (options.steps.empty()) {
    error = "no step file (--steps)";
    return false;
  }
  return true;
}

bool ReadTextFile(const std::string &path, std::string &text) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr)
    return false;
  char buffer[4096];
  size_t n;
  text.clear();
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
    if (text.size() > size_t(MaxStepLines) * 64) {
      std::fclose(file);
      return false;
    }
  }
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  return !failed;
}

// The file server (received files are written through it), the message formats and the string
// tables, each made here when the process has none yet.
class RegistryScope {
public:
  RegistryScope() {
    if (GFileServer == nullptr) {
      InitFileServer();
      _ownFileServer = true;
    }
    if (GetNetworkStringTable(CompressSigned) == nullptr) {
      InitNetworkStringTables();
      _ownTables = true;
    }
    if (RegisteredMessageFormatCount() == 0) {
      InitNetworkManagerStatics();
      InstallMessageCatalogue(GetMessageCatalogue());
      RegisterMessageFormats();
      _ownFormats = true;
    }
  }
  ~RegistryScope() {
    if (_ownFormats) {
      ClearMessageFormats();
      ExitNetworkManagerStatics();
      InstallMessageCatalogue(nullptr);
    }
    if (_ownTables)
      ExitNetworkStringTables();
    if (_ownFileServer)
      ExitFileServer();
  }
  RegistryScope(const RegistryScope &) = delete;
  RegistryScope &operator=(const RegistryScope &) = delete;

private:
  bool _ownFileServer = false;
  bool _ownTables = false;
  bool _ownFormats = false;
};

// A received message kept for the expectations.
struct Received {
  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// The probe's side of the message machinery: the formats the server sent, the messages it
// received, the files it wrote. Frames go straight to the session client.
class ProbeComponent : public NetworkComponent {
public:
  ProbeComponent(NetClient &client, FILE *out, std::string dir,
                 const ProbeAnswers *answers = nullptr)
      : NetworkComponent(nullptr), _client(client), _out(out), _dir(std::move(dir)),
        _answers(answers) {
    _received.resize(SentFormatCount);
  }

  const NetworkMessageFormatBase *GetFormat(int32_t type) const override {
    if (type >= FirstSentFormat && type < NetworkMessageTypeCount &&
        _received[size_t(type - FirstSentFormat)])
      return _received[size_t(type - FirstSentFormat)].get();
    if (type >= 0 && type < RegisteredMessageFormatCount())
      return MessageFormats[type];
    return nullptr;
  }
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override {
    return GetFormat(type);
  }
  NetworkObject *GetObject(const NetworkId &id) override {
    (void)id;
    return nullptr;
  }
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override {
    (void)to;
    uint32_t id = 0;
    const bool sent = _client.SendMsg(frame.GetData(), frame.GetSize(), id,
                                      flags & (NetClient::SendGuaranteed | NetClient::SendUrgent));
    messageId = sent ? int32_t(id) : -1;
    return sent;
  }
  void DisplayDiagnostics() override {}
  void OnSimulate() override {}
  int32_t ReleaseMessageMemory() override { return 0; }
  const char *GetName() const override { return "Client"; }
  void SetFormatDefaults(NetworkMessage *message, int32_t type) override {
    SetOwnFormatDefaults(message, type);
  }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    SendMsgNow(to, message, type, MsgGuaranteed);
  }
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override {
    SendMsgNow(to, message, type, 0);
  }

  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    const NetworkMessageFormatBase *format = GetFormat(type);
    if (format != nullptr)
      std::fprintf(_out, "recv %s\n", MessageSummary(*message, type, *format).c_str());
    if (type == NetworkMessageMsgFormat::TypeId)
      StoreFormat(static_cast<NetworkMessageMsgFormat &>(*message));
    else if (type == NetworkMessageTransferFile::TypeId ||
             type == NetworkMessageTransferMissionFile::TypeId)
      ReceiveFile(from, static_cast<NetworkMessageTransferFile &>(*message));
    Received &entry = _messages.emplace_back();
    entry.type = type;
    entry.message = message;
    if (_answers != nullptr)
      Answer(message, type);
  }

  const std::vector<Received> &Messages() const { return _messages; }
  int32_t FormatCount() const { return _formatCount; }
  int32_t FormatFailures() const { return _formatFailures; }

private:
  // Keeps a received format (bound to this program's message classes by name) and compares it
  // with this program's own: both as format messages, byte by byte.
  void StoreFormat(NetworkMessageMsgFormat &message) {
    const int32_t index = message.index;
    if (index < FirstSentFormat || index >= NetworkMessageTypeCount) {
      std::fprintf(_out, "FAIL: format message for type %d\n", index);
      ++_formatFailures;
      return;
    }
    const int32_t expected = FirstSentFormat + _formatCount;
    if (index != expected) {
      std::fprintf(_out, "FAIL: format of type %d out of order (expected %d)\n", index, expected);
      ++_formatFailures;
    }
    auto format = std::make_unique<NetworkMessageFormatBase>();
    NetworkMessageContext context(&message, this, false);
    if (format->TransferMsg(context) != 0) {
      std::fprintf(_out, "FAIL: format of type %d refused\n", index);
      ++_formatFailures;
      return;
    }
    const NetworkMessageTypeInfo *info = FindMessageTypeInfo(index);
    if (info != nullptr && info->bind != nullptr)
      info->bind(*format);
    if (!SameAsOwnFormat(message, index)) {
      std::fprintf(_out, "FAIL: format of type %d (%s) differs from ours\n", index,
                   MessageTypeText(index).c_str());
      ++_formatFailures;
    }
    const bool first = !_received[size_t(index - FirstSentFormat)];
    _received[size_t(index - FirstSentFormat)] = std::move(format);
    if (!first)
      return;
    if (++_formatCount == SentFormatCount) {
      if (_formatFailures == 0)
        std::fprintf(_out, "formats: %d received, all equal to ours\n", _formatCount);
      else
        std::fprintf(_out, "formats: %d received, %d failed\n", _formatCount, _formatFailures);
    }
  }

  bool SameAsOwnFormat(NetworkMessageMsgFormat &received, int32_t index) {
    const NetworkMessageFormatBase *formatOfFormats =
        MessageFormats[NetworkMessageMsgFormat::TypeId];
    Ref<NetworkMessage> own = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
    if (own.IsNull() || formatOfFormats == nullptr)
      return false;
    static_cast<NetworkMessageMsgFormat &>(*own).index = index;
    NetworkMessageContext context(own.GetRef(), this, true);
    if (MessageFormats[index]->TransferMsg(context) != 0)
      return false;
    NetworkMessageRaw ownBytes;
    NetworkMessageRaw receivedBytes;
    if (!EncodeMessageItems(ownBytes, own.GetRef(), *formatOfFormats) ||
        !EncodeMessageItems(receivedBytes, &received, *formatOfFormats))
      return false;
    return ownBytes.GetSize() == receivedBytes.GetSize() &&
           std::memcmp(ownBytes.GetData(), receivedBytes.GetData(), size_t(ownBytes.GetSize())) ==
               0;
  }

  // A part of a file: "$\" (or "$") at the start of its path stands for the working folder;
  // any other path is taken below it too. The path must stay confined.
  void ReceiveFile(int32_t from, NetworkMessageTransferFile &part) {
    const RefString original = part.path;
    std::string path = original.Data();
    if (!path.empty() && path[0] == '$') {
      path.erase(0, 1);
      if (!path.empty() && (path[0] == '\\' || path[0] == '/'))
        path.erase(0, 1);
    }
    if (path.empty() || !IsConfinedName(path.c_str())) {
      std::fprintf(_out, "file refused: \"%s\"\n", QuoteSafe(original.Data()).c_str());
      return;
    }
    const std::string target = _dir + "\\" + path;
    part.path = RefString(target.c_str());
    const int32_t result = ReceiveFilePart(from, part, MaxReceivedFileSize, ClientUnfinishedFiles);
    part.path = original;
    if (result > 0)
      std::fprintf(_out, "file %s (%d bytes)\n", QuoteSafe(target).c_str(), part.totSize);
    else if (result < 0)
      std::fprintf(_out, "file refused: \"%s\"\n", QuoteSafe(original.Data()).c_str());
  }

  // The answer mode: signature and integrity questions answered from the signed banks.
  void Answer(NetworkMessage *message, int32_t type) {
    NetworkMessageContext context(message, this, false);
    if (type == DataSignatureAskMessage::TypeId) {
      DataSignatureAskMessage ask;
      if (ask.TransferMsg(context) != 0)
        return;
      std::vector<DataSignatureAnswerMessage> answers;
      _answers->AnswerData(ask.index, ask.level, answers);
      for (DataSignatureAnswerMessage &answer : answers)
        SendMsg(ServerPlayerId, &answer, MsgGuaranteed);
      std::fprintf(_out, "answer 199 index=%d level=%d answers=%d\n", ask.index, ask.level,
                   int32_t(answers.size()));
    } else if (type == FileSignatureAskMessage::TypeId) {
      FileSignatureAskMessage ask;
      if (ask.TransferMsg(context) != 0)
        return;
      FileSignatureAnswerMessage answer;
      if (_answers->AnswerFile(ask.file.Data(), ask.level, answer)) {
        SendMsg(ServerPlayerId, &answer, MsgGuaranteed);
        std::fprintf(_out, "answer 272 file=\"%s\" level=%d index=%d\n",
                     QuoteSafe(ask.file.Data()).c_str(), ask.level, answer.index);
      } else {
        HackedDataMessage report;
        report.type = 2;
        report.filename = ask.file;
        SendMsg(ServerPlayerId, &report, MsgGuaranteed);
        std::fprintf(_out, "answer 200 file=\"%s\"\n", QuoteSafe(ask.file.Data()).c_str());
      }
    } else if (type == IntegrityQuestionMessage::TypeId) {
      IntegrityQuestionMessage question;
      if (question.TransferMsg(context) != 0)
        return;
      IntegrityAnswerMessage answer;
      answer.id = question.id;
      answer.type = question.type;
      answer.answer = int32_t(ProbeAnswers::AnswerIntegrity(question.type, question.name.Data()));
      SendMsg(ServerPlayerId, &answer, MsgGuaranteed | MsgUrgent);
      std::fprintf(_out, "answer 120 id=%d type=%d answer=%u\n", answer.id, answer.type,
                   uint32_t(answer.answer));
    }
  }

  static std::string QuoteSafe(const std::string &text) {
    std::string out;
    for (char c : text)
      out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? '?' : c;
    return out;
  }

  NetClient &_client;
  FILE *_out;
  std::string _dir;
  std::vector<std::unique_ptr<NetworkMessageFormatBase>> _received;
  std::vector<Received> _messages;
  const ProbeAnswers *_answers;
  int32_t _formatCount = 0;
  int32_t _formatFailures = 0;
};

// The run of one step file over a connected client.
class ProbeRun {
public:
  ProbeRun(NetClient &client, ProbeComponent &component, const ProbeOptions &options, FILE *out)
      : _client(client), _component(component), _options(options), _out(out) {}

  // False at the first failed step (reported).
  bool Run(const std::vector<ProbeStep> &steps) {
    for (const ProbeStep &step : steps) {
      Pump();
      bool good = true;
      switch (step.kind) {
      case ProbeStepKind::Quit:
        return true;
      case ProbeStepKind::Wait:
        PumpFor(step.milliseconds);
        break;
      case ProbeStepKind::Expect:
        good = Expect(step);
        break;
      case ProbeStepKind::ExpectKicked:
        good = ExpectKicked(step);
        break;
      case ProbeStepKind::SendUpload:
        good = Upload(step);
        break;
      default:
        good = Send(step);
        break;
      }
      if (!good)
        return false;
    }
    return true;
  }

  // Hands every received frame to the component; notes the end of the session once.
  void Pump() {
    _client.ProcessUserMessages(
        [](const uint8_t *data, uint32_t size, void *context) {
          if (size > uint32_t(INT32_MAX))
            return;
          NetworkMessageRaw in(data, int32_t(size));
          static_cast<ProbeComponent *>(context)->DecodeMessage(ServerPlayerId, in);
        },
        &_component);
    if (PumpHook != nullptr)
      PumpHook(PumpHookContext);
    if (!_ended && _client.IsSessionTerminated()) {
      _ended = true;
      const RefString text = _client.GetTerminationText();
      std::string shown;
      for (const char *c = text.Data(); *c != 0; ++c)
        shown += (static_cast<unsigned char>(*c) < 0x20 || *c == '"') ? '?' : *c;
      std::fprintf(_out, "kicked: reason %d text \"%s\"\n", _client.GetTerminationReason(),
                   shown.c_str());
    }
  }

private:
  void PumpFor(int32_t milliseconds) {
    const int64_t end = MonotonicMicroseconds() + int64_t(milliseconds) * 1000;
    do {
      Pump();
      SleepMs(PumpSleepMs);
    } while (MonotonicMicroseconds() < end);
    Pump();
  }

  bool Fail(const ProbeStep &step, const std::string &what) {
    std::fprintf(_out, "FAIL: line %d: %s\n", step.line, what.c_str());
    return false;
  }

  static std::string Describe(const ProbeStep &step) {
    std::string text = step.type;
    for (const auto &item : step.items)
      text += " " + item.first + "=" + item.second;
    return text;
  }

  bool Matches(const Received &entry, int32_t type, const ProbeStep &step) const {
    if (entry.type != type)
      return false;
    const NetworkMessageFormatBase *format = _component.GetFormat(type);
    if (format == nullptr)
      return false;
    for (const auto &item : step.items) {
      const NetworkMessageFormatItem *formatItem = FindFormatItem(*format, item.first);
      if (formatItem == nullptr || !ItemEquals(*entry.message, type, *formatItem, item.second))
        return false;
    }
    return true;
  }

  // Looks for the message among those received after the last one an expectation matched.
  bool Expect(const ProbeStep &step) {
    const int32_t type = ResolveMessageType(step.type);
    const int64_t end = MonotonicMicroseconds() + int64_t(step.milliseconds) * 1000;
    for (;;) {
      const std::vector<Received> &messages = _component.Messages();
      for (size_t i = _cursor; i < messages.size(); ++i) {
        if (Matches(messages[i], type, step)) {
          _cursor = i + 1;
          std::fprintf(_out, "ok %d: expect %s\n", step.line, Describe(step).c_str());
          return true;
        }
      }
      if (_ended)
        return Fail(step, "expect " + Describe(step) + ": the session ended");
      if (MonotonicMicroseconds() >= end)
        return Fail(step, "expect " + Describe(step) + " not met within " +
                              std::to_string(step.milliseconds) + " ms");
      SleepMs(PumpSleepMs);
      Pump();
    }
  }

  bool ExpectKicked(const ProbeStep &step) {
    const int64_t end = MonotonicMicroseconds() + int64_t(step.milliseconds) * 1000;
    while (!_ended && MonotonicMicroseconds() < end) {
      SleepMs(PumpSleepMs);
      Pump();
    }
    if (!_ended)
      return Fail(step,
                  "expect kicked not met within " + std::to_string(step.milliseconds) + " ms");
    for (const auto &item : step.items)
      if (std::to_string(_client.GetTerminationReason()) != item.second)
        return Fail(step, "expect kicked: reason " +
                              std::to_string(_client.GetTerminationReason()) + ", not " +
                              item.second);
    std::fprintf(_out, "ok %d: expect %s\n", step.line, Describe(step).c_str());
    return true;
  }

  // Builds the step's message (the type's own defaults, then the items) and sends it
  // guaranteed.
  bool Send(const ProbeStep &step) {
    int32_t type = 0;
    std::vector<std::pair<std::string, std::string>> items;
    switch (step.kind) {
    case ProbeStepKind::SendLogin:
      type = 7;
      items = {{"dpnid", std::to_string(_client.GetPlayerId())},
               {"name", _options.name},
               {"id", _options.id},
               {"version", std::to_string(_options.version)}};
      break;
    case ProbeStepKind::SendState:
      type = 5;
      items = {{"clientState", std::to_string(step.number)}};
      break;
    case ProbeStepKind::SendChat:
      type = 12;
      items = {{"channel", std::to_string(step.number)}, {"text", step.text}};
      break;
    case ProbeStepKind::SendCommand: {
      type = 118;
      std::string hex;
      for (unsigned char c : step.text) {
        char digits[4];
        std::snprintf(digits, sizeof digits, "%02x", c);
        hex += digits;
      }
      items = {{"type", std::to_string(step.number)}, {"content", hex}};
      break;
    }
    default:
      type = ResolveMessageType(step.type);
      break;
    }
    items.insert(items.end(), step.items.begin(), step.items.end());
    if (_ended)
      return Fail(step, "send: the session ended");
    const NetworkMessageFormatBase *format = _component.GetFormat(type);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    if (format == nullptr || message.IsNull())
      return Fail(step, "send: no message of type " + std::to_string(type));
    NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
    for (const auto &item : items) {
      const NetworkMessageFormatItem *formatItem = FindFormatItem(*format, item.first);
      std::string error;
      if (formatItem == nullptr)
        return Fail(step, "send: no item '" + item.first + "' in the format of type " +
                              std::to_string(type));
      if (!SetItemFromText(*message, *formatItem, item.second, error))
        return Fail(step, "send: " + error);
    }
    if (_component.SendMsgNow(ServerPlayerId, message.GetRef(), type, MsgGuaranteed) < 0)
      return Fail(step, "send: the session refused the message");
    std::fprintf(_out, "send %s\n", MessageSummary(*message, type, *format).c_str());
    return true;
  }

  // The local file in parts of type 23 (one empty part for an empty file).
  bool Upload(const ProbeStep &step) {
    if (_ended)
      return Fail(step, "send: the session ended");
    char local[MaxPathLength + 1];
    AutoArray<uint8_t> content;
    if (!OperatorPath(step.text.c_str(), local) ||
        ReadFileToSend(local, content) != FileToSendResult::Ok)
      return Fail(step, "send upload: cannot read " + step.text);
    const int32_t size = content.Size();
    const int32_t parts = std::max<int32_t>(1, int32_t(FilePieceCount(size)));
    const int32_t type = NetworkMessageTransferFileToServer::TypeId;
    for (int32_t i = 0; i < parts; ++i) {
      Ref<NetworkMessage> message = CreateNetworkMessage(type);
      if (message.IsNull())
        return Fail(step, "send upload: no message of type 23");
      NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
      auto &part = static_cast<NetworkMessageTransferFile &>(*message);
      const int32_t offset = FilePartSize * i;
      part.path = RefString(step.path.c_str());
      if (size > 0)
        part.data.Copy(content.Data() + offset, std::min(size - offset, FilePartSize));
      part.totSize = size;
      part.offset = offset;
      part.totSegments = parts;
      part.curSegment = i;
      if (_component.SendMsgNow(ServerPlayerId, message.GetRef(), type, MsgGuaranteed) < 0)
        return Fail(step, "send upload: the session refused part " + std::to_string(i));
    }
    std::fprintf(_out, "send 23 %s path=\"%s\" totSize=%d parts=%d\n",
                 MessageTypeText(type).c_str(), step.path.c_str(), size, parts);
    return true;
  }

  NetClient &_client;
  ProbeComponent &_component;
  const ProbeOptions &_options;
  FILE *_out;
  size_t _cursor = 0;
  bool _ended = false;
};

} // namespace

void SetNetprobePumpHook(void (*hook)(void *context), void *context) {
  PumpHook = hook;
  PumpHookContext = context;
}

int NetprobeUsage(FILE *err) {
  std::fputs("usage: netprobe [ADDRESS] --steps FILE [--port N] [--ip A] [--key K] [--name TEXT]\n"
             "                [--password TEXT] [--id TEXT] [--version N] [--mods TEXT] "
             "[--dir DIR]\n"
             "                [--answers DIR [--banks N]]\n",
             err);
  return 2;
}

int RunNetprobe(int argc, char **argv, FILE *out, FILE *err) {
  // Whoever reads the output (often a pipe, which the C library buffers in full) watches the
  // session as it happens: every line leaves when it is complete, not when the probe ends.
  std::setvbuf(out, nullptr, _IOLBF, 0);
  ProbeOptions options;
  std::string error;
  if (!ParseOptions(argc, argv, options, error)) {
    std::fprintf(err, "netprobe: %s\n", error.c_str());
    return NetprobeUsage(err);
  }
  std::string text;
  if (!ReadTextFile(options.steps, text)) {
    std::fprintf(err, "netprobe: cannot read %s\n", options.steps.c_str());
    return 2;
  }
  std::vector<ProbeStep> steps;
  if (!ParseStepText(text, steps, error)) {
    std::fprintf(err, "netprobe: %s: %s\n", options.steps.c_str(), error.c_str());
    return 2;
  }
  RegistryScope registry;
  for (const ProbeStep &step : steps) {
    if ((step.kind == ProbeStepKind::Send || step.kind == ProbeStepKind::Expect) &&
        ResolveMessageType(step.type) < 0) {
      std::fprintf(err, "netprobe: %s: line %d: unknown message type '%s'\n", options.steps.c_str(),
                   step.line, step.type.c_str());
      return 2;
    }
  }
  ProbeAnswers answers;
  if (!options.answers.empty() && !answers.Load(options.answers, options.banks, error)) {
    std::fprintf(err, "netprobe: %s\n", error.c_str());
    return 2;
  }
  CreatePath((options.dir + "\\").c_str());
  ToolSessionScope scope(options.port, options.ip.c_str());
  NetVersionRecord version;
  version.actualVersion = options.version;
  version.requiredVersion = options.version;
  std::memcpy(version.mods, options.mods.data(), options.mods.size());
  bool passed = false;
  int32_t formatFailures = 0;
  {
    NetClient client;
    int32_t port = options.port;
    const int32_t status =
        client.Init(RefString(options.address.c_str()), RefString(options.password.c_str()), false,
                    port, RefString(options.name.c_str()), version, options.key);
    std::fprintf(out, "connect %s: status %d (%s)\n",
                 options.address.empty() ? "127.0.0.1" : options.address.c_str(), status,
                 ConnectStatusText(status));
    if (status != ConnectAccepted)
      return 1;
    std::fprintf(out, "player %d\n", client.GetPlayerId());
    ProbeComponent component(client, out, options.dir,
                             options.answers.empty() ? nullptr : &answers);
    ProbeRun run(client, component, options, out);
    passed = run.Run(steps);
    run.Pump();
    formatFailures = component.FormatFailures();
    if (component.FormatCount() < SentFormatCount)
      std::fprintf(out, "formats: %d of %d received\n", component.FormatCount(), SentFormatCount);
    // Leaving tells the server before the channel closes.
  }
  return passed && formatFailures == 0 ? 0 : 1;
}
