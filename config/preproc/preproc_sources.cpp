#include "config/preproc/preproc_sources.h"

#include <cstdio>
#include <cstring>

#include "config/preproc/text_encoding.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/banks/qf_bank.h"
#include "files/streams/input_stream.h"

FilePreprocessor::FilePreprocessor(bool lineMarkers, ConfigOrigin origin)
    : _lineMarkers(lineMarkers), _origin(origin) {}

FilePreprocessor::~FilePreprocessor() = default;

RefString FilePreprocessor::ResolveName(const char *name) const {
  if (name == nullptr || name[0] == 0)
    return RefString();
  if (name[0] == '\\' && name[1] == '\\')
    return RefString(name);
  // The outermost file is named by the program or its operator: an absolute path stays one.
  if (_includes.Size() == 0 && name[0] == '/')
    return RefString(name);
  if (name[0] == '\\' || name[0] == '/')
    return RefString(name + 1);
  if (_includes.Size() == 0)
    return RefString(name);
  const char *including = _includes[_includes.Size() - 1].path.Data();
  const char *separator = strrchr(including, '\\');
  if (separator == nullptr)
    separator = strrchr(including, '/');
  if (separator == nullptr)
    return RefString(name);
  // Below an operator's absolute path the included name joins with "\\": it is a content name
  // and follows the lower-case rule (ConvertToUnixPath).
  if (including[0] == '/' && *separator == '/')
    return RefString(including, int32_t(separator - including)) + RefString("\\") + RefString(name);
  return RefString(including, int32_t(separator - including + 1)) + RefString(name);
}

void FilePreprocessor::OnLineEnd() {
  if (_includes.Size() > 0)
    ++_includes[_includes.Size() - 1].line;
}

bool FilePreprocessor::SourceExists(const char *path) { return FileExists(path); }

QIStream *FilePreprocessor::OpenSource(const char *path) {
  auto *stream = new QIFStreamB();
  stream->Open(path);
  if (stream->fail()) {
    delete stream;
    return nullptr;
  }
  return stream;
}

QIStream *FilePreprocessor::OpenFile(const char *name) {
  // Names written in content stay below the including file's folder.
  if (_origin == ConfigOrigin::Content && _includes.Size() > 0 && !IsConfinedName(name))
    return nullptr;
  const RefString path = ResolveName(name);
  if (!SourceExists(path)) {
    ReportConfigError(_origin, "Include file %s not found.", path.Data());
    return nullptr;
  }
  QIStream *file = OpenSource(path);
  if (file == nullptr)
    return nullptr;
  const int32_t index = _includes.Append();
  _includes[index].path = path;
  _includes[index].line = 0;
  QIStream *text = OpenTextAsUtf8(file);
  if (_lineMarkers)
    WriteLineMarker(1, path);
  return text;
}

void FilePreprocessor::CloseFile(QIStream *stream) {
  delete stream;
  const int32_t count = _includes.Size();
  if (count == 0)
    return;
  if (_lineMarkers && count > 1)
    WriteLineMarker(_includes[count - 2].line, _includes[count - 2].path);
  _includes.Delete(count - 1);
}

void FilePreprocessor::OnFailure() {
  if (_includes.Size() == 0)
    return;
  _failureSource = _includes[_includes.Size() - 1].path;
  _failureLine = _includes[_includes.Size() - 1].line;
}

void FilePreprocessor::WriteLineMarker(int32_t line, const RefString &path) {
  // "#line %d \"%s\"" and a line feed; the path has no length bound.
  char head[32];
  const int headLength = snprintf(head, sizeof(head), "#line %d \"", line);
  const int32_t pathLength = path.GetLength();
  AutoArray<char> marker;
  marker.Resize(headLength + pathLength + 2);
  memcpy(marker.Data(), head, size_t(headLength));
  memcpy(marker.Data() + headLength, path.Data(), size_t(pathLength));
  marker[headLength + pathLength] = '"';
  marker[headLength + pathLength + 1] = '\n';
  WriteMarker(marker.Data(), marker.Size());
}

BankPreprocessor::BankPreprocessor(QFBank &bank, bool lineMarkers, ConfigOrigin origin)
    : FilePreprocessor(lineMarkers, origin), _bank(bank) {}

bool BankPreprocessor::SourceExists(const char *path) { return _bank.FileExists(path); }

QIStream *BankPreprocessor::OpenSource(const char *path) {
  auto *stream = new QIFStreamB();
  stream->OpenBankEntry(&_bank, path);
  if (stream->fail()) {
    delete stream;
    return nullptr;
  }
  return stream;
}

StringPreprocessor::~StringPreprocessor() { delete _current; }

QIStream *StringPreprocessor::OpenFile(const char *name) {
  if (_current != nullptr) {
    ReportLog("#include directive not supported here");
    return nullptr;
  }
  _current = new QIStrStream(name, int(strlen(name)));
  return _current;
}

void StringPreprocessor::CloseFile(QIStream *stream) {
  (void)stream;
  delete _current;
  _current = nullptr;
}
