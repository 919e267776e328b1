// The process entry: everything happens in app_main (app/startup.h).
#include "app/startup.h"

int main(void) { return app_main(); }
