#include "tools/netprobe/netprobe_answers.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <filesystem>

#include "files/streams/input_stream.h"
#include "network/payload/integrity_answer.h"

namespace {

bool FromHex(const std::string &text, std::string &bytes) {
  if (text.size() % 2 != 0)
    return false;
  bytes.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1)
      return false;
    bytes += char(value);
  }
  return true;
}

void Assign(ByteBlock &block, const std::string &bytes) {
  block.Assign(bytes.data(), int32_t(bytes.size()));
}

void Copy(ByteBlock &to, const ByteBlock &from) { to.Assign(from.Data(), from.Size()); }

// The first signature file of the bank in the folder ("<bank>.<key>.zvsign", by name), read
// whole; empty when there is none.
std::string SignatureFileOf(const std::string &folder, const std::string &bank) {
  std::error_code code;
  std::string first;
  for (const auto &entry : std::filesystem::directory_iterator(folder, code)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_regular_file(code) && name.size() > bank.size() + 8 &&
        name.compare(0, bank.size() + 1, bank + ".") == 0 &&
        name.compare(name.size() - 7, 7, ".zvsign") == 0 && (first.empty() || name < first))
      first = name;
  }
  if (first.empty())
    return std::string();
  std::ifstream in(folder + "/" + first, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

} // namespace

ProbeAnswers::ProbeAnswers() = default;
ProbeAnswers::~ProbeAnswers() = default;

bool ProbeAnswers::Load(const std::string &folder, int32_t count, std::string &error) {
  _banks.clear();
  const std::string manifestPath = folder + "/banks.txt";
  std::ifstream manifest(manifestPath);
  if (!manifest) {
    error = "cannot read " + manifestPath;
    return false;
  }
  int32_t line = 0;
  for (std::string text; std::getline(manifest, text);) {
    ++line;
    if (text.empty())
      continue;
    if (int32_t(_banks.size()) >= MaxBanks || (count >= 0 && int32_t(_banks.size()) >= count))
      break;
    std::istringstream words(text);
    Bank bank;
    std::string hex[6];
    words >> bank.file >> bank.prefix >> hex[0] >> hex[1] >> hex[2] >> hex[3] >> hex[4] >> hex[5];
    std::string bytes[6];
    bool good = !bank.file.empty() && !bank.prefix.empty();
    for (int i = 0; i < 6 && good; ++i)
      good = FromHex(hex[i], bytes[i]) && bytes[i].size() == 20;
    if (!good || bank.file.find('/') != std::string::npos) {
      error = "line " + std::to_string(line) + " of " + manifestPath + ": bad bank";
      return false;
    }
    bank.stored = bytes[0];
    bank.names = bytes[1];
    bank.content = bytes[2];
    for (int i = 0; i < 3; ++i)
      bank.hashes[i] = bytes[3 + i];
    const std::string signature = SignatureFileOf(folder, bank.file);
    QIStrStream in(signature.data(), int(signature.size()));
    if (signature.empty() || !LoadDataSignature(bank.signature, in)) {
      error = "no signature of " + bank.file;
      return false;
    }
    _banks.push_back(std::move(bank));
  }
  return true;
}

void ProbeAnswers::Fill(const Bank &bank, int32_t version, DataSignature &out) const {
  out.name = bank.signature.name;
  Copy(out.keyContent, bank.signature.keyContent);
  out.version = version;
  Copy(out.signature1, bank.signature.signature1);
  Copy(out.signature2, bank.signature.signature2);
  Copy(out.signature3, bank.signature.signature3);
}

void ProbeAnswers::AnswerData(int32_t index, int32_t level,
                              std::vector<DataSignatureAnswerMessage> &out) const {
  const int32_t count = int32_t(_banks.size());
  if (count == 0)
    return;
  const int32_t first = index < 0 ? 0 : index % count;
  const int32_t last = index < 0 ? count : first + 1;
  for (int32_t i = first; i < last; ++i) {
    const Bank &bank = _banks[size_t(i)];
    DataSignatureAnswerMessage &answer = out.emplace_back();
    answer.index = index;
    answer.filename = RefString(bank.file.c_str());
    const int32_t version = bank.signature.version >= 2 ? 2 : 1;
    Fill(bank, version, answer.signature);
    answer.level = level;
    Assign(answer.hash, bank.hashes[version == 1 ? 0 : level == 2 ? 2 : 1]);
  }
}

bool ProbeAnswers::AnswerFile(const char *file, int32_t level,
                              FileSignatureAnswerMessage &out) const {
  for (size_t i = 0; i < _banks.size(); ++i) {
    const Bank &bank = _banks[i];
    if (strncasecmp(file, bank.prefix.c_str(), bank.prefix.size()) != 0)
      continue;
    out.fileName = RefString(file);
    const int32_t version = bank.signature.version >= 2 ? 2 : 1;
    Fill(bank, version, out.signature);
    out.level = level;
    out.index = int32_t(i);
    // Version 1: stored hash and prefix; version 2: the stored (levels 0, 1) or the content
    // hash (level 2), the names hash and the prefix. The server hashes them itself.
    const std::string data =
        version == 1 ? bank.stored + bank.prefix
                     : (level == 2 ? bank.content : bank.stored) + bank.names + bank.prefix;
    Assign(out.dataToHash, data);
    return true;
  }
  return false;
}

uint32_t ProbeAnswers::AnswerIntegrity(int32_t kind, const char *name) {
  return kind == IQTData ? ComputeIntegrityAnswer(kind, name) : 0;
}
