/* The end-to-end tests' hands inside Wine: starts Velka.exe with a profile
   of its own (Wine sets APPDATA, LOCALAPPDATA and USERPROFILE itself, so the
   variables are set here, in the parent), and looks at its windows.

     probe run [VAR=VALUE ...] -- PROGRAM [ARGS ...]
         starts PROGRAM with the variables set, waits for it, and exits with
         its exit code (and prints the milliseconds it took to stderr)
     probe wait-window MS       exits 0 once the island window exists
     probe wait-gone MS         exits 0 once no island window exists
     probe count-windows        prints how many island windows exist
     probe tray-icons           prints how many tray icons Wine's shell shows
     probe taskbar-created      broadcasts "TaskbarCreated" as a restarted
                                taskbar does
     probe dialog MS ID         waits for a message box of the program, prints
                                its text and presses the button ID (1: OK)
     probe hold FILE MS         opens FILE sharing nothing, for MS ms
     probe tray-choose N        opens the tray menu and chooses the item N
                                places up from its end (1: "Quit Halvoran")
     probe island-shown         prints 1 when the island window is visible, else 0
     probe window X Y W H MS    shows a captionless blue window of another
                                program there for MS ms (prints "shown",
                                then "pressed" at each left press on it)
     probe animations [on|off]  prints whether client-area animations are
                                on (1) or off (0), after setting them
     probe cover MS             shows a captionless blue window over the whole
                                primary monitor in front, prints "covered",
                                keeps it until "probe close-cover" (or MS ms),
                                prints "closing" and ends, which closes it;
                                once it covers, it tells the island that the
                                foreground changed, as the system's foreground
                                event would (Wine sends none)
     probe close-cover          asks the covering window's program to end
     probe foreground-changed   tells the island that the foreground changed
     probe hotkey MODS VK MS    registers the hotkey (RegisterHotKey's
                                modifiers and virtual key) for MS ms; prints
                                "held" or "refused"
     probe set-clip TEXT [FORMAT HEX]
                                puts TEXT on the clipboard as another program
                                does, with FORMAT (a registered format's
                                name) holding the bytes HEX beside it
     probe get-clip             prints the clipboard's text
     probe text-window X Y W H MS
                                shows a window with an edit field that has
                                the focus, prints "shown", then "fg 1" or
                                "fg 0" whenever it gains or loses the
                                foreground (with the milliseconds since it
                                was shown), and at the end "text: " and what
                                the field holds
*/
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include <wchar.h>

static HWND find_island(void) { return FindWindowW(L"Velka.Island", L"Halvoran"); }

static BOOL CALLBACK count_one(HWND w, LPARAM data) {
  wchar_t cls[64], title[64];
  if (GetClassNameW(w, cls, 64) && GetWindowTextW(w, title, 64) && wcscmp(cls, L"Velka.Island") == 0 &&
      wcscmp(title, L"Halvoran") == 0)
    ++*(int*)data;
  return TRUE;
}

/* Wine shows each notification icon as a window of its own: inside its
   standalone tray window (the X11 driver's) or its own taskbar. */
static BOOL CALLBACK count_tray_icon(HWND w, LPARAM data) {
  wchar_t cls[64];
  if (GetClassNameW(w, cls, 64) && (wcscmp(cls, L"__winex11_tray_icon") == 0 || wcscmp(cls, L"__wine_tray_icon") == 0))
    ++*(int*)data;
  return TRUE;
}

static BOOL CALLBACK count_tray_icons_in(HWND w, LPARAM data) {
  count_tray_icon(w, data);
  EnumChildWindows(w, count_tray_icon, data);
  return TRUE;
}

static int wait_for(int want_present, DWORD ms) {
  DWORD start = GetTickCount();
  for (;;) {
    int present = find_island() != NULL;
    if (present == want_present) return 0;
    if (GetTickCount() - start > ms) return 1;
    Sleep(50);
  }
}

/* Appends one argument to a command line, quoted as the C runtime reads it. */
static void append_arg(wchar_t* line, size_t cap, const wchar_t* arg) {
  size_t n = wcslen(line);
  if (n) line[n++] = L' ';
  line[n++] = L'"';
  for (const wchar_t* p = arg; *p && n + 4 < cap; ++p) {
    size_t slashes = 0;
    while (*p == L'\\') { ++slashes; ++p; }
    if (!*p) { while (slashes--) { line[n++] = L'\\'; line[n++] = L'\\'; } break; }
    if (*p == L'"') { for (size_t i = 0; i < slashes * 2 + 1; ++i) line[n++] = L'\\'; }
    else { for (size_t i = 0; i < slashes; ++i) line[n++] = L'\\'; }
    line[n++] = *p;
  }
  line[n++] = L'"';
  line[n] = 0;
}

static int run(int argc, wchar_t** argv) {
  int i = 2;
  for (; i < argc && wcscmp(argv[i], L"--") != 0; ++i) {
    wchar_t* eq = wcschr(argv[i], L'=');
    if (!eq) return 2;
    *eq = 0;
    SetEnvironmentVariableW(argv[i], eq + 1);
  }
  if (++i >= argc) return 2;
  static wchar_t line[32768];
  line[0] = 0;
  for (int k = i; k < argc; ++k) append_arg(line, 32768, argv[k]);
  STARTUPINFOW si = {sizeof si};
  PROCESS_INFORMATION pi;
  DWORD start = GetTickCount();
  if (!CreateProcessW(argv[i], line, NULL, NULL, FALSE, 0, NULL, NULL, &si, &pi)) {
    fwprintf(stderr, L"probe: cannot start %ls (%lu)\n", argv[i], GetLastError());
    return 3;
  }
  WaitForSingleObject(pi.hProcess, INFINITE);
  DWORD code = 4;
  GetExitCodeProcess(pi.hProcess, &code);
  fwprintf(stderr, L"probe: %ls ended with %lu after %lu ms\n", argv[i], code, GetTickCount() - start);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return (int)code;
}

static int dialog(DWORD ms, int button) {
  DWORD start = GetTickCount();
  HWND box = NULL;
  while (!(box = FindWindowW(L"#32770", L"Halvoran"))) {
    if (GetTickCount() - start > ms) return 1;
    Sleep(50);
  }
  Sleep(200);
  wchar_t text[2048];
  text[0] = 0;
  GetDlgItemTextW(box, 0xFFFF, text, 2048); /* the message box's text */
  char utf8[8192];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, NULL, NULL);
  fwrite(utf8, 1, n > 0 ? (size_t)n - 1 : 0, stdout);
  printf("\n");
  fflush(stdout);
  PostMessageW(box, WM_COMMAND, (WPARAM)button, 0);
  return 0;
}

static int hold(const wchar_t* path, DWORD ms) {
  HANDLE h = CreateFileW(path, GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (h == INVALID_HANDLE_VALUE) return 1;
  printf("held\n");
  fflush(stdout);
  Sleep(ms);
  CloseHandle(h);
  return 0;
}

static int tray_choose(int steps) {
  HWND island = find_island();
  if (!island) return 1;
  /* What the shell sends when the icon is right-clicked. */
  PostMessageW(island, WM_APP + 2, 1, WM_RBUTTONUP);
  /* Wait for the menu, then walk up from its end (separators are skipped). */
  DWORD start = GetTickCount();
  HWND menu = NULL;
  while (!(menu = FindWindowW(L"#32768", NULL))) {
    if (GetTickCount() - start > 5000) return 2;
    Sleep(50);
  }
  Sleep(200);
  for (int i = 0; i < steps; ++i) {
    PostMessageW(menu, WM_KEYDOWN, VK_UP, 0);
    Sleep(100);
  }
  PostMessageW(menu, WM_KEYDOWN, VK_RETURN, 0);
  return 0;
}

/* Whether the window says so on stdout when it is pressed: a case keeps it
   open until a click on it has come through. */
static BOOL g_say_presses = FALSE;

static LRESULT CALLBACK cover_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
  if (m == WM_LBUTTONDOWN && g_say_presses) {
    printf("pressed\n");
    fflush(stdout);
  }
  return DefWindowProcW(w, m, wp, lp);
}

static void pump(DWORD ms) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);  /* typed keys become characters, as in any program */
      DispatchMessageW(&msg);
    }
    Sleep(20);
  }
}

static HWND blue_window(int x, int y, int w, int h) {
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = cover_proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.hbrBackground = CreateSolidBrush(RGB(0, 0, 255));
  wc.lpszClassName = L"VelkaProbeCover";
  RegisterClassW(&wc);
  return CreateWindowExW(0, L"VelkaProbeCover", L"cover", WS_POPUP | WS_VISIBLE, x, y, w, h, NULL, NULL, wc.hInstance,
                         NULL);
}

static int show_window(int x, int y, int w, int h, DWORD ms) {
  g_say_presses = TRUE;
  HWND window = blue_window(x, y, w, h);
  if (!window) return 2;
  pump(300);
  printf("shown\n");
  fflush(stdout);
  pump(ms);
  DestroyWindow(window);
  return 0;
}

#define kCloseCover (WM_APP + 9)

static int cover(DWORD ms) {
  HWND island = find_island();
  if (!island) return 1;
  HWND cover_window = blue_window(0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
  if (!cover_window) return 2;
  SetForegroundWindow(cover_window);
  pump(300);
  PostMessageW(island, WM_APP + 3, 0, 0);
  printf("covered\n");
  fflush(stdout);
  /* Until another probe asks it to close, or MS ms at most. */
  DWORD start = GetTickCount();
  BOOL asked = FALSE;
  while (!asked && GetTickCount() - start < ms) {
    MSG msg;
    while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == kCloseCover) asked = TRUE;
      DispatchMessageW(&msg);
    }
    Sleep(20);
  }
  /* The window closes with its program, as when a full-screen program
     quits: under Wine without a window manager, DestroyWindow on a window
     that covered the whole screen ends the process with an X error
     (BadWindow on unmap) before it could say so. */
  printf("closing\n");
  fflush(stdout);
  ExitProcess(0);
}

static void print_utf8(const wchar_t* text) {
  char out[8192];
  int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof out, NULL, NULL);
  if (n > 0) fwrite(out, 1, (size_t)(n - 1), stdout);
}

static int hold_hotkey(UINT mods, UINT vk, DWORD ms) {
  if (!RegisterHotKey(NULL, 1, mods, vk)) {
    printf("refused\n");
    return 1;
  }
  printf("held\n");
  fflush(stdout);
  pump(ms);
  UnregisterHotKey(NULL, 1);
  return 0;
}

static HGLOBAL global_copy(const void* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (!block) return NULL;
  memcpy(GlobalLock(block), data, size);
  GlobalUnlock(block);
  return block;
}

static int set_clip(const wchar_t* text, const wchar_t* format, const wchar_t* hex) {
  if (!OpenClipboard(NULL)) return 1;
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, global_copy(text, (wcslen(text) + 1) * sizeof(wchar_t)));
  if (format) {
    unsigned char bytes[64];
    size_t n = 0;
    for (; hex[2 * n] && hex[2 * n + 1] && n < sizeof bytes; ++n) {
      wchar_t pair[3] = {hex[2 * n], hex[2 * n + 1], 0};
      bytes[n] = (unsigned char)wcstoul(pair, NULL, 16);
    }
    SetClipboardData(RegisterClipboardFormatW(format), global_copy(bytes, n));
  }
  CloseClipboard();
  return 0;
}

static int get_clip(void) {
  if (!OpenClipboard(NULL)) return 1;
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  const wchar_t* text = data ? GlobalLock(data) : NULL;
  if (text) {
    print_utf8(text);
    GlobalUnlock(data);
  }
  CloseClipboard();
  printf("\n");
  return text ? 0 : 1;
}

/* As an editor does, the window hands the focus on to its field whenever it
   gets it back. */
static LRESULT CALLBACK text_window_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_SETFOCUS) {
    HWND edit = GetWindow(window, GW_CHILD);
    if (edit) SetFocus(edit);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

static int text_window(int x, int y, int w, int h, DWORD ms) {
  WNDCLASSW wc = {0};
  wc.lpfnWndProc = text_window_proc;
  wc.hInstance = GetModuleHandleW(NULL);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = L"VelkaProbeText";
  RegisterClassW(&wc);
  HWND window = CreateWindowExW(0, L"VelkaProbeText", L"probe text", WS_POPUP | WS_VISIBLE | WS_BORDER, x, y, w, h,
                                NULL, NULL, wc.hInstance, NULL);
  HWND edit = window ? CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 4, 4, w - 8, h - 8,
                                       window, NULL, wc.hInstance, NULL)
                     : NULL;
  if (!window || !edit) return 2;
  /* Once more when it is on the screen: the display's focus follows only a
     window that is mapped. */
  pump(300);
  SetForegroundWindow(window);
  SetFocus(edit);
  pump(100);
  printf("shown\n");
  fflush(stdout);
  const DWORD start = GetTickCount();
  int had = -1;
  while (GetTickCount() - start < ms) {
    pump(20);
    const int has = GetForegroundWindow() == window;
    if (has != had) {
      printf("fg %d %lu\n", has, GetTickCount() - start);
      fflush(stdout);
      had = has;
    }
  }
  wchar_t text[4096];
  GetWindowTextW(edit, text, 4096);
  printf("text: ");
  print_utf8(text);
  printf("\n");
  DestroyWindow(window);
  return 0;
}

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  if (wcscmp(argv[1], L"run") == 0) return run(argc, argv);
  if (wcscmp(argv[1], L"wait-window") == 0 && argc > 2) return wait_for(1, (DWORD)_wtoi(argv[2]));
  if (wcscmp(argv[1], L"wait-gone") == 0 && argc > 2) return wait_for(0, (DWORD)_wtoi(argv[2]));
  if (wcscmp(argv[1], L"count-windows") == 0) {
    int n = 0;
    EnumWindows(count_one, (LPARAM)&n);
    printf("%d\n", n);
    return 0;
  }
  if (wcscmp(argv[1], L"tray-icons") == 0) {
    int n = 0;
    EnumWindows(count_tray_icons_in, (LPARAM)&n);
    printf("%d\n", n);
    return 0;
  }
  if (wcscmp(argv[1], L"taskbar-created") == 0) {
    DWORD_PTR ignored;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000,
                        &ignored);
    return 0;
  }
  if (wcscmp(argv[1], L"dialog") == 0 && argc > 3) return dialog((DWORD)_wtoi(argv[2]), _wtoi(argv[3]));
  if (wcscmp(argv[1], L"hold") == 0 && argc > 3) return hold(argv[2], (DWORD)_wtoi(argv[3]));
  if (wcscmp(argv[1], L"tray-choose") == 0 && argc > 2) return tray_choose(_wtoi(argv[2]));
  if (wcscmp(argv[1], L"island-shown") == 0) {
    HWND island = find_island();
    printf("%d\n", island && IsWindowVisible(island) ? 1 : 0);
    return 0;
  }
  if (wcscmp(argv[1], L"close-cover") == 0) {
    HWND cover_window = FindWindowW(L"VelkaProbeCover", L"cover");
    if (cover_window) PostMessageW(cover_window, kCloseCover, 0, 0);
    return cover_window ? 0 : 1;
  }
  if (wcscmp(argv[1], L"foreground-changed") == 0) {
    HWND island = find_island();
    if (island) PostMessageW(island, WM_APP + 3, 0, 0);
    return island ? 0 : 1;
  }
  if (wcscmp(argv[1], L"cover") == 0 && argc > 2) return cover((DWORD)_wtoi(argv[2]));
  if (wcscmp(argv[1], L"window") == 0 && argc > 6)
    return show_window(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), (DWORD)_wtoi(argv[6]));
  if (wcscmp(argv[1], L"hotkey") == 0 && argc > 4)
    return hold_hotkey((UINT)wcstoul(argv[2], NULL, 0), (UINT)wcstoul(argv[3], NULL, 0), (DWORD)_wtoi(argv[4]));
  if (wcscmp(argv[1], L"set-clip") == 0 && argc > 2) return set_clip(argv[2], argc > 4 ? argv[3] : NULL, argc > 4 ? argv[4] : NULL);
  if (wcscmp(argv[1], L"get-clip") == 0) return get_clip();
  if (wcscmp(argv[1], L"text-window") == 0 && argc > 6)
    return text_window(_wtoi(argv[2]), _wtoi(argv[3]), _wtoi(argv[4]), _wtoi(argv[5]), (DWORD)_wtoi(argv[6]));
  if (wcscmp(argv[1], L"animations") == 0) {
    if (argc > 2) {
      BOOL on = wcscmp(argv[2], L"on") == 0;
      SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, (PVOID)(INT_PTR)on, SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    }
    BOOL now = FALSE;
    SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &now, 0);
    printf("%d\n", now ? 1 : 0);
    return 0;
  }
  return 2;
}
