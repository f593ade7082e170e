/* Keeps the Wine server of a prefix alive while tests run, so that each test
   start costs a tenth of a second instead of three. With "--exit" it returns
   at once: a first process run to the end warms the prefix up before the
   tests start several at a time. */
#include <string.h>
#include <windows.h>
int main(int argc, char** argv) {
  if (argc > 1 && strcmp(argv[1], "--exit") == 0) return 0;
  Sleep(INFINITE);
  return 0;
}
