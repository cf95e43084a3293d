#include "shared-signin/signout_stamp.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

#include "base/private_dir.hpp"
#include "base/unique_fd.hpp"
#include "shared-signin/record.hpp"
#include "text/text.hpp"

namespace shared_signin {

namespace {

using base::UniqueFd;

constexpr const char* kStampName = "signed-out-at";

std::int64_t read_stamp_at(int dir_fd) {
  auto opened = base::open_in_dir(dir_fd, kStampName, O_RDONLY | O_NONBLOCK);
  if (!opened) return 0;
  UniqueFd fd = std::move(*opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  std::string content;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) break;
    content.append(buf, static_cast<std::size_t>(n));
  }
  if (!text::is_valid_utf8(content)) return 0;
  return parse_stamp_number(text::trim(content)).value_or(0);
}

}  // namespace

std::optional<std::int64_t> parse_stamp_number(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-')) return std::nullopt;
  }
  std::size_t digits_from = text.starts_with('-') ? 1 : 0;
  if (text.size() == digits_from) return std::nullopt;
  for (std::size_t i = digits_from; i < text.size(); ++i)
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::int64_t read_signed_out_at(const SigninDir& dir) {
  auto dir_fd = open_signin_dir(dir, false, false);
  if (!dir_fd) return 0;
  return read_stamp_at(dir_fd->get());
}

void renew_signed_out_at(const SigninDir& dir) {
  auto dir_fd = open_signin_dir(dir, false, true);
  if (!dir_fd) return;

  std::int64_t now = now_millis();
  std::int64_t old = read_stamp_at(dir_fd->get());
  auto next = static_cast<std::int64_t>(static_cast<std::uint64_t>(old) + 1);  // wraps at the maximum
  std::int64_t stamp = next > now ? next : now;

  // Rewritten in place, never through a link, and only a file of our own.
  auto opened = base::open_in_dir(dir_fd->get(), kStampName, O_WRONLY | O_CREAT | O_NONBLOCK, 0666);
  if (!opened) return;
  UniqueFd fd = std::move(*opened);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return;
  if (::ftruncate(fd.get(), 0) != 0) return;
  std::string line = std::to_string(stamp) + "\n";
  std::size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd.get(), line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace shared_signin
