/*
 * Reads and steers the system's media sessions through Windows Runtime interfaces. Opening obtains
 * the activation factory, then the session manager, which wraps each platform session it hands
 * out. Asynchronous calls are turned into blocking ones by waiting on an event that the completion
 * handler sets, so reading properties or a thumbnail can hold up the calling thread; playback
 * commands are sent without waiting. Change events share one callback per watch and are detached
 * through the tokens kept from attaching them. A value that cannot be read becomes none instead of
 * an error.
 */
#include "media/media_sessions_win.h"

#include <roapi.h>
#include <winstring.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include "base/utf.h"
#include "media/cover_decode_win.h"
#include "media/winrt_object_win.h"

namespace velka {

namespace {

using namespace winrt;

// The cast makes the negative failure codes print as eight hex digits: E_FAIL gives "0x80004005".
std::string hresult_code(HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(hr));
  return code;
}

// The completion handler of one asynchronous operation: it only wakes the
// thread that waits for the operation.
template <class Operation>
class CompletionSignal final : public ComObject<typename Operation::CompletedHandler> {
 public:
  // A manual-reset event that starts unset: if the operation completes before wait() is reached,
  // the event stays set and the wait returns at once.
  CompletionSignal() : event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~CompletionSignal() override {
    if (event_) CloseHandle(event_);
  }
  // Must be checked before the handler is attached, as creating the event can fail and wait()
  // would then have nothing to wait on.
  bool usable() const { return event_ != nullptr; }
  HRESULT STDMETHODCALLTYPE Invoke(Operation*, AsyncStatus status) override {
    // Stored before the event is set, so the woken thread reads the final status and not Started.
    status_ = status;
    SetEvent(event_);
    return S_OK;
  }
  AsyncStatus wait() {
    WaitForSingleObject(event_, INFINITE);
    return status_.load();
  }

 private:
  HANDLE event_;
  std::atomic<AsyncStatus> status_{Started};
};

// Blocks until the operation has completed (however long the platform
// takes), then reads its results. Nothing is read from an operation that
// did not complete.
template <class Operation, class Result>
HRESULT await_results(Operation* operation, Result* results) {
  // The result is a plain HRESULT: that of GetResults after completion, a cancellation code, or
  // the operation's own error.
  if (!operation) return E_POINTER;
  auto signal = make_object<CompletionSignal<Operation>>();
  if (!signal->usable()) return HRESULT_FROM_WIN32(GetLastError());
  // The platform also calls a handler that is set after the operation has finished, so a fast
  // operation does not leave the wait hanging.
  HRESULT hr = operation->put_Completed(signal.Get());
  if (FAILED(hr)) return hr;
  const AsyncStatus status = signal->wait();
  if (status == Completed) return operation->GetResults(results);
  if (status == Canceled) return HRESULT_FROM_WIN32(ERROR_CANCELLED);
  HRESULT error = E_FAIL;
  ComPtr<IAsyncInfo> info;
  // The operation's own error code is preferred. If it cannot be read, or is a success code,
  // E_FAIL stands in, so that a failed operation is not reported to the caller as a success.
  if (SUCCEEDED(operation->QueryInterface(__uuidof(IAsyncInfo), reinterpret_cast<void**>(info.GetAddressOf()))) &&
      info && SUCCEEDED(info->get_ErrorCode(&error)) && SUCCEEDED(error))
    error = E_FAIL;
  return error;
}

// A platform string as UTF-8 (unpaired surrogates become U+FFFD); the
// string is freed.
std::optional<std::string> take_string(HRESULT hr, HSTRING text) {
  // Takes ownership of the string on both paths, so callers must not free it or use it afterwards.
  if (FAILED(hr)) {
    if (text) WindowsDeleteString(text);
    return std::nullopt;
  }
  UINT32 length = 0;
  // A null HSTRING is the platform's empty string, so a successful call that leaves null gives an
  // empty text, not none.
  const wchar_t* raw = WindowsGetStringRawBuffer(text, &length);
  std::string out = utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(raw), length));
  WindowsDeleteString(text);
  return out;
}

// Calls any string getter given as a member pointer. The call stands in its own statement because
// passing it and the string as arguments of one call would leave open which is evaluated first.
template <class Object>
std::optional<std::string> read_string(Object* object, HRESULT (STDMETHODCALLTYPE Object::*get)(HSTRING*)) {
  HSTRING text = nullptr;
  const HRESULT hr = (object->*get)(&text);
  return take_string(hr, text);
}

// Value must be laid out as a single INT64, since its bytes are read as one. The number is
// returned unscaled, in the platform's own units.
template <class Object, class Value>
std::optional<INT64> read_ticks(Object* object, HRESULT (STDMETHODCALLTYPE Object::*get)(Value*)) {
  Value value{};
  if (FAILED((object->*get)(&value))) return std::nullopt;
  return reinterpret_cast<const INT64&>(value);
}

using Callback = std::shared_ptr<const std::function<void()>>;

// An event handler that only calls the callback.
template <class Handler>
class EventDelegate final : public ComObject<Handler> {
 public:
  // Each delegate holds a share of the callback, so the function lives until the last handler
  // attached with it is released, even if that is after the watch call has returned.
  explicit EventDelegate(Callback changed) : changed_(std::move(changed)) {}
  HRESULT STDMETHODCALLTYPE Invoke(typename Handler::SenderAbi, typename Handler::ArgsAbi) override {
    try {
      (*changed_)();
    } catch (...) {
      // Nothing may leave through the platform's frames.
    }
    return S_OK;
  }

 private:
  Callback changed_;
};

// Returns the token needed to detach the handler, or none if attaching failed. The local reference
// may go at the end, because the event source keeps its own while the handler is attached.
template <class Target, class Handler>
std::optional<EventRegistrationToken> add_handler(
    Target* target, HRESULT (STDMETHODCALLTYPE Target::*add)(Handler*, EventRegistrationToken*), Callback changed) {
  auto handler = make_object<EventDelegate<Handler>>(std::move(changed));
  EventRegistrationToken token{};
  if (FAILED((target->*add)(handler.Get(), &token))) return std::nullopt;
  return token;
}

template <class Target>
void remove_handler(Target* target, HRESULT (STDMETHODCALLTYPE Target::*remove)(EventRegistrationToken),
                    std::optional<EventRegistrationToken>& token) {
  // Without a token nothing is called, and the token is cleared after use, so detaching twice is
  // harmless and a handler is not removed with a stale token.
  if (token) (void)(target->*remove)(*token);
  token.reset();
}

// The system's marshaler for buffers of our own, or null where the system
// has none (it lives in wintypes.dll, which the toolchain does not link).
ComPtr<IMarshal> system_buffer_marshaler() {
  using GetMarshaler = HRESULT(WINAPI*)(IMarshal**);
  // Looked up once, on the first call. The library is not unloaded, so the function pointer kept
  // here stays valid.
  static const GetMarshaler get = [] {
    HMODULE types = LoadLibraryW(L"wintypes.dll");
    return types ? reinterpret_cast<GetMarshaler>(
                       reinterpret_cast<void*>(GetProcAddress(types, "RoGetBufferMarshaler")))
                 : nullptr;
  }();
  ComPtr<IMarshal> marshaler;
  if (get && FAILED(get(marshaler.GetAddressOf()))) marshaler.Reset();
  return marshaler;
}

// A read buffer of our own for the thumbnail stream. When the stream lives
// in another process (the playing application's), the buffer crosses over:
// the system's buffer marshaler copies its bytes there and back, which a
// proxy could not do (the byte access does not travel).
class ByteBuffer final : public InspectableObject<IBuffer, IBufferByteAccess>, public IMarshal {
 public:
  // The storage gets its full size here and is not resized later, so the pointer given out by
  // Buffer() stays valid as long as the object.
  explicit ByteBuffer(UINT32 capacity) : bytes_(capacity) {}
  // The marshaler is fetched only when the buffer is about to cross over:
  // Wine names the system's function but aborts the process if it is called.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out && IsEqualGUID(riid, IID_IMarshal)) {
      // Queries can come from several threads at once; call_once makes one of them fetch the
      // marshaler while the others wait. A null result is kept too, and later queries then fail
      // without another try.
      std::call_once(marshaler_once_, [this] { marshaler_ = system_buffer_marshaler(); });
      *out = nullptr;
      if (!marshaler_) return E_NOINTERFACE;
      *out = static_cast<IMarshal*>(this);
      AddRef();
      return S_OK;
    }
    return InspectableObject::QueryInterface(riid, out);
  }
  // Both base classes declare AddRef and Release. Sending them to one count keeps the object alive
  // while a pointer of either kind is held.
  ULONG STDMETHODCALLTYPE AddRef() override { return InspectableObject::AddRef(); }
  ULONG STDMETHODCALLTYPE Release() override { return InspectableObject::Release(); }
  HRESULT STDMETHODCALLTYPE GetUnmarshalClass(REFIID riid, void* object, DWORD context, void* reserved, DWORD flags,
                                              CLSID* cid) override {
    // No null check here or in the five calls below: QueryInterface hands out the IMarshal pointer
    // only once marshaler_ is set.
    return marshaler_->GetUnmarshalClass(riid, object, context, reserved, flags, cid);
  }
  HRESULT STDMETHODCALLTYPE GetMarshalSizeMax(REFIID riid, void* object, DWORD context, void* reserved, DWORD flags,
                                              DWORD* size) override {
    return marshaler_->GetMarshalSizeMax(riid, object, context, reserved, flags, size);
  }
  HRESULT STDMETHODCALLTYPE MarshalInterface(IStream* stream, REFIID riid, void* object, DWORD context,
                                             void* reserved, DWORD flags) override {
    return marshaler_->MarshalInterface(stream, riid, object, context, reserved, flags);
  }
  HRESULT STDMETHODCALLTYPE UnmarshalInterface(IStream* stream, REFIID riid, void** out) override {
    return marshaler_->UnmarshalInterface(stream, riid, out);
  }
  HRESULT STDMETHODCALLTYPE ReleaseMarshalData(IStream* stream) override {
    return marshaler_->ReleaseMarshalData(stream);
  }
  HRESULT STDMETHODCALLTYPE DisconnectObject(DWORD reserved) override {
    return marshaler_->DisconnectObject(reserved);
  }
  HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* value) override {
    if (!value) return E_POINTER;
    *value = static_cast<UINT32>(bytes_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Length(UINT32* value) override {
    if (!value) return E_POINTER;
    *value = length_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_Length(UINT32 value) override {
    // The length may not pass the capacity, because readers of the buffer take that many bytes
    // from its start.
    if (value > bytes_.size()) return E_INVALIDARG;
    length_ = value;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Buffer(BYTE** value) override {
    // Lends the raw storage: the pointer carries no reference, so the caller must hold the buffer
    // while using it.
    if (!value) return E_POINTER;
    *value = bytes_.data();
    return S_OK;
  }

 private:
  std::vector<BYTE> bytes_;
  std::atomic<UINT32> length_{0};
  std::once_flag marshaler_once_;
  ComPtr<IMarshal> marshaler_;
};

// Every byte from the stream's position to its end; nothing for a stream
// longer than any cover picture (another program chooses what it holds).
constexpr size_t kThumbnailByteCap = 32u << 20;
std::optional<std::string> read_to_end(IInputStream* input) {
  constexpr UINT32 kChunk = 64 * 1024;
  // One buffer serves all reads. That works because each round waits for its read and copies the
  // bytes out before the next one starts.
  auto buffer = make_object<ByteBuffer>(kChunk);
  std::string out;
  for (;;) {
    ComPtr<IInputStream::ReadOperation> read;
    if (FAILED(input->ReadAsync(buffer.Get(), kChunk, 0, read.GetAddressOf())) || !read) return std::nullopt;
    // A stream may answer with a buffer other than the one it was given, so length and bytes are
    // taken from the returned one.
    ComPtr<IBuffer> filled;
    if (FAILED(await_results(read.Get(), filled.GetAddressOf())) || !filled) return std::nullopt;
    UINT32 length = 0;
    if (FAILED(filled->get_Length(&length))) return std::nullopt;
    // An empty read marks the end of the stream and is the one way out with a result; a failure
    // midway discards what was gathered.
    if (length == 0) return out;
    auto access = query<IBufferByteAccess>(filled.Get());
    BYTE* data = nullptr;
    if (!access || FAILED(access->Buffer(&data)) || !data) return std::nullopt;
    // The length comes from the stream's side, so it is checked before the copy. The cap is
    // 33554432 bytes: 512 full chunks of 65536 just fit, and one byte more gives none.
    if (length > kChunk || out.size() + length > kThumbnailByteCap) return std::nullopt;
    out.append(reinterpret_cast<const char*>(data), length);
  }
}

// A picture as a cover, or none when it cannot be decoded (why does not
// matter to the media thread).
std::optional<CoverImage> decoded_cover(std::string_view bytes) {
  auto image = decode_cover_image(bytes);
  if (!image) return std::nullopt;
  return std::move(*image);
}

// One platform session behind the MediaSession interface. Readings are not cached: each call asks
// the platform again, so two calls in a row may describe different tracks.
class WindowsSession final : public MediaSession {
 public:
  explicit WindowsSession(ComPtr<ISession> session) : session_(std::move(session)) {}
  ~WindowsSession() override { unwatch(); }

  std::optional<std::string> source_app() override {
    return read_string(session_.Get(), &ISession::get_SourceAppUserModelId);
  }

  std::optional<SessionProperties> properties() override {
    auto props = media_properties();
    if (!props) return std::nullopt;
    SessionProperties out;
    // Fields are read independently: one that fails stays none and the others are still delivered.
    out.title = read_string(props.Get(), &IMediaProperties::get_Title);
    out.artist = read_string(props.Get(), &IMediaProperties::get_Artist);
    out.album_artist = read_string(props.Get(), &IMediaProperties::get_AlbumArtist);
    return out;
  }

  std::optional<SessionPlayback> playback() override {
    ComPtr<IPlaybackInfo> info;
    if (FAILED(session_->GetPlaybackInfo(info.GetAddressOf())) || !info) return std::nullopt;
    SessionPlayback out;
    INT32 status = 0;
    if (SUCCEEDED(info->get_PlaybackStatus(&status))) out.status = status;
    // The rate is an optional value on the platform's side. A null reference is a normal answer
    // and leaves out.rate at its default.
    ComPtr<IReference<TDouble>> rate;
    double value = 0;
    if (SUCCEEDED(info->get_PlaybackRate(rate.GetAddressOf())) && rate && SUCCEEDED(rate->get_Value(&value)))
      out.rate = value;
    return out;
  }

  std::optional<SessionTimeline> timeline() override {
    ComPtr<ITimelineProperties> t;
    if (FAILED(session_->GetTimelineProperties(t.GetAddressOf())) || !t) return std::nullopt;
    SessionTimeline out;
    // As with the properties, each of the four times may be missing by itself.
    out.start = read_ticks(t.Get(), &ITimelineProperties::get_StartTime);
    out.end = read_ticks(t.Get(), &ITimelineProperties::get_EndTime);
    out.position = read_ticks(t.Get(), &ITimelineProperties::get_Position);
    out.last_updated = read_ticks(t.Get(), &ITimelineProperties::get_LastUpdatedTime);
    return out;
  }

  std::optional<CoverImage> thumbnail() override {
    // Asks for the properties anew, then goes from the picture's reference to an open stream, to
    // its bytes, to the decoded cover. It blocks for the properties, for the opening and for each
    // chunk read.
    auto props = media_properties();
    if (!props) return std::nullopt;
    ComPtr<IRandomAccessStreamReference> reference;
    if (FAILED(props->get_Thumbnail(reference.GetAddressOf())) || !reference) return std::nullopt;
    ComPtr<IRandomAccessStreamReference::OpenOperation> open;
    if (FAILED(reference->OpenReadAsync(open.GetAddressOf())) || !open) return std::nullopt;
    ComPtr<IRandomAccessStreamWithContentType> stream;
    if (FAILED(await_results(open.Get(), stream.GetAddressOf())) || !stream) return std::nullopt;
    auto input = query<IInputStream>(stream.Get());
    if (!input) return std::nullopt;
    auto bytes = read_to_end(input.Get());
    if (!bytes) return std::nullopt;
    return decoded_cover(*bytes);
  }

  // The three commands report nothing back; whether the application obeyed shows in a later
  // playback reading.
  void toggle_play_pause() override { send(&ISession::TryTogglePlayPauseAsync); }
  void skip_next() override { send(&ISession::TrySkipNextAsync); }
  void skip_previous() override { send(&ISession::TrySkipPreviousAsync); }

  void watch(std::function<void()> changed) override {
    // Detaches the earlier handlers first. Their tokens are overwritten below, after which they
    // could no longer be removed.
    unwatch();
    auto callback = std::make_shared<const std::function<void()>>(std::move(changed));
    ISession* s = session_.Get();
    // Each event is attached on its own: if one fails, its token stays empty and the other two
    // still report changes.
    media_token_ = add_handler(s, &ISession::add_MediaPropertiesChanged, callback);
    playback_token_ = add_handler(s, &ISession::add_PlaybackInfoChanged, callback);
    timeline_token_ = add_handler(s, &ISession::add_TimelinePropertiesChanged, callback);
  }

  void unwatch() override {
    ISession* s = session_.Get();
    remove_handler(s, &ISession::remove_MediaPropertiesChanged, media_token_);
    remove_handler(s, &ISession::remove_PlaybackInfoChanged, playback_token_);
    remove_handler(s, &ISession::remove_TimelinePropertiesChanged, timeline_token_);
  }

 private:
  // Blocks until the platform answers. Null covers a refused request, a failed one and an empty
  // result, so callers need a single test.
  ComPtr<IMediaProperties> media_properties() {
    ComPtr<ISession::PropertiesOperation> request;
    if (FAILED(session_->TryGetMediaPropertiesAsync(request.GetAddressOf())) || !request) return nullptr;
    ComPtr<IMediaProperties> props;
    if (FAILED(await_results(request.Get(), props.GetAddressOf()))) return nullptr;
    return props;
  }

  // Sent, not awaited: the operation is let go at once.
  void send(HRESULT (STDMETHODCALLTYPE ISession::*command)(ISession::CommandOperation**)) {
    ComPtr<ISession::CommandOperation> operation;
    (void)(session_.Get()->*command)(operation.GetAddressOf());
  }

  ComPtr<ISession> session_;
  // A token is present exactly while its handler is attached; unwatch() relies on that.
  std::optional<EventRegistrationToken> media_token_, playback_token_, timeline_token_;
};

// Hands out a new wrapper for every session on every call, so the same platform session comes back
// as different objects and comparing their pointers does not identify it.
class WindowsSessionManager final : public MediaSessionManager {
 public:
  explicit WindowsSessionManager(ComPtr<ISessionManager> manager) : manager_(std::move(manager)) {}
  ~WindowsSessionManager() override { unwatch(); }

  std::vector<std::shared_ptr<MediaSession>> sessions() override {
    std::vector<std::shared_ptr<MediaSession>> out;
    ComPtr<ISessionManager::SessionList> list;
    if (FAILED(manager_->GetSessions(list.GetAddressOf())) || !list) return out;
    UINT32 count = 0;
    if (FAILED(list->get_Size(&count))) return out;
    for (UINT32 i = 0; i < count; ++i) {
      ComPtr<ISession> session;
      // The list is read entry by entry after its size. A failing entry ends the loop, and the
      // sessions gathered so far are still returned.
      if (FAILED(list->GetAt(i, session.GetAddressOf()))) break;
      if (session) out.push_back(std::make_shared<WindowsSession>(std::move(session)));
    }
    return out;
  }

  std::shared_ptr<MediaSession> current_session() override {
    ComPtr<ISession> session;
    if (FAILED(manager_->GetCurrentSession(session.GetAddressOf())) || !session) return nullptr;
    return std::make_shared<WindowsSession>(std::move(session));
  }

  bool watch_sessions(std::function<void()> changed) override {
    unwatch();
    auto callback = std::make_shared<const std::function<void()>>(std::move(changed));
    current_token_ = add_handler(manager_.Get(), &ISessionManager::add_CurrentSessionChanged, callback);
    sessions_token_ = add_handler(manager_.Get(), &ISessionManager::add_SessionsChanged, callback);
    // Both events or neither: if one could not be attached, the other is detached again and the
    // caller learns that no change will be reported. WindowsSession::watch, in contrast, keeps
    // what it gets.
    if (current_token_ && sessions_token_) return true;
    unwatch();
    return false;
  }

  std::optional<CoverImage> decode_image(std::string_view bytes) override { return decoded_cover(bytes); }

 private:
  void unwatch() {
    remove_handler(manager_.Get(), &ISessionManager::remove_CurrentSessionChanged, current_token_);
    remove_handler(manager_.Get(), &ISessionManager::remove_SessionsChanged, sessions_token_);
  }

  ComPtr<ISessionManager> manager_;
  std::optional<EventRegistrationToken> current_token_, sessions_token_;
};

}  // namespace

// The statics are borrowed: the caller keeps its reference and must hold it until this returns.
// The call blocks until the manager has been delivered.
Checked<std::unique_ptr<MediaSessionManager>, std::string> open_media_sessions_with(
    ISessionManagerStatics* statics) {
  if (!statics) return std::unexpected(std::string("no session manager statics"));
  ComPtr<ISessionManagerStatics::RequestOperation> request;
  HRESULT hr = statics->RequestAsync(request.GetAddressOf());
  // A success without an object is turned into an error, so the code below can use the pointer
  // without testing it.
  if (SUCCEEDED(hr) && !request) hr = E_POINTER;
  if (FAILED(hr)) return std::unexpected("media session manager request: " + hresult_code(hr));
  ComPtr<ISessionManager> manager;
  hr = await_results(request.Get(), manager.GetAddressOf());
  if (SUCCEEDED(hr) && !manager) hr = E_POINTER;
  if (FAILED(hr)) return std::unexpected("media session manager: " + hresult_code(hr));
  return std::make_unique<WindowsSessionManager>(std::move(manager));
}

Checked<std::unique_ptr<MediaSessionManager>, std::string> open_system_media_sessions() {
  // This also joins the thread to a COM apartment, which decode_cover_image requires of its
  // caller.
  RoInitialize(RO_INIT_MULTITHREADED);  // a failure is ignored: activation tells
  HSTRING_HEADER header;
  HSTRING name = nullptr;
  // The string reference allocates nothing: it points at the class name and lives in header, so it
  // is not freed, and header must last until the factory has been fetched.
  HRESULT hr = WindowsCreateStringReference(kSessionManagerClass, static_cast<UINT32>(wcslen(kSessionManagerClass)),
                                            &header, &name);
  if (FAILED(hr)) return std::unexpected("class name: " + hresult_code(hr));
  ComPtr<ISessionManagerStatics> statics;
  hr = RoGetActivationFactory(name, iid_of<ISessionManagerStatics>, reinterpret_cast<void**>(statics.GetAddressOf()));
  if (SUCCEEDED(hr) && !statics) hr = E_POINTER;
  if (FAILED(hr)) return std::unexpected("media session manager: " + hresult_code(hr));
  // The manager is obtained before this returns, so the statics can be released at the end of the
  // scope.
  return open_media_sessions_with(statics.Get());
}

}  // namespace velka
