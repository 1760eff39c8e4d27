#include "files/fileserver/read_handle.h"

#include <sys/stat.h>
#include <unistd.h>

#include "files/fileserver/file_request.h"
#include "files/fileserver/file_server_st.h"

ReadHandleInfoNormal::ReadHandleInfoNormal(FileServerST *server, const RefString &name,
                                           OverlappedOpen *open)
    : ReadHandleInfo(name), _server(server), _openOperation(open) {}

ReadHandleInfoNormal::~ReadHandleInfoNormal() {
  // The open has finished: opens are waited for before the handle is used.
  if (_openOperation.NotNull() && _openOperation->IsDone() && _openOperation->descriptor != -1) {
    close(_openOperation->descriptor);
    _openOperation->descriptor = -1;
  }
  _openOperation.Release();
}

int32_t ReadHandleInfoNormal::GetDescriptor() {
  if (_openOperation.IsNull())
    return -1;
  if (!_openOperation->IsDone())
    _server->GetWorker().WaitForOperation(_openOperation, 0);
  return _openOperation->IsDone() ? _openOperation->descriptor : -1;
}

int32_t ReadHandleInfoNormal::GetModificationTime() {
  int32_t descriptor = GetDescriptor();
  struct stat info;
  if (descriptor == -1 || fstat(descriptor, &info) != 0)
    return 0;
  return int32_t(info.st_mtime);
}

bool ReadHandleInfoNormal::StartRead(FileRequest *request, bool urgent) {
  Ref<OverlappedReadScatter> read =
      new OverlappedReadScatter(_openOperation, request, _server->GetReadAlignment());
  request->currentOperation = read;
  _server->GetWorker().SubmitOperation(read, urgent);
  return false;
}
