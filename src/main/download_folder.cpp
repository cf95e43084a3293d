#include "src/main/download_folder.hpp"

#include "base/private_dir.hpp"
#include "text/text.hpp"

namespace vorel::folder {

namespace {

std::string refusal_text(base::DirRefusal why) {
  switch (why) {
    case base::DirRefusal::link: return kFolderIsLink;
    case base::DirRefusal::not_directory: return kFolderNotDirectory;
    case base::DirRefusal::not_ours: return kFolderNotOurs;
    case base::DirRefusal::open_to_others: return kFolderOpen;
    case base::DirRefusal::none: break;
  }
  return kFolderOpen;
}

}  // namespace

std::expected<UniqueFd, Fault> open_download_folder(const std::filesystem::path& dir, bool create) {
  auto fd = base::open_private_dir(dir, base::Tighten::if_closed, create);
  if (fd) return std::move(*fd);
  if (int err = fd.error().os_errno) return std::unexpected(Fault{err, text::os_error_text(err)});
  return std::unexpected(Fault{0, refusal_text(fd.error().refusal)});
}

}  // namespace vorel::folder
