// `QOFStreamChecked`: a file output stream that feeds what it writes out into a SHA-1 digest
// from the moment `StartCheck` is called, for the digest trailer of banks. One thread.
#pragma once

#include "files/signatures/hash_writer.h"
#include "files/streams/output_stream.h"

class IBankChecker {
public:
  // Starts the digest; what was written before goes to the file outside it. The order flag is
  // the trailer's order byte (0: file order, 1: data area first).
  virtual void StartCheck(bool order) = 0;

protected:
  ~IBankChecker() = default;
};

class QOFStreamChecked final : public QOFStream, public IBankChecker {
public:
  QOFStreamChecked() = default;

  // Adds the block's bytes to the digest, then writes them out.
  void Flush(int newSize) override;
  void StartCheck(bool order) override;

  HashWriter &GetHashWriter() { return _hash; }
  bool GetOrder() const { return _order; }

private:
  HashWriter _hash;
  bool _order = false;
  bool _checking = false;
};
