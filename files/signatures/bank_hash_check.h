// `BankHashCheck`: the check of one mounted bank's digest trailer, spread over many frames. Each
// `Update` hashes at most one window of the bank file that the file server has already read and
// asks for the next window at a background priority, so a frame never waits for the disk. A bank
// that leaves the list (or is replaced) under a running check makes it a skipped check, which
// passes. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "files/signatures/sha1.h"

class FileRequest;
class IFileBuffer;
class QFBank;

class BankHashCheck {
public:
  // Priority of the read requests (background: served after everything more urgent).
  static constexpr int32_t RequestPriority = 20000;
  // Largest window asked for and hashed by one `Update`.
  static constexpr int32_t WindowSize = 1 << 20;
  // Windows start at multiples of this.
  static constexpr int32_t BlockAlignment = 4096;

  // `Start`.
  explicit BankHashCheck(int32_t bankIndex);
  ~BankHashCheck();
  BankHashCheck(const BankHashCheck &) = delete;
  BankHashCheck &operator=(const BankHashCheck &) = delete;

  // Sets the check up for the bank at that index of the bank list: the ranges to hash come from
  // the bank's data area and its trailer's order byte. An index outside the list gives a skipped
  // check.
  void Start(int32_t bankIndex);
  // Hashes what is available now; true when nothing is left to hash (also when the check ended
  // early: a read that delivers nothing ends it as failed).
  bool Update();
  // The verdict once `Update` answered true.
  bool Compare();
  void AddRange(int32_t start, int32_t end);

  bool IsSkipped() const { return _skipped; }

private:
  struct Range {
    int32_t start;
    int32_t end;
  };

  // The bank the check started on, while it is still at its index; null otherwise.
  QFBank *CurrentBank() const;
  bool HashWindow(IFileBuffer *file);

  bool _active = true;
  bool _skipped = false;
  RefString _prefix;
  Ref<hashwrapper> _hash;
  int32_t _bankIndex = 0;
  AutoArray<Range> _ranges;
  int32_t _rangeIndex = -1;
  int32_t _position = 0;
  // The request of the window being waited for, kept across frames.
  Ref<FileRequest> _request;
};
