/* A stand-in for QQ Music's command server library, built 32-bit like the
   real one: it serves CQMApiSvr through DllGetClassObject with the same class
   and interface ids and method order, and writes every call to the file named
   by QQFAKE_LOG, one line each ("init", "cmd<TAB>{command}<TAB>{ms}",
   "uninit", "release", "factory release", ...). QQFAKE_FAIL names the step that fails: "class", "create",
   "init" or "cmd" (every RollbackCmdLine then returns E_FAIL); "hang" makes Init
   take a minute. */

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

/* DllGetClassObject accepts this class id alone, and s_query answers for the interface id below or
   IUnknown. */
static const GUID kClsid = {0xf7fa930c, 0x3b4e, 0x4796, {0xb6, 0x72, 0xe0, 0x19, 0xfe, 0x6b, 0x4e, 0xfe}};
static const GUID kIid = {0x857cc703, 0xefb4, 0x4143, {0x87, 0x31, 0x9f, 0x34, 0x88, 0x1a, 0x16, 0xe8}};

/* Tells whether QQFAKE_FAIL names this step, by exact comparison. The variable is read again on
   each call. A length of 0 means unset or empty, and one of sizeof buf or more means the value
   didn't fit and the buffer can't be used. */
static int failing(const char* step) {
  char buf[32];
  DWORD n = GetEnvironmentVariableA("QQFAKE_FAIL", buf, sizeof buf);
  return n && n < sizeof buf && lstrcmpA(buf, step) == 0;
}

/* Appends one line to the log and does nothing when QQFAKE_LOG is unset, too long or can't be
   opened, so logging never changes what a call returns. The file is opened and closed for each
   line, and shared, so another process can read it between calls. */
static void note(const char* what, const wchar_t* text) {
  wchar_t path[MAX_PATH];
  DWORD n = GetEnvironmentVariableW(L"QQFAKE_LOG", path, MAX_PATH);
  if (!n || n >= MAX_PATH) return;
  HANDLE f = CreateFileW(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, NULL, OPEN_ALWAYS, 0, NULL);
  if (f == INVALID_HANDLE_VALUE) return;
  char line[4096];
  int len = lstrlenA(what);
  CopyMemory(line, what, len);
  if (text) {
    line[len++] = '\t';
    /* With a length of -1 the count includes the closing zero; taking 1 off lets the tab and tick
       count overwrite it. */
    len += WideCharToMultiByte(CP_UTF8, 0, text, -1, line + len, 3000, NULL, NULL) - 1;
    /* Milliseconds since the system started, so only differences between lines mean anything.
       Lines without text carry no time. */
    len += wsprintfA(line + len, "\t%lu", (unsigned long)GetTickCount());
  }
  line[len++] = '\n';
  DWORD written;
  WriteFile(f, line, (DWORD)len, &written, NULL);
  CloseHandle(f);
}

typedef struct Server Server;
/* Callers reach methods by slot number, not by name, so the order and signatures are a binary
   contract. Moving one would send a call to the wrong function, and with stdcall on 32-bit a
   different argument list would also unbalance the stack. */
struct ServerVtbl {
  HRESULT(STDMETHODCALLTYPE* QueryInterface)(Server*, REFIID, void**);
  ULONG(STDMETHODCALLTYPE* AddRef)(Server*);
  ULONG(STDMETHODCALLTYPE* Release)(Server*);
  HRESULT(STDMETHODCALLTYPE* FindQMApiComWnd)(Server*, HWND*);
  HRESULT(STDMETHODCALLTYPE* Init)(Server*);
  HRESULT(STDMETHODCALLTYPE* UnInit)(Server*);
  HRESULT(STDMETHODCALLTYPE* ChangeLoginInfo)(Server*, LONGLONG, BSTR);
  HRESULT(STDMETHODCALLTYPE* RollbackCmdLine)(Server*, BSTR);
};
struct Server {
  /* Has to be the first field: a COM caller reads the table's address from the start of the
     object. */
  const struct ServerVtbl* lpVtbl;
};

static HRESULT STDMETHODCALLTYPE s_query(Server* self, REFIID iid, void** out) {
  if (IsEqualGUID(iid, &kIid) || IsEqualGUID(iid, &IID_IUnknown)) {
    *out = self;
    return S_OK;
  }
  *out = NULL;
  /* COM requires the out pointer to be null when the interface is refused. */
  return E_NOINTERFACE;
}
/* The object is static, so nothing is counted or freed; AddRef and Release return fixed numbers
   that never reach zero. */
static ULONG STDMETHODCALLTYPE s_addref(Server* self) { (void)self; return 2; }
static ULONG STDMETHODCALLTYPE s_release(Server* self) { (void)self; note("release", NULL); return 1; }
static HRESULT STDMETHODCALLTYPE s_find(Server* self, HWND* hwnd) { (void)self; note("find", NULL); *hwnd = NULL; return S_OK; }
static HRESULT STDMETHODCALLTYPE s_init(Server* self) {
  (void)self;
  /* Logged before the sleep, so the log shows that Init began even if the caller gives up waiting.
     After a "hang" the call still succeeds. */
  note("init", NULL);
  if (failing("hang")) Sleep(60000);
  return failing("init") ? E_FAIL : S_OK;
}
static HRESULT STDMETHODCALLTYPE s_uninit(Server* self) { (void)self; note("uninit", NULL); return S_OK; }
static HRESULT STDMETHODCALLTYPE s_login(Server* self, LONGLONG uin, BSTR key) {
  (void)self; (void)uin; (void)key;
  note("login", NULL);
  return S_OK;
}
static HRESULT STDMETHODCALLTYPE s_command(Server* self, BSTR command) {
  (void)self;
  /* A null BSTR counts as an empty string in COM. Passing L"" keeps the text and time fields in
     the line, which note() leaves out for NULL. The command is logged even when the call then
     fails. */
  note("cmd", command ? command : L"");
  return failing("cmd") ? E_FAIL : S_OK;
}
/* Filled by position, so this list must follow the order of the struct. */
static const struct ServerVtbl kServerVtbl = {s_query, s_addref, s_release, s_find, s_init, s_uninit, s_login, s_command};
static Server g_server = {&kServerVtbl};

static HRESULT STDMETHODCALLTYPE f_query(IClassFactory* self, REFIID iid, void** out) {
  if (IsEqualGUID(iid, &IID_IClassFactory) || IsEqualGUID(iid, &IID_IUnknown)) {
    *out = self;
    return S_OK;
  }
  *out = NULL;
  return E_NOINTERFACE;
}
static ULONG STDMETHODCALLTYPE f_addref(IClassFactory* self) { (void)self; return 2; }
static ULONG STDMETHODCALLTYPE f_release(IClassFactory* self) {
  (void)self;
  note("factory release", NULL);
  return 1;
}
/* Hands out the one static server each time. Aggregation is refused first, then the "create"
   failure applies, and an unknown interface id is turned down by s_query. */
static HRESULT STDMETHODCALLTYPE f_create(IClassFactory* self, IUnknown* outer, REFIID iid, void** out) {
  (void)self;
  *out = NULL;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (failing("create")) return E_OUTOFMEMORY;
  return s_query(&g_server, iid, out);
}
static HRESULT STDMETHODCALLTYPE f_lock(IClassFactory* self, BOOL lock) { (void)self; (void)lock; return S_OK; }
static IClassFactoryVtbl kFactoryVtbl = {f_query, f_addref, f_release, f_create, f_lock};
static IClassFactory g_factory = {&kFactoryVtbl};

__declspec(dllexport) HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out) {
  *out = NULL;
  /* The "class" failure looks the same to the caller as asking for a class that isn't served here. */
  if (failing("class") || !IsEqualGUID(clsid, &kClsid)) return CLASS_E_CLASSNOTAVAILABLE;
  return f_query(&g_factory, iid, out);
}
