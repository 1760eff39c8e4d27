#include "files/banks/qof_stream_checked.h"

void QOFStreamChecked::Flush(int newSize) {
  if (_checking && _used > 0)
    _hash.Write(_block->Data(), _used);
  QOFStream::Flush(newSize);
}

void QOFStreamChecked::StartCheck(bool order) {
  _order = order;
  QOFStream::Flush(0);
  _hash.Start();
  _checking = true;
}
