// The configuration investigation of the integrity checks: after a wrong answer about a
// configuration class the server asks about the protected classes inside it, one at a time,
// until it can name the deepest one that differs. Main thread only (it reads the global
// configuration).
#pragma once

#include <cstdint>

#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "network/manager/integrity_investigation.h"

class ParamClass;

// The path with its first component replaced by "cfg" when that component names the global
// configuration's file (without regard to case); any other path unchanged.
RefString NormalizeConfigPath(const char *path);

class IntegrityInvestigationConfig final : public IntegrityInvestigation {
public:
  // What ends an investigation whose question was not answered in time.
  static constexpr const char *TimeoutResult = "Time out (probably cheat is used)";

  // Starts at the class the path ("cfg/...") names, else at the global configuration's root.
  explicit IntegrityInvestigationConfig(const RefString &path);
  ~IntegrityInvestigationConfig() override;

  RefString GetResult() const override;
  bool Process(NetworkServer &server, NetworkPlayerInfo &player) override;
  bool IsAbout(const RefString &question) const override;
  void Advance(bool answerMatched) override;

  // The class the search stands at; null once it has ended.
  ParamClass *Current() const;
  const RefString &GetQuestion() const { return _question; }

private:
  static constexpr int32_t NoDeadline = -1;
  // Bounds of the walks over the configuration (its nesting and one frame's skipped classes).
  static constexpr int32_t MaxDepth = 4096;
  static constexpr int32_t MaxSkippedClasses = 1 << 20;

  ParamEntryRef _root;
  ParamEntryRef _current;
  RefString _result;
  RefString _question;
  int32_t _offset = 0;
  int32_t _size = 0x7FFFFFFF;
  int32_t _deadline = NoDeadline;
};
