// Test-only: installs a file server of the test's own as the program's server (all three global
// pointers) for the lifetime of this object and puts the previous ones back afterwards. Declare
// it after the server it installs, so it is undone before the server goes.
#pragma once

#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "files/fileserver/file_server_st.h"

class InstalledTestServer {
public:
  explicit InstalledTestServer(FileServerST &server)
      : _previousServer(GFileServer), _previousFunctions(GFileServerFunctions),
        _previousWrite(GFileServerWriteFunctions) {
    GFileServer = &server;
    GFileServerFunctions = &server;
    GFileServerWriteFunctions = &server;
  }
  ~InstalledTestServer() {
    GFileServer = _previousServer;
    GFileServerFunctions = _previousFunctions;
    GFileServerWriteFunctions = _previousWrite;
  }
  InstalledTestServer(const InstalledTestServer &) = delete;
  InstalledTestServer &operator=(const InstalledTestServer &) = delete;

private:
  FileServer *_previousServer;
  QIFileServerFunctions *_previousFunctions;
  QIFileWriteFunctions *_previousWrite;
};
