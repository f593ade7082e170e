/*
 * Starts the Windows program by calling velka::app_main and returns exit code 0 once that is done.
 */
#include <windows.h>

#include "shell/app_main.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  velka::app_main();
  return 0;
}
