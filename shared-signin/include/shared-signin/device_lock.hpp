// The device lock: "device.lock" in the sign-in directory, created
// exclusively by the holder, shared with the platform's other programs.
// Blocks the calling thread while it waits; safe on any thread.
#pragma once
#include <chrono>
#include <expected>
#include <string>

#include "shared-signin/signin_dir.hpp"

namespace shared_signin {

struct LockFailure {
  enum class Kind { Busy, Io };
  Kind kind = Kind::Busy;
  std::string text;  // the directory or file error, for Io
};

// Held from a successful acquire until release (or destruction).
class DeviceLock {
 public:
  DeviceLock() = default;
  explicit DeviceLock(std::string path) : path_(std::move(path)), held_(true) {}
  ~DeviceLock();
  DeviceLock(DeviceLock&& other) noexcept;
  DeviceLock& operator=(DeviceLock&& other) noexcept;

  const std::string& path() const { return path_; }
  bool held() const { return held_; }
  void release();

 private:
  std::string path_;
  bool held_ = false;
};

// How old an unreleased lock file must be before it is taken over.
inline constexpr std::chrono::seconds kStaleLockAge{20};
// Pause between attempts.
inline constexpr std::chrono::milliseconds kLockRetry{40};

std::expected<DeviceLock, LockFailure> acquire_device_lock(const SigninDir& dir, std::chrono::milliseconds timeout);
// Deletes the lock file when the guard holds it; a second call does nothing.
void release_device_lock(DeviceLock& lock);

}  // namespace shared_signin
