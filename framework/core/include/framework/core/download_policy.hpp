// What becomes of a download a page starts: whose it is, where it goes and
// under which name. GTK-free; the toolkit layer asks these and acts.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace fw::downloads {

// Whether the download's own address belongs to the document the window
// shows (its committed address): a blob: address names the origin of the
// document that made it, a web or own-page address the origin that sends
// the bytes. data:, about: and every other address belong to no page.
bool from_shown_page(std::string_view request_uri, std::string_view committed);

// The suggested name as a plain file name: the part after the last "/";
// an empty name, "." or ".." becomes "download".
std::string plain_file_name(std::string_view suggested);

// The folder downloads go to: the XDG download folder when there is one
// and it is not the home folder itself, else "<home>/Downloads".
std::string folder(std::optional<std::string_view> xdg_download, std::string_view home);

// "<folder>/<name>", or the first free "<stem> (n)<ext>" (n from 1) when
// that is taken; nullopt when no n up to 9999 is free. taken(path) says
// whether anything (a link included) has that name.
std::optional<std::string> free_path(std::string_view folder, std::string_view name,
                                     const std::function<bool(const std::string&)>& taken);

}  // namespace fw::downloads
