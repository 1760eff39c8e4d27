// The answer mode of `netprobe`: with --answers DIR the probe answers the server's data- and
// file-signature questions (198, 271) and its integrity questions (119) as a client with the
// signed banks of DIR would: "banks.txt" lists each bank (file name, prefix, stored, names and
// content hashes, the three signed hashes, in hex) and "<bank>.<key>.zvsign" beside it holds
// its signature (the first such file of the bank by name is used). --banks N answers with the first
// N banks only. Main thread of the probe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "network/payload/signature_messages.h"

class ProbeAnswers {
public:
  // The largest number of banks taken from a manifest.
  static constexpr int32_t MaxBanks = 4096;

  ProbeAnswers();
  ~ProbeAnswers();
  ProbeAnswers(const ProbeAnswers &) = delete;
  ProbeAnswers &operator=(const ProbeAnswers &) = delete;

  // Reads the manifest and the banks' signature files (at most `count` banks; negative: all).
  // False with `error` set ("line N of ...: ...", "no signature of ...").
  bool Load(const std::string &folder, int32_t count, std::string &error);
  int32_t BankCount() const { return int32_t(_banks.size()); }

  // The answers to a data-signature question: every bank for a negative index, else the bank
  // at the index modulo the bank count (none without banks).
  void AnswerData(int32_t index, int32_t level, std::vector<DataSignatureAnswerMessage> &out) const;
  // The answer to a file-signature question: false when no bank's prefix begins the file name.
  bool AnswerFile(const char *file, int32_t level, FileSignatureAnswerMessage &out) const;
  // The answer to an integrity question: kind 2 the file's check value (a path that leaves the
  // working folder, 0), any other kind 0.
  static uint32_t AnswerIntegrity(int32_t kind, const char *name);

private:
  struct Bank {
    std::string file;
    std::string prefix;
    std::string stored, names, content;
    std::string hashes[3];
    DataSignature signature;
  };
  void Fill(const Bank &bank, int32_t version, DataSignature &out) const;
  std::vector<Bank> _banks;
};
