#pragma once
// Reference-counted COM objects of our own that implement interfaces of the
// Windows Runtime ABI: the delegates the layer hands to the platform (event
// and completion handlers, a read buffer). They answer QueryInterface for
// IUnknown, IAgileObject (they may be called on any thread), IInspectable
// where an interface derives from it, and each interface they implement.

#include <windows.h>
#include <inspectable.h>
#include <objidl.h>
#include <wrl/client.h>

#include <atomic>
#include <type_traits>
#include <utility>

#include "media/winrt_media_win.h"

namespace velka::winrt {

using Microsoft::WRL::ComPtr;

template <class First, class... Rest>
class ComObject : public First, public Rest... {
 public:
  ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;
  virtual ~ComObject() = default;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (IsEqualGUID(riid, __uuidof(IUnknown)) || IsEqualGUID(riid, __uuidof(IAgileObject))) {
      *out = static_cast<IUnknown*>(static_cast<First*>(this));
    } else if (IsEqualGUID(riid, __uuidof(IInspectable))) {
      *out = inspectable();
    } else {
      (void)((IsEqualGUID(riid, iid_of<First>) ? (*out = static_cast<First*>(this), true) : false) ||
             ... || (IsEqualGUID(riid, iid_of<Rest>) ? (*out = static_cast<Rest*>(this), true) : false));
    }
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

 private:
  void* inspectable() {
    void* found = nullptr;
    auto try_one = [&](auto* as) {
      using I = std::remove_pointer_t<decltype(as)>;
      if constexpr (std::is_base_of_v<IInspectable, I>)
        if (!found) found = static_cast<IInspectable*>(as);
    };
    try_one(static_cast<First*>(this));
    (try_one(static_cast<Rest*>(this)), ...);
    return found;
  }

  std::atomic<ULONG> refs_{1};
};

// The IInspectable methods for objects that are not runtime classes.
template <class... Interfaces>
class InspectableObject : public ComObject<Interfaces...> {
 public:
  HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {
    if (count) *count = 0;
    if (iids) *iids = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {
    if (name) *name = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {
    if (level) *level = BaseTrust;
    return S_OK;
  }
};

// A new object, owned by the returned pointer.
// (Not through ComPtr::Attach: the toolchain's Attach adds a reference.)
template <class T, class... Args>
ComPtr<T> make_object(Args&&... args) {
  ComPtr<T> p;
  *p.GetAddressOf() = new T(std::forward<Args>(args)...);
  return p;
}

// `from` as interface I, or null.
template <class I>
ComPtr<I> query(IUnknown* from) {
  ComPtr<I> out;
  if (from) (void)from->QueryInterface(iid_of<I>, reinterpret_cast<void**>(out.GetAddressOf()));
  return out;
}

}  // namespace velka::winrt
