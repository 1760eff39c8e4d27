// vasq2xq-server: the dedicated server's entry (startup.h).
#include "app/main/startup.h"

int main(int argc, char **argv) { return RunServer(argc, argv); }
