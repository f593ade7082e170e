/* qqcmd: hands QQ Music command lines to the running client through its
   in-process command server, QQMusicApi.dll. A 32-bit console program of its
   own, because the library is 32-bit; Velka carries it as a block of bytes
   and runs it once per play command.

     qqcmd <QQ Music folder> <gap ms> <command> [<command> ...]

   Exit codes: 0 every command taken; 2 usage; 3 the library did not load or
   has no class-object export; 4 no class object; 5 no server object; 6 the
   server did not start; 7 a command was refused (every command is still
   handed over). Each failure is one line on standard error. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

static const GUID kClsidCQMApiSvr = {0xf7fa930c, 0x3b4e, 0x4796, {0xb6, 0x72, 0xe0, 0x19, 0xfe, 0x6b, 0x4e, 0xfe}};
static const GUID kIidICQMApiSvr = {0x857cc703, 0xefb4, 0x4143, {0x87, 0x31, 0x9f, 0x34, 0x88, 0x1a, 0x16, 0xe8}};
static const GUID kIidIClassFactory = {0x00000001, 0x0000, 0x0000, {0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

typedef struct ICQMApiSvr ICQMApiSvr;
typedef struct ICQMApiSvrVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(ICQMApiSvr* self, REFIID iid, void** out);
  ULONG(STDMETHODCALLTYPE* AddRef)(ICQMApiSvr* self);
  ULONG(STDMETHODCALLTYPE* Release)(ICQMApiSvr* self);
  HRESULT(STDMETHODCALLTYPE* FindQMApiComWnd)(ICQMApiSvr* self, HWND* hwnd);
  HRESULT(STDMETHODCALLTYPE* Init)(ICQMApiSvr* self);
  HRESULT(STDMETHODCALLTYPE* UnInit)(ICQMApiSvr* self);
  HRESULT(STDMETHODCALLTYPE* ChangeLoginInfo)(ICQMApiSvr* self, LONGLONG uin, BSTR key);
  HRESULT(STDMETHODCALLTYPE* RollbackCmdLine)(ICQMApiSvr* self, BSTR cmd_line);
} ICQMApiSvrVtbl;
struct ICQMApiSvr {
  const ICQMApiSvrVtbl* lpVtbl;
};

typedef HRESULT(STDAPICALLTYPE* GetClassObjectFn)(REFCLSID clsid, REFIID iid, void** out);

static void put(DWORD which, const char* text) {
  DWORD written;
  WriteFile(GetStdHandle(which), text, (DWORD)lstrlenA(text), &written, NULL);
}

/* "{prefix}{value}\r\n", the value in decimal or as eight hex digits. */
static void put_line(DWORD which, const char* prefix, unsigned long value, int hex) {
  char digits[16];
  int n = 0;
  if (hex) {
    for (int shift = 28; shift >= 0; shift -= 4) digits[n++] = "0123456789ABCDEF"[(value >> shift) & 15];
  } else {
    char rev[12];
    int r = 0;
    do {
      rev[r++] = (char)('0' + value % 10);
      value /= 10;
    } while (value);
    while (r) digits[n++] = rev[--r];
  }
  digits[n] = 0;
  put(which, prefix);
  put(which, digits);
  put(which, "\r\n");
}

static int fail(const char* prefix, unsigned long value, int hex, int code) {
  put_line(STD_ERROR_HANDLE, prefix, value, hex);
  return code;
}

/* A 32-bit decimal integer with an optional sign and white space around it. */
static int read_gap(const wchar_t* text, long* out) {
  long long v = 0;
  int negative = 0, digits = 0;
  while (*text == L' ' || (*text >= L'\t' && *text <= L'\r')) ++text;
  if (*text == L'+' || *text == L'-') negative = *text++ == L'-';
  for (; *text >= L'0' && *text <= L'9'; ++text, ++digits) {
    v = v * 10 + (*text - L'0');
    if (v > 2147483648LL) return 0;
  }
  while (*text == L' ' || (*text >= L'\t' && *text <= L'\r')) ++text;
  if (!digits || *text || (!negative && v > 2147483647LL)) return 0;
  *out = (long)(negative ? -v : v);
  return 1;
}

static int run(int argc, wchar_t** argv) {
  long gap = 0;
  if (argc < 4 || !read_gap(argv[2], &gap)) {
    put(STD_ERROR_HANDLE, "usage: qqcmd <QQ Music folder> <gap ms> <command> [<command> ...]\r\n");
    return 2;
  }

  /* Only ever the library in QQ Music's own folder, by its full path: an
     empty folder loads nothing rather than whatever the search path finds. */
  const wchar_t* folder = argv[1];
  if (!folder[0]) return fail("QQMusicApi.dll didn't load: ", ERROR_MOD_NOT_FOUND, 0, 3);
  SetDllDirectoryW(folder);
  wchar_t joined[MAX_PATH * 2], path[MAX_PATH * 2];
  int len = lstrlenW(folder);
  if (len + 16 >= MAX_PATH * 2) return fail("QQMusicApi.dll didn't load: ", ERROR_FILENAME_EXCED_RANGE, 0, 3);
  lstrcpyW(joined, folder);
  if (joined[len - 1] != L'\\' && joined[len - 1] != L'/') lstrcatW(joined, L"\\");
  lstrcatW(joined, L"QQMusicApi.dll");
  DWORD full = GetFullPathNameW(joined, MAX_PATH * 2, path, NULL);
  if (!full || full >= MAX_PATH * 2) return fail("QQMusicApi.dll didn't load: ", GetLastError(), 0, 3);
  HMODULE lib = LoadLibraryExW(path, NULL, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!lib) return fail("QQMusicApi.dll didn't load: ", GetLastError(), 0, 3);

  GetClassObjectFn get_class_object = (GetClassObjectFn)(void*)GetProcAddress(lib, "DllGetClassObject");
  if (!get_class_object) {
    put(STD_ERROR_HANDLE, "QQMusicApi.dll has no DllGetClassObject\r\n");
    return 3;
  }
  IClassFactory* factory = NULL;
  HRESULT hr = get_class_object(&kClsidCQMApiSvr, &kIidIClassFactory, (void**)&factory);
  if (hr != 0 || !factory) return fail("no CQMApiSvr class: ", (unsigned long)hr, 1, 4);
  ICQMApiSvr* server = NULL;
  hr = factory->lpVtbl->CreateInstance(factory, NULL, &kIidICQMApiSvr, (void**)&server);
  if (hr != 0 || !server) {
    if (server) server->lpVtbl->Release(server);
    factory->lpVtbl->Release(factory);
    return fail("no CQMApiSvr: ", (unsigned long)hr, 1, 5);
  }
  hr = server->lpVtbl->Init(server);
  if (hr != 0) {
    server->lpVtbl->Release(server);
    factory->lpVtbl->Release(factory);
    return fail("CQMApiSvr didn't start: ", (unsigned long)hr, 1, 6);
  }

  int status = 0;
  for (int i = 3; i < argc; ++i) {
    if (i > 3 && gap > 0) Sleep((DWORD)gap);
    BSTR command = SysAllocString(argv[i]);
    hr = server->lpVtbl->RollbackCmdLine(server, command);
    SysFreeString(command);
    put_line(STD_OUTPUT_HANDLE, "", (unsigned long)hr, 1);
    /* A refused command must not read as played. */
    if (FAILED(hr)) status = fail("CQMApiSvr refused the command: ", (unsigned long)hr, 1, 7);
  }
  server->lpVtbl->UnInit(server);
  server->lpVtbl->Release(server);
  factory->lpVtbl->Release(factory);
  return status;
}

int wmain(int argc, wchar_t** argv) {
  CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
  int code = run(argc, argv);
  ExitProcess((UINT)code);
}
