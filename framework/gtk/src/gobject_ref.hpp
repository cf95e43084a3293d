// One owned reference to a GObject, dropped with the holder. Main thread
// only, like the objects it holds.
#pragma once
#include <glib-object.h>

#include <utility>

namespace fw::gtk {

template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller owns ("transfer full").
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  // Adds a reference of its own ("transfer none").
  static GObjectRef share(T* object) { return GObjectRef(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }

  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_) g_object_unref(object_);
  }

  T* get() const { return object_; }
  // Hands the reference back to the caller ("transfer full").
  T* release() { return std::exchange(object_, nullptr); }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  explicit GObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace fw::gtk
