// The URL API's getters by attribute name, as the tables name them.
#pragma once
#include <string>
#include <string_view>

#include "url/url.hpp"

namespace wpt {

// The user name and password are read straight from fields, while the rest goes through methods.
// As in the URL standard, "host" includes a non-default port and "hostname" leaves it out.
inline std::string get(const url::Url& u, std::string_view attr) {
  if (attr == "href") return u.href();
  if (attr == "origin") return u.origin();
  if (attr == "protocol") return u.protocol();
  if (attr == "username") return u.username;
  if (attr == "password") return u.password;
  if (attr == "host") return u.host_port();
  if (attr == "hostname") return u.hostname();
  if (attr == "port") return u.port_string();
  if (attr == "pathname") return u.pathname();
  if (attr == "search") return u.search();
  if (attr == "hash") return u.hash();
  // An unknown name yields a marker text, so a comparison with a real value fails and shows the
  // name.
  return "<unknown attribute " + std::string(attr) + ">";
}

// The result tells whether the attribute has a setter here, not whether the value was taken: port
// "x" leaves the URL unchanged and still returns true. "origin" has no branch and returns false.
inline bool set(url::Url& u, std::string_view attr, std::string_view v) {
  if (attr == "href")
    url::set_href(u, v);
  else if (attr == "protocol")
    url::set_protocol(u, v);
  else if (attr == "username")
    url::set_username(u, v);
  else if (attr == "password")
    url::set_password(u, v);
  else if (attr == "host")
    url::set_host(u, v);
  else if (attr == "hostname")
    url::set_hostname(u, v);
  else if (attr == "port")
    url::set_port(u, v);
  else if (attr == "pathname")
    url::set_pathname(u, v);
  else if (attr == "search")
    url::set_search(u, v);
  else if (attr == "hash")
    url::set_hash(u, v);
  else
    return false;
  return true;
}

}  // namespace wpt
