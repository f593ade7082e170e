/*
 * Answers the media interfaces from values that a test sets in public fields, and counts or
 * records the calls it wants to check. A request on FakeStatics yields the FakeManager, which
 * hands out the session list and the current session; a FakeSession in turn gives properties,
 * playback info and timeline. Asynchronous results either complete inside the call or go to the
 * shared Workers, whose threads keep operation and result alive until they are done. Object
 * pointers passed out carry a reference that the caller must release. The plain fields have no
 * lock, so set them before the calls that read them.
 */
#pragma once
// Fake platform objects behind the declared Windows Runtime ABI: a session
// manager with its statics, sessions, their properties, playback info and
// timelines, thumbnail streams, and asynchronous operations that complete
// at once, later on another thread, or with an error. The layer under test
// talks to them exactly as it talks to the system.

#include <windows.h>
#include <winstring.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "media/winrt_object_win.h"

namespace velka::winrt_fakes {

using namespace winrt;
using namespace std::chrono_literals;

// How a fake operation completes.
enum class Finish { Now, Later, Error };

// Threads that complete operations or fire events, joined at the end.
struct Workers {
  // Guards the list only; the work itself runs without it.
  std::mutex mutex;
  std::vector<std::thread> threads;
  // Starts the thread at once; the lock is needed because operations may be started from several
  // threads.
  void run(std::function<void()> f) {
    std::lock_guard lock(mutex);
    threads.emplace_back(std::move(f));
  }
  void join() {
    std::vector<std::thread> all;
    {
      std::lock_guard lock(mutex);
      // The threads are taken out first and joined without the lock. A worker that calls run()
      // while it is being joined would otherwise wait for the lock for ever.
      all.swap(threads);
    }
    for (auto& t : all) t.join();
  }
  // Catches the threads started since the last join(): destroying a std::thread that is still
  // joinable ends the process.
  ~Workers() { join(); }
};

// One instance for the whole program, destroyed at exit. A test that needs all pending completions
// to be over calls join() on it.
inline Workers& workers() {
  static Workers w;
  return w;
}

inline constexpr auto kLater = 120ms;

// The runtime's own failure codes for these cases.
inline constexpr HRESULT kIllegalMethodCall = static_cast<HRESULT>(0x8000000E);
inline constexpr HRESULT kIllegalDelegateAssignment = static_cast<HRESULT>(0x80000018);
inline constexpr HRESULT kOutOfBounds = static_cast<HRESULT>(0x8000000B);

// wchar_t has 16 bits on Windows, so the cast changes the type and not the text. The length is
// passed along, so no terminator is needed. The caller owns the string.
inline HSTRING make_hstring(std::u16string_view text) {
  HSTRING s = nullptr;
  WindowsCreateString(reinterpret_cast<const wchar_t*>(text.data()), static_cast<UINT32>(text.size()), &s);
  return s;
}

// Release returns the count after taking back the AddRef, which is the count the object had
// before. The number is steady only while no other thread holds or drops references.
template <class T>
ULONG ref_count(T* object) {
  object->AddRef();
  return object->Release();
}

// The common part of IAsyncOperation<T> and IAsyncOperationWithProgress<T, P>.
template <class Op, class Abi>
class FakeOperationCore : public InspectableObject<Op> {
 public:
  using Handler = typename Op::CompletedHandler;

  // Stores status and result under the lock, then calls the handler outside it, because a handler
  // may call GetResults, which takes the same mutex. Together with put_Completed this calls a
  // handler once, whichever side comes first: here if it was already set, there if the status was.
  void complete(AsyncStatus status, Abi result) {
    ComPtr<Handler> handler;
    {
      std::lock_guard lock(mutex_);
      status_ = status;
      set_result(result);
      handler = handler_;
    }
    if (handler) handler->Invoke(this, status);
  }
  // Completes as `finish` says: before the caller gets the operation, or on
  // another thread a little later (the caller by then waits on it).
  void finish(Finish how, Abi result, std::chrono::milliseconds delay = kLater) {
    // No handler can be set yet at this point, so put_Completed will find the finished status and
    // call the handler itself.
    if (how == Finish::Now) return complete(Completed, result);
    // Holds the operation for the worker: the caller may release its own reference before the
    // delay is over.
    ComPtr<FakeOperationCore> self(this);
    Abi kept = result;
    // An Abi that is a raw pointer needs a reference of its own until the worker has run;
    // complete() then takes another for the stored result, and this one is released. Plain values
    // need none.
    if constexpr (std::is_pointer_v<Abi>)
      if (kept) kept->AddRef();
    workers().run([self, how, kept, delay] {
      std::this_thread::sleep_for(delay);
      // Error also comes after the delay, on the worker. The result is stored all the same, but
      // GetResults refuses it because the status is not Completed.
      self->complete(how == Finish::Error ? Error : Completed, kept);
      if constexpr (std::is_pointer_v<Abi>)
        if (kept) kept->Release();
    });
  }

  // Takes one handler for the life of the operation. If the operation has already finished, the
  // handler runs at once on the caller's thread, before this returns.
  HRESULT STDMETHODCALLTYPE put_Completed(Handler* handler) override {
    AsyncStatus status;
    {
      std::lock_guard lock(mutex_);
      // Counted before the check, so refused second attempts show up in the number too.
      ++completed_sets;
      if (handler_) return kIllegalDelegateAssignment;
      handler_ = handler;
      status = status_;
    }
    // Uses the status copied under the lock and calls without it, for the same reason as
    // complete(). If the status was still Started, complete() will find the handler.
    if (status != Started) handler->Invoke(this, status);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Completed(Handler** handler) override {
    std::lock_guard lock(mutex_);
    *handler = handler_.Get();
    if (*handler) (*handler)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetResults(Abi* results) override {
    std::lock_guard lock(mutex_);
    // Covers both an operation still running and one that ended in an error; each such call is
    // counted so that a test can rule it out.
    if (status_ != Completed) {
      ++early_reads;
      return kIllegalMethodCall;
    }
    *results = result_;
    // The operation keeps its own reference, so the result can be fetched more than once.
    if constexpr (std::is_pointer_v<Abi>)
      if (*results) (*results)->AddRef();
    return S_OK;
  }

  // Storing an empty result gives up the reference to the last one.
  ~FakeOperationCore() override { set_result(Abi{}); }

  std::atomic<int> completed_sets{0};
  std::atomic<int> early_reads{0};

 private:
  // The new value gets its reference before the old one loses its own, so storing the same object
  // again cannot destroy it in between. complete() calls this with the mutex held.
  void set_result(Abi value) {
    if constexpr (std::is_pointer_v<Abi>) {
      if (value) value->AddRef();
      if (result_) result_->Release();
    }
    result_ = value;
  }

  // Guards status, handler and result, which the worker and the caller both touch. It is not
  // recursive, so no handler may be called under it.
  std::mutex mutex_;
  AsyncStatus status_ = Started;
  ComPtr<Handler> handler_;
  Abi result_{};
};

template <class T>
class FakeOperation final : public FakeOperationCore<IAsyncOperation<T>, typename T::Abi> {};

template <class T, class P>
class FakeProgressOperation final : public FakeOperationCore<IAsyncOperationWithProgress<T, P>, typename T::Abi> {
 public:
  // Accepts the handler and drops it: progress is never reported.
  HRESULT STDMETHODCALLTYPE put_Progress(IUnknown*) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE get_Progress(IUnknown** handler) override {
    *handler = nullptr;
    return S_OK;
  }
};

// With Finish::Now the operation is complete when it is returned; otherwise a worker completes it
// after kLater. Either way it holds its own reference to the result, so the caller may let go of
// its own.
template <class T>
ComPtr<FakeOperation<T>> finished(Finish how, typename T::Abi result) {
  auto op = make_object<FakeOperation<T>>();
  op->finish(how, result);
  return op;
}

class FakeDoubleReference final : public InspectableObject<IReference<TDouble>> {
 public:
  explicit FakeDoubleReference(double v) : value_(v) {}
  HRESULT STDMETHODCALLTYPE get_Value(double* value) override {
    *value = value_;
    return S_OK;
  }

 private:
  double value_;
};

// A thumbnail stream: each read copies at most `chunk` bytes into the
// caller's buffer and completes later on another thread.
class FakeStream final : public InspectableObject<IRandomAccessStreamWithContentType, IInputStream> {
 public:
  FakeStream(std::string bytes, UINT32 chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  // Fills the caller's buffer before returning; only the completion comes later. The options
  // argument is ignored.
  HRESULT STDMETHODCALLTYPE ReadAsync(IBuffer* buffer, UINT32 count, INT32, ReadOperation** operation) override {
    // The buffer interface itself gives no address, so the raw memory is reached through
    // IBufferByteAccess.
    auto access = query<IBufferByteAccess>(buffer);
    UINT32 capacity = 0;
    BYTE* data = nullptr;
    if (!access || FAILED(buffer->get_Capacity(&capacity)) || FAILED(access->Buffer(&data))) return E_INVALIDARG;
    // The smallest of the four limits wins. Ten bytes with a chunk of 4 and a large enough buffer
    // come as 4, 4, 2 and then 0, which marks the end.
    const size_t n = std::min<size_t>({count, capacity, chunk_, bytes_.size() - at_});
    std::copy_n(bytes_.data() + at_, n, data);
    at_ += n;
    // The length tells the caller how much of the buffer is valid; a short read is normal here and
    // does not mean the end.
    buffer->put_Length(static_cast<UINT32>(n));
    ++reads;
    auto op = make_object<FakeProgressOperation<TObj<IBuffer>, TUInt32>>();
    // The result is the caller's own buffer, kept alive by the operation. The short delay keeps a
    // picture of many chunks from taking kLater for each.
    op->finish(Finish::Later, buffer, 2ms);
    *operation = op.Detach();
    return S_OK;
  }
  std::atomic<int> reads{0};

 private:
  std::string bytes_;
  size_t chunk_;
  // Moved on by each read without a lock, so a stream takes one read at a time.
  size_t at_ = 0;
};

class FakeStreamReference final : public InspectableObject<IRandomAccessStreamReference> {
 public:
  FakeStreamReference(std::string bytes, UINT32 chunk) : bytes_(std::move(bytes)), chunk_(chunk) {}
  // Each call gives a new stream that starts at the first byte. The operation holds it after the
  // local pointer is gone.
  HRESULT STDMETHODCALLTYPE OpenReadAsync(OpenOperation** operation) override {
    auto stream = make_object<FakeStream>(bytes_, chunk_);
    *operation = finished<TObj<IRandomAccessStreamWithContentType>>(Finish::Later, stream.Get()).Detach();
    return S_OK;
  }

 private:
  std::string bytes_;
  UINT32 chunk_;
};

// A text getter that fails when the text is none.
inline HRESULT give(const std::optional<std::u16string>& text, HSTRING* out) {
  if (!text) return E_FAIL;
  *out = make_hstring(*text);
  return S_OK;
}

class FakeMediaProperties final : public InspectableObject<IMediaProperties> {
 public:
  // None makes the getter fail, while an empty text succeeds with an empty string, so a test can
  // tell the two cases apart.
  std::optional<std::u16string> title, artist, album_artist;
  ComPtr<IRandomAccessStreamReference> thumbnail;

  HRESULT STDMETHODCALLTYPE get_Title(HSTRING* v) override { return give(title, v); }
  // Leaves its out value unset, so a caller has to go by the HRESULT. The same holds for the other
  // members that return E_NOTIMPL.
  HRESULT STDMETHODCALLTYPE get_Subtitle(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AlbumArtist(HSTRING* v) override { return give(album_artist, v); }
  HRESULT STDMETHODCALLTYPE get_Artist(HSTRING* v) override { return give(artist, v); }
  HRESULT STDMETHODCALLTYPE get_AlbumTitle(HSTRING*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_TrackNumber(INT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Genres(IVectorView<TString>**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AlbumTrackCount(INT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_PlaybackType(IInspectable**) override { return E_NOTIMPL; }
  // A missing thumbnail is a success with a null pointer, unlike a missing text, so the caller
  // must check both.
  HRESULT STDMETHODCALLTYPE get_Thumbnail(IRandomAccessStreamReference** v) override {
    *v = thumbnail.Get();
    if (*v) (*v)->AddRef();
    return S_OK;
  }
};

class FakePlaybackInfo final : public InspectableObject<IPlaybackInfo> {
 public:
  std::optional<INT32> status;
  std::optional<double> rate;  // none: the session reports no rate (a null reference)

  HRESULT STDMETHODCALLTYPE get_Controls(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_PlaybackStatus(INT32* v) override {
    if (!status) return E_FAIL;
    *v = *status;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_PlaybackType(IInspectable**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AutoRepeatMode(IInspectable**) override { return E_NOTIMPL; }
  // Detach hands the new object's only reference to the caller.
  HRESULT STDMETHODCALLTYPE get_PlaybackRate(IReference<TDouble>** v) override {
    *v = rate ? make_object<FakeDoubleReference>(*rate).Detach() : nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_IsShuffleActive(IReference<TBool>**) override { return E_NOTIMPL; }
};

class FakeTimeline final : public InspectableObject<ITimelineProperties> {
 public:
  // Values are in ticks of 100 ns. Each can be left out by itself, which makes just its own getter
  // fail.
  std::optional<INT64> start, end, position, last_updated;

  HRESULT STDMETHODCALLTYPE get_StartTime(TimeSpan* v) override { return span(start, v); }
  HRESULT STDMETHODCALLTYPE get_EndTime(TimeSpan* v) override { return span(end, v); }
  HRESULT STDMETHODCALLTYPE get_MinSeekTime(TimeSpan*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_MaxSeekTime(TimeSpan*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Position(TimeSpan* v) override { return span(position, v); }
  HRESULT STDMETHODCALLTYPE get_LastUpdatedTime(DateTime* v) override {
    if (!last_updated) return E_FAIL;
    v->UniversalTime = *last_updated;
    return S_OK;
  }

 private:
  static HRESULT span(const std::optional<INT64>& value, TimeSpan* out) {
    if (!value) return E_FAIL;
    out->Duration = *value;
    return S_OK;
  }
};

// The registrations of one event: handlers by token, and the tokens
// passed back to remove them.
template <class Handler>
class FakeEvent {
 public:
  // Makes add() refuse before it gives out a token, for the case of a registration that fails.
  bool fail = false;
  // Every token passed back is noted, known or not, so a test can see a double or wrong removal.
  std::vector<INT64> removed;

  HRESULT add(Handler* handler, EventRegistrationToken* token) {
    std::lock_guard lock(mutex_);
    if (fail) return E_FAIL;
    token->value = next_++;
    // The map holds a reference, so the handler lives until it is removed or the event is
    // destroyed.
    handlers_[token->value] = handler;
    return S_OK;
  }
  HRESULT remove(EventRegistrationToken token) {
    std::lock_guard lock(mutex_);
    removed.push_back(token.value);
    // erase gives 0 for an unknown token, so removing the same one twice returns E_INVALIDARG the
    // second time.
    return handlers_.erase(token.value) ? S_OK : E_INVALIDARG;
  }
  size_t count() {
    std::lock_guard lock(mutex_);
    return handlers_.size();
  }
  // Calls every handler on a thread of its own, as the platform does, and
  // waits for it.
  void fire(typename Handler::SenderAbi sender) {
    // Works on a copy that holds references, and calls without the lock, so a handler may add or
    // remove registrations while it runs. One removed after the copy was made is still called this
    // time.
    std::vector<ComPtr<Handler>> now;
    {
      std::lock_guard lock(mutex_);
      for (auto& [token, h] : handlers_) now.push_back(h);
    }
    std::thread([&] {
      // The event arguments are null, so handlers must not use them. Capturing by reference is
      // fine because fire() joins the thread before it returns.
      for (auto& h : now) h->Invoke(sender, nullptr);
    }).join();
  }

 private:
  std::mutex mutex_;
  // Tokens count up from here and are not reused, so a stale one never matches a later handler,
  // and 0 is never given out.
  INT64 next_ = 1000;
  std::map<INT64, ComPtr<Handler>> handlers_;
};

class FakeSession final : public InspectableObject<ISession> {
 public:
  explicit FakeSession(std::u16string app) : app_(std::move(app)) {}

  Finish finish = Finish::Now;                 // how TryGetMediaPropertiesAsync completes
  ComPtr<FakeMediaProperties> properties;      // null: the request gives no properties
  ComPtr<FakePlaybackInfo> playback;           // null: no playback info
  ComPtr<FakeTimeline> timeline;               // null: no timeline
  // Kept after the call so that a test can look at completed_sets, early_reads or the reference
  // count. This also keeps the operation alive until the next request replaces it.
  ComPtr<FakeOperation<TObj<IMediaProperties>>> last_request;
  ComPtr<FakeOperation<TBool>> last_command;
  std::atomic<int> toggles{0}, nexts{0}, previouses{0};
  FakeEvent<SessionHandlerMedia> media_changed;
  FakeEvent<SessionHandlerPlayback> playback_changed;
  FakeEvent<SessionHandlerTimeline> timeline_changed;

  HRESULT STDMETHODCALLTYPE get_SourceAppUserModelId(HSTRING* v) override { return give(app_, v); }
  HRESULT STDMETHODCALLTYPE TryGetMediaPropertiesAsync(PropertiesOperation** op) override {
    // With null `properties` the operation still completes with success, and its result is a null
    // pointer.
    last_request = finished<TObj<IMediaProperties>>(finish, properties.Get());
    *op = last_request.Get();
    (*op)->AddRef();
    return S_OK;
  }
  // A null timeline is handed out as success with a null pointer; hand() does the same for the
  // playback info.
  HRESULT STDMETHODCALLTYPE GetTimelineProperties(ITimelineProperties** v) override { return hand(timeline, v); }
  HRESULT STDMETHODCALLTYPE GetPlaybackInfo(IPlaybackInfo** v) override { return hand(playback, v); }
  HRESULT STDMETHODCALLTYPE TryPlayAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryPauseAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryStopAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryRecordAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryFastForwardAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryRewindAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TrySkipNextAsync(CommandOperation** op) override { return command(nexts, op); }
  HRESULT STDMETHODCALLTYPE TrySkipPreviousAsync(CommandOperation** op) override { return command(previouses, op); }
  HRESULT STDMETHODCALLTYPE TryChangeChannelUpAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryChangeChannelDownAsync(CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryTogglePlayPauseAsync(CommandOperation** op) override { return command(toggles, op); }
  HRESULT STDMETHODCALLTYPE TryChangeAutoRepeatModeAsync(INT32, CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryChangePlaybackRateAsync(double, CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryChangeShuffleActiveAsync(boolean, CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TryChangePlaybackPositionAsync(INT64, CommandOperation**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_TimelinePropertiesChanged(SessionHandlerTimeline* h, EventRegistrationToken* t) override {
    return timeline_changed.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_TimelinePropertiesChanged(EventRegistrationToken t) override {
    return timeline_changed.remove(t);
  }
  HRESULT STDMETHODCALLTYPE add_PlaybackInfoChanged(SessionHandlerPlayback* h, EventRegistrationToken* t) override {
    return playback_changed.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_PlaybackInfoChanged(EventRegistrationToken t) override {
    return playback_changed.remove(t);
  }
  HRESULT STDMETHODCALLTYPE add_MediaPropertiesChanged(SessionHandlerMedia* h, EventRegistrationToken* t) override {
    return media_changed.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_MediaPropertiesChanged(EventRegistrationToken t) override {
    return media_changed.remove(t);
  }

 private:
  // Converts the fake to its interface and adds the caller's reference. A null fake leaves a null
  // pointer and still returns S_OK.
  template <class Fake, class I>
  static HRESULT hand(const ComPtr<Fake>& fake, I** out) {
    *out = fake.Get();
    if (*out) (*out)->AddRef();
    return S_OK;
  }
  // Counts the call before anything else, then answers with an operation that has already
  // completed with true, so a command is never seen to fail here.
  HRESULT command(std::atomic<int>& counter, CommandOperation** op) {
    ++counter;
    last_command = finished<TBool>(Finish::Now, true);
    *op = last_command.Get();
    (*op)->AddRef();
    return S_OK;
  }

  std::u16string app_;
};

class FakeSessionList final : public InspectableObject<ISessionManager::SessionList> {
 public:
  std::vector<ComPtr<ISession>> items;
  std::optional<UINT32> fail_at;  // GetAt fails from this index on

  HRESULT STDMETHODCALLTYPE GetAt(UINT32 i, ISession** item) override {
    // With three items and fail_at at 2, get_Size still says 3 and items 0 and 1 are given out,
    // but item 2 fails, as when a session goes away while the list is being read.
    if ((fail_at && i >= *fail_at) || i >= items.size()) return kOutOfBounds;
    *item = items[i].Get();
    if (*item) (*item)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) override {
    *size = static_cast<UINT32>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IndexOf(ISession*, UINT32*, boolean*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetMany(UINT32, UINT32, ISession**, UINT32*) override { return E_NOTIMPL; }
};

class FakeManager final : public InspectableObject<ISessionManager> {
 public:
  // Never null at the start, and GetSessions relies on that. It hands out this same object each
  // time, so later changes to `items` show in lists already given out.
  ComPtr<FakeSessionList> list = make_object<FakeSessionList>();
  // Independent of `list`: a test sets both, and null means that the system has no current
  // session.
  ComPtr<ISession> current;
  FakeEvent<ManagerHandlerCurrent> current_changed;
  FakeEvent<ManagerHandlerSessions> sessions_changed;

  HRESULT STDMETHODCALLTYPE GetCurrentSession(ISession** v) override {
    *v = current.Get();
    if (*v) (*v)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSessions(SessionList** v) override {
    *v = list.Get();
    (*v)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_CurrentSessionChanged(ManagerHandlerCurrent* h, EventRegistrationToken* t) override {
    return current_changed.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_CurrentSessionChanged(EventRegistrationToken t) override {
    return current_changed.remove(t);
  }
  HRESULT STDMETHODCALLTYPE add_SessionsChanged(ManagerHandlerSessions* h, EventRegistrationToken* t) override {
    return sessions_changed.add(h, t);
  }
  HRESULT STDMETHODCALLTYPE remove_SessionsChanged(EventRegistrationToken t) override {
    return sessions_changed.remove(t);
  }
};

class FakeStatics final : public InspectableObject<ISessionManagerStatics> {
 public:
  // Completes on a worker by default, so the caller really has to wait for the manager.
  Finish finish = Finish::Later;
  ComPtr<FakeManager> manager = make_object<FakeManager>();
  ComPtr<FakeOperation<TObj<ISessionManager>>> last_request;

  // Returns S_OK even with Finish::Error: the failure shows only when the operation completes, so
  // a caller must check both places.
  HRESULT STDMETHODCALLTYPE RequestAsync(RequestOperation** op) override {
    last_request = finished<TObj<ISessionManager>>(finish, manager.Get());
    *op = last_request.Get();
    (*op)->AddRef();
    return S_OK;
  }
};

}  // namespace velka::winrt_fakes
