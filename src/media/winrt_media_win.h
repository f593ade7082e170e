/*
 * Declares vtable layouts and computes interface ids at compile time; the calls themselves are
 * answered by the platform or by the handler objects built on these types. Each type descriptor
 * pairs an ABI type with a signature text, pinterface joins such texts for a generic interface,
 * and pinterface_iid turns the result into the id that QueryInterface compares. At run time the
 * path starts at RequestAsync, whose completed operation yields the session manager, then a
 * session, then its properties, timeline and playback info. A thumbnail goes on from OpenReadAsync
 * to a stream, a read operation and a buffer. Slot order and signature text must both match the
 * platform exactly, because the compiler can check neither.
 */
#pragma once
// The part of the Windows Runtime ABI that the media-session layer calls:
// the system's media transport controls sessions, the storage streams of
// their thumbnails and the generic collections, async operations and event
// handlers in between. The toolchain has no declarations for most of these,
// so they are written out here from the documented metadata. Methods stand
// in metadata order (the vtable order), which is not the alphabetical order
// of the reference pages; methods this program never calls are declared
// with their true parameters all the same, since the slots after them
// depend on them being there.

#include <windows.h>
#include <inspectable.h>
#include <asyncinfo.h>
#include <eventtoken.h>
#include <winstring.h>

#include <string_view>

#include "media/winrt_iid_win.h"

namespace velka::winrt {

// ---- Type descriptors: the ABI type and the type signature of each type
// argument of a parameterized interface.

struct TBool {
  using Abi = boolean;
  // The ABI type is the one-byte boolean, so a result call writes a single byte. A four-byte BOOL
  // in its place would keep three bytes that nobody set.
  static constexpr Signature signature() { return Signature("b1"); }
};
struct TDouble {
  using Abi = double;
  static constexpr Signature signature() { return Signature("f8"); }
};
struct TUInt32 {
  using Abi = UINT32;
  static constexpr Signature signature() { return Signature("u4"); }
};
struct TString {
  using Abi = HSTRING;
  // An HSTRING received from a getter belongs to the caller, who frees it with
  // WindowsDeleteString. A null HSTRING is the valid form of the empty string, not an error.
  static constexpr Signature signature() { return Signature("string"); }
};
// An interface or runtime class, passed as a pointer to its (default) interface.
template <class I>
struct TObj {
  using Abi = I*;
  static constexpr Signature signature() { return I::signature(); }
};

// "rc(Name;{default interface})": a runtime class in a signature.
constexpr Signature runtime_class(std::string_view name, const GUID& default_iid) {
  // The name goes into the text that is hashed, so it must be the full, case-exact class name with
  // its namespace. A typing error here still compiles and shows up as a different id on every
  // generic that takes the class as an argument.
  Signature s("rc(");
  s.append(name).append(";").append(guid_signature(default_iid)).append(")");
  return s;
}

// Builds the text for one type argument. With kGenericReference and TDouble it gives
// pinterface({61c17706-2d65-11e0-9ae8-d48564015472};f8).
constexpr Signature pinterface(const GUID& generic, const Signature& a) {
  Signature s("pinterface(");
  s.append(guid_signature(generic)).append(";").append(a).append(")");
  return s;
}
// The arguments are joined in declaration order, result before progress and sender before args.
// Swapping them gives another valid text and thus a wrong id.
constexpr Signature pinterface(const GUID& generic, const Signature& a, const Signature& b) {
  Signature s("pinterface(");
  s.append(guid_signature(generic)).append(";").append(a).append(";").append(b).append(")");
  return s;
}

// A plain (non-parameterized) interface: its signature is its id.
#define VELKA_WINRT_INTERFACE_ID(d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7)           \
  static constexpr GUID id() { return {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}; } \
  static constexpr Signature signature() { return guid_signature(id()); }

// The default interface of a runtime class: its signature names the class.
#define VELKA_WINRT_CLASS_ID(name, d1, d2, d3, b0, b1, b2, b3, b4, b5, b6, b7) \
  static constexpr GUID id() { return {d1, d2, d3, {b0, b1, b2, b3, b4, b5, b6, b7}}; } \
  static constexpr Signature signature() { return runtime_class(name, id()); }

// The interface id of any interface declared here.
template <class I>
inline constexpr GUID iid_of = I::id();

// ---- Windows.Foundation generics.

inline constexpr GUID kGenericAsyncOperation = {0x9fc2b0bb, 0xe446, 0x44e2, {0xaa, 0x61, 0x9c, 0xab, 0x8f, 0x63, 0x6a, 0xf2}};
// The ids in this group name generics without their arguments. They serve as input to pinterface;
// an object is asked for the id computed from the whole signature, not for one of these.
inline constexpr GUID kGenericAsyncOperationCompletedHandler = {
    0xfcdcf02c, 0xe5d8, 0x4478, {0x91, 0x5a, 0x4d, 0x90, 0xb7, 0x4b, 0x83, 0xa5}};
inline constexpr GUID kGenericAsyncOperationWithProgress = {
    0xb5d036d7, 0xe297, 0x498f, {0xba, 0x60, 0x02, 0x89, 0xe7, 0x6e, 0x23, 0xdd}};
inline constexpr GUID kGenericAsyncOperationWithProgressCompletedHandler = {
    0xe85df41d, 0x6aa7, 0x46e3, {0xa8, 0xe2, 0xf0, 0x09, 0xd8, 0x40, 0xc6, 0x27}};
// The sender and args types complete this id, so two events with different args classes need
// handlers with different ids, even though Invoke has the same shape in both.
inline constexpr GUID kGenericTypedEventHandler = {0x9de1c534, 0x6ae1, 0x11e0, {0x84, 0xe1, 0x18, 0xa9, 0x05, 0xbc, 0xc5, 0x3f}};
inline constexpr GUID kGenericVectorView = {0xbbe1fa4c, 0xb0e3, 0x4583, {0xba, 0xef, 0x1f, 0x1b, 0x2e, 0x48, 0x3e, 0x56}};
inline constexpr GUID kGenericReference = {0x61c17706, 0x2d65, 0x11e0, {0x9a, 0xe8, 0xd4, 0x85, 0x64, 0x01, 0x54, 0x72}};

// The operation and its completed handler name each other. A declaration is enough here because
// the handler takes the operation by pointer.
template <class T>
struct IAsyncOperation;

// AsyncOperationCompletedHandler<T>: a delegate, so IUnknown-based.
template <class T>
struct IAsyncOperationCompletedHandler : IUnknown {
  // The handler's signature takes T itself, not the signature of the operation. For TBool it is
  // pinterface({fcdcf02c-e5d8-4478-915a-4d90b74b83a5};b1).
  static constexpr Signature signature() { return pinterface(kGenericAsyncOperationCompletedHandler, T::signature()); }
  // The temporary signature lives until the end of the return statement, which covers the call
  // that reads its view. A view stored for later would outlast its text.
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  // The operation pointer is borrowed for the length of the call, so a handler that keeps it must
  // add a reference. The status has to be checked first, since cancellation and errors arrive here
  // too. The call may come on another thread, or before put_Completed returns if the operation has
  // already finished.
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) = 0;
};

template <class T>
struct IAsyncOperation : IInspectable {
  using CompletedHandler = IAsyncOperationCompletedHandler<T>;
  static constexpr Signature signature() { return pinterface(kGenericAsyncOperation, T::signature()); }
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  // The handler can be set once per operation; a second assignment is refused. IInspectable fills
  // slots 0 to 5, so this method is slot 6.
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<T>* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<T>** handler) = 0;
  // To be called once the operation has completed; earlier it fails. For an object type, results
  // is an I** and the caller owns the reference written there.
  virtual HRESULT STDMETHODCALLTYPE GetResults(typename T::Abi* results) = 0;
};

template <class T, class P>
struct IAsyncOperationWithProgress;

template <class T, class P>
struct IAsyncOperationWithProgressCompletedHandler : IUnknown {
  static constexpr Signature signature() {
    return pinterface(kGenericAsyncOperationWithProgressCompletedHandler, T::signature(), P::signature());
  }
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperationWithProgress<T, P>* operation, AsyncStatus status) = 0;
};

template <class T, class P>
struct IAsyncOperationWithProgress : IInspectable {
  using CompletedHandler = IAsyncOperationWithProgressCompletedHandler<T, P>;
  // For a stream read, T is IBuffer and P is a UINT32, which gives
  // pinterface({b5d036d7-e297-498f-ba60-0289e76e23dd};{905a0fe0-bc53-11df-8c49-001e4fc686da};u4).
  static constexpr Signature signature() {
    return pinterface(kGenericAsyncOperationWithProgress, T::signature(), P::signature());
  }
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  // The progress handler (AsyncOperationProgressHandler<T, P>) is never set here.
  virtual HRESULT STDMETHODCALLTYPE put_Progress(IUnknown* handler) = 0;
  // Typing the progress handler as IUnknown leaves the slot and the calling convention unchanged,
  // because an interface pointer has the same size whatever it points to.
  virtual HRESULT STDMETHODCALLTYPE get_Progress(IUnknown** handler) = 0;
  // The two progress methods take slots 6 and 7, so this is slot 8, against slot 6 in
  // IAsyncOperation. The two kinds of operation can therefore not stand in for each other,
  // although the method names agree.
  virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationWithProgressCompletedHandler<T, P>* handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationWithProgressCompletedHandler<T, P>** handler) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetResults(typename T::Abi* results) = 0;
};

// A delegate derives from IUnknown directly, which puts Invoke in slot 3. SenderAbi and ArgsAbi
// let an implementing template spell the parameter types of its override without repeating the
// descriptors.
template <class S, class A>
struct ITypedEventHandler : IUnknown {
  using SenderAbi = typename S::Abi;
  using ArgsAbi = typename A::Abi;
  static constexpr Signature signature() { return pinterface(kGenericTypedEventHandler, S::signature(), A::signature()); }
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  // Sender and args are borrowed for the call. Code that uses the sender after returning must take
  // its own reference.
  virtual HRESULT STDMETHODCALLTYPE Invoke(typename S::Abi sender, typename A::Abi args) = 0;
};

template <class T>
struct IVectorView : IInspectable {
  static constexpr Signature signature() { return pinterface(kGenericVectorView, T::signature()); }
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  // Valid indexes run from 0 to size - 1, and a larger one fails. An object or string written to
  // item is owned by the caller.
  virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, typename T::Abi* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
  virtual HRESULT STDMETHODCALLTYPE IndexOf(typename T::Abi value, UINT32* index, boolean* found) = 0;
  // Writes at most capacity items from start on and reports the number in actual, which can be
  // smaller near the end. Each object or string written has to be released by the caller.
  virtual HRESULT STDMETHODCALLTYPE GetMany(UINT32 start, UINT32 capacity, typename T::Abi* items, UINT32* actual) = 0;
};

// A boxed value that stands for an optional one. Getters that return it can succeed with a null
// pointer, meaning no value, so the pointer is to be checked before get_Value.
template <class T>
struct IReference : IInspectable {
  static constexpr Signature signature() { return pinterface(kGenericReference, T::signature()); }
  static constexpr GUID id() { return pinterface_iid(signature().view()); }
  virtual HRESULT STDMETHODCALLTYPE get_Value(typename T::Abi* value) = 0;
};

// Windows.Foundation.TimeSpan (100-ns units) and DateTime (100-ns units since 1601).
struct TimeSpan {
  // One second is 10,000,000 units, so a track of three minutes has a Duration of 1,800,000,000.
  INT64 Duration;
};
struct DateTime {
  // The same scale and epoch as FILETIME, so the two can be subtracted directly once the FILETIME
  // halves are joined into 64 bits.
  INT64 UniversalTime;
};

// ---- Windows.Storage.Streams.

struct IBuffer : IInspectable {
  VELKA_WINRT_INTERFACE_ID(0x905a0fe0, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda)
  virtual HRESULT STDMETHODCALLTYPE get_Capacity(UINT32* value) = 0;
  // Length counts the bytes in use and cannot exceed the capacity. After a read, this value and
  // not the requested count tells how much data there is.
  virtual HRESULT STDMETHODCALLTYPE get_Length(UINT32* value) = 0;
  // Whoever fills the buffer sets the length afterwards; an implementation of our own has to
  // accept this call for a read into it to report its size.
  virtual HRESULT STDMETHODCALLTYPE put_Length(UINT32 value) = 0;
};

// The bytes behind a buffer (a classic COM interface).
struct IBufferByteAccess : IUnknown {
  // Written without the macro because a classic COM interface has no place in a type signature. It
  // has id(), so iid_of works, but no signature(), so it cannot be a type argument of a generic
  // interface.
  static constexpr GUID id() { return {0x905a0fef, 0xbc53, 0x11df, {0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda}}; }
  // The pointer refers to memory the buffer owns. It is not to be freed, and it is valid only as
  // long as the buffer is kept alive.
  virtual HRESULT STDMETHODCALLTYPE Buffer(BYTE** value) = 0;
};

// The buffer that a finished read returns from GetResults holds the data and may be a different
// one from the buffer passed in, so callers read from the result.
struct IInputStream : IInspectable {
  VELKA_WINRT_INTERFACE_ID(0x905a0fe2, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda)
  using ReadOperation = IAsyncOperationWithProgress<TObj<IBuffer>, TUInt32>;
  // options: InputStreamOptions (0: none, wait for the whole count or the end).
  virtual HRESULT STDMETHODCALLTYPE ReadAsync(IBuffer* buffer, UINT32 count, INT32 options,
                                              ReadOperation** operation) = 0;
};

// Declares no methods of its own: it requires IRandomAccessStream,
// IInputStream, IOutputStream, IClosable and IContentTypeProvider.
struct IRandomAccessStreamWithContentType : IInspectable {
  // In the ABI a required interface is not a base class, so its methods are not in this vtable.
  // The stream has to be asked through QueryInterface for IInputStream before ReadAsync can be
  // called.
  VELKA_WINRT_INTERFACE_ID(0xcc254827, 0x4b3d, 0x438f, 0x92, 0x32, 0x10, 0xc7, 0x6b, 0xc7, 0xe0, 0x38)
};

struct IRandomAccessStreamReference : IInspectable {
  VELKA_WINRT_INTERFACE_ID(0x33ee3134, 0x1dd6, 0x4e3a, 0x80, 0x67, 0xd1, 0xc1, 0x62, 0xe8, 0x64, 0x2b)
  using OpenOperation = IAsyncOperation<TObj<IRandomAccessStreamWithContentType>>;
  // A successful HRESULT means that the operation was started. Whether the stream could be opened
  // is known from the completion status and GetResults.
  virtual HRESULT STDMETHODCALLTYPE OpenReadAsync(OpenOperation** operation) = 0;
};

// ---- Windows.Media.Control. Each interface here is the default interface of
// the runtime class it names.

// GlobalSystemMediaTransportControlsSessionMediaProperties.
struct IMediaProperties : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.GlobalSystemMediaTransportControlsSessionMediaProperties", 0x68856cf6,
                       0xadb4, 0x54b2, 0xac, 0x16, 0x05, 0x83, 0x79, 0x07, 0xac, 0xb6)
  virtual HRESULT STDMETHODCALLTYPE get_Title(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Subtitle(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AlbumArtist(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Artist(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AlbumTitle(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_TrackNumber(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Genres(IVectorView<TString>** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_AlbumTrackCount(INT32* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_PlaybackType(IInspectable** value) = 0;  // IReference<MediaPlaybackType>
  // The last slot of the interface, correct only while the nine getters above it stay in place. A
  // session without artwork can give a null reference.
  virtual HRESULT STDMETHODCALLTYPE get_Thumbnail(IRandomAccessStreamReference** value) = 0;
};

// GlobalSystemMediaTransportControlsSessionPlaybackInfo.
struct IPlaybackInfo : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.GlobalSystemMediaTransportControlsSessionPlaybackInfo", 0x94b4b6cf,
                       0xe8ba, 0x51ad, 0x87, 0xa7, 0xc1, 0x0a, 0xde, 0x10, 0x61, 0x27)
  virtual HRESULT STDMETHODCALLTYPE get_Controls(IInspectable** value) = 0;
  // WinRT enums of this kind are 32-bit signed integers in the ABI, so a plain INT32 receives the
  // value and no enum declaration is needed.
  virtual HRESULT STDMETHODCALLTYPE get_PlaybackStatus(INT32* value) = 0;  // 4: playing
  virtual HRESULT STDMETHODCALLTYPE get_PlaybackType(IInspectable** value) = 0;    // IReference<MediaPlaybackType>
  virtual HRESULT STDMETHODCALLTYPE get_AutoRepeatMode(IInspectable** value) = 0;  // IReference<...RepeatMode>
  // Can be null when the application reports no rate, in which case a reader has to choose its own
  // default.
  virtual HRESULT STDMETHODCALLTYPE get_PlaybackRate(IReference<TDouble>** value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_IsShuffleActive(IReference<TBool>** value) = 0;
};

// GlobalSystemMediaTransportControlsSessionTimelineProperties.
struct ITimelineProperties : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.GlobalSystemMediaTransportControlsSessionTimelineProperties",
                       0xede34136, 0x6f25, 0x588d, 0x8e, 0xcf, 0xea, 0x5b, 0x67, 0x35, 0xaa, 0xa5)
  virtual HRESULT STDMETHODCALLTYPE get_StartTime(TimeSpan* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_EndTime(TimeSpan* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MinSeekTime(TimeSpan* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_MaxSeekTime(TimeSpan* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE get_Position(TimeSpan* value) = 0;
  // Position is the value at this moment, not at the time of the call. With a position of
  // 300,000,000 (30 s), an update 5 s ago and a rate of 1, a playing track now stands at
  // 350,000,000.
  virtual HRESULT STDMETHODCALLTYPE get_LastUpdatedTime(DateTime* value) = 0;
};

// The event argument classes carry nothing this program reads.
struct ICurrentSessionChangedEventArgs : IInspectable {
  // The class name and id are needed even though the interface adds no methods: they form part of
  // the signature of the event handler, and the platform asks a handler for exactly that id.
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.CurrentSessionChangedEventArgs", 0x6969cb39, 0x0bfa, 0x5fe0, 0x8d, 0x73,
                       0x09, 0xcc, 0x5e, 0x54, 0x08, 0xe1)
};
struct ISessionsChangedEventArgs : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.SessionsChangedEventArgs", 0xbbf0cd32, 0x42c4, 0x5a58, 0xb3, 0x17, 0xf3,
                       0x4b, 0xbf, 0xbd, 0x26, 0xe0)
};
struct IMediaPropertiesChangedEventArgs : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.MediaPropertiesChangedEventArgs", 0x7d3741cb, 0xadf0, 0x5cef, 0x91, 0xba,
                       0xcf, 0xab, 0xcd, 0xd7, 0x76, 0x78)
};
struct IPlaybackInfoChangedEventArgs : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.PlaybackInfoChangedEventArgs", 0x786756c2, 0xbc0d, 0x50a5, 0x88, 0x07,
                       0x05, 0x42, 0x91, 0xfe, 0xf1, 0x39)
};
struct ITimelinePropertiesChangedEventArgs : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.TimelinePropertiesChangedEventArgs", 0x29033a2f, 0xc923, 0x5a77, 0xbc,
                       0xaf, 0x05, 0x5f, 0xf4, 0x15, 0xad, 0x32)
};

// Breaks a cycle: the handler types name the session as their sender, and the session's add_
// methods take those handlers.
struct ISession;
using SessionHandlerTimeline = ITypedEventHandler<TObj<ISession>, TObj<ITimelinePropertiesChangedEventArgs>>;
using SessionHandlerPlayback = ITypedEventHandler<TObj<ISession>, TObj<IPlaybackInfoChangedEventArgs>>;
using SessionHandlerMedia = ITypedEventHandler<TObj<ISession>, TObj<IMediaPropertiesChangedEventArgs>>;

// GlobalSystemMediaTransportControlsSession.
struct ISession : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.GlobalSystemMediaTransportControlsSession", 0x7148c835, 0x9b14, 0x5ae2,
                       0xab, 0x85, 0xdc, 0x9b, 0x1c, 0x14, 0xe1, 0xa8)
  using PropertiesOperation = IAsyncOperation<TObj<IMediaProperties>>;
  using CommandOperation = IAsyncOperation<TBool>;
  virtual HRESULT STDMETHODCALLTYPE get_SourceAppUserModelId(HSTRING* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryGetMediaPropertiesAsync(PropertiesOperation** operation) = 0;
  // Timeline and playback info are returned directly, unlike the media properties, which need an
  // asynchronous operation.
  virtual HRESULT STDMETHODCALLTYPE GetTimelineProperties(ITimelineProperties** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPlaybackInfo(IPlaybackInfo** result) = 0;
  // All commands share one operation type and can share one completion handler. S_OK means the
  // request was issued; the boolean from GetResults tells whether the command succeeded, so both
  // need checking.
  virtual HRESULT STDMETHODCALLTYPE TryPlayAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryPauseAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryStopAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryRecordAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryFastForwardAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryRewindAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TrySkipNextAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TrySkipPreviousAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryChangeChannelUpAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryChangeChannelDownAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryTogglePlayPauseAsync(CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryChangeAutoRepeatModeAsync(INT32 mode, CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryChangePlaybackRateAsync(double rate, CommandOperation** operation) = 0;
  virtual HRESULT STDMETHODCALLTYPE TryChangeShuffleActiveAsync(boolean active, CommandOperation** operation) = 0;
  // The position is a bare INT64 in 100-ns units rather than a TimeSpan: 90 seconds are passed as
  // 900,000,000.
  virtual HRESULT STDMETHODCALLTYPE TryChangePlaybackPositionAsync(INT64 position, CommandOperation** operation) = 0;
  // The session holds a reference to the handler until it is removed. The token written here is
  // the sole key for removal, so it must be stored together with the session it came from.
  virtual HRESULT STDMETHODCALLTYPE add_TimelinePropertiesChanged(SessionHandlerTimeline* handler,
                                                                  EventRegistrationToken* token) = 0;
  // The token is passed by value and belongs to this event; tokens from the other two events go to
  // their own remove methods.
  virtual HRESULT STDMETHODCALLTYPE remove_TimelinePropertiesChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_PlaybackInfoChanged(SessionHandlerPlayback* handler,
                                                            EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_PlaybackInfoChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_MediaPropertiesChanged(SessionHandlerMedia* handler,
                                                               EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_MediaPropertiesChanged(EventRegistrationToken token) = 0;
};

struct ISessionManager;
using ManagerHandlerCurrent = ITypedEventHandler<TObj<ISessionManager>, TObj<ICurrentSessionChangedEventArgs>>;
using ManagerHandlerSessions = ITypedEventHandler<TObj<ISessionManager>, TObj<ISessionsChangedEventArgs>>;

// GlobalSystemMediaTransportControlsSessionManager.
struct ISessionManager : IInspectable {
  VELKA_WINRT_CLASS_ID("Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager", 0xcace8eac, 0xe86e,
                       0x504a, 0xab, 0x31, 0x5f, 0xf8, 0xff, 0x1b, 0xce, 0x49)
  using SessionList = IVectorView<TObj<ISession>>;
  // Succeeds with a null result when there is no current session, so the pointer has to be tested
  // as well as the HRESULT.
  virtual HRESULT STDMETHODCALLTYPE GetCurrentSession(ISession** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSessions(SessionList** result) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_CurrentSessionChanged(ManagerHandlerCurrent* handler,
                                                              EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_CurrentSessionChanged(EventRegistrationToken token) = 0;
  virtual HRESULT STDMETHODCALLTYPE add_SessionsChanged(ManagerHandlerSessions* handler,
                                                        EventRegistrationToken* token) = 0;
  virtual HRESULT STDMETHODCALLTYPE remove_SessionsChanged(EventRegistrationToken token) = 0;
};

// The activation factory's statics interface of the manager class.
struct ISessionManagerStatics : IInspectable {
  // This interface is not the default interface of a class, so its signature is its bare id and
  // the plain-interface macro applies.
  VELKA_WINRT_INTERFACE_ID(0x2050c4ee, 0x11a0, 0x57de, 0xae, 0xd7, 0xc9, 0x7c, 0x70, 0x33, 0x82, 0x45)
  using RequestOperation = IAsyncOperation<TObj<ISessionManager>>;
  virtual HRESULT STDMETHODCALLTYPE RequestAsync(RequestOperation** operation) = 0;
};

// Has to spell the same name as the class id of ISessionManager. It is wide because activation
// takes the name as an HSTRING, which holds UTF-16, whereas signatures are built from narrow text.
inline constexpr wchar_t kSessionManagerClass[] = L"Windows.Media.Control.GlobalSystemMediaTransportControlsSessionManager";

#undef VELKA_WINRT_INTERFACE_ID
#undef VELKA_WINRT_CLASS_ID

}  // namespace velka::winrt
