// Test-only: the file layer for tests that write and read files, and text-to-tree helpers for
// the binary configuration tests.
#pragma once

#include <string>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/file_server_st.h"
#include "files/fileserver/installed_test_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace configtest {

// Files are written and read through a single-threaded file server of the test's own.
class BinFileLayer {
  FileServerST _server;
  InstalledTestServer _installed{_server};
};

// Parses configuration text (no preprocessing) into the file.
inline int32_t ParseText(ParamFile &file, const std::string &text) {
  QIStrStream in(text.data(), int(text.size()));
  return ParamFileParseStream(file, in, ParamParseOptions());
}

// The tree printed as text.
inline std::string PrintTree(const ParamFile &file) {
  QOStrStream out;
  ParamEntriesSave(out, file, 0, "\n");
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

} // namespace configtest
