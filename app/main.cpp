// The process entry: everything happens in app_main (app/startup.h).
#include "app/startup.h"

int main(int argc, char **argv) { return app_main(argc, argv); }
