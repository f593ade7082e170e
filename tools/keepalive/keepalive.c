/* Keeps the Wine server of a prefix alive while tests run, so that each test
   start costs a tenth of a second instead of three. */
#include <windows.h>
int main(void) {
  Sleep(INFINITE);
  return 0;
}
