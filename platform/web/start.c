/* The program's start on the page (web/host/programs.js): main with its arguments, then exit
   with what it returns, so that the atexit handlers run however it ends, after a wait too. */
#include <emscripten.h>
#include <stdlib.h>

int main(int argc, char** argv);

EMSCRIPTEN_KEEPALIVE void web_start(int argc, char** argv) { exit(main(argc, argv)); }
