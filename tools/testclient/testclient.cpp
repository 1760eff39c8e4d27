// vasq2xq-testclient: a headless client of the multiplayer server for end-to-end tests.
#include "tools/testclient/testclient_app.h"

int main(int argc, char **argv) { return RunTestClient(argc, argv); }
