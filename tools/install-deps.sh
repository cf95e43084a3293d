#!/usr/bin/env bash
# Installs every Debian package that the build and the tests need.
# Does nothing when all of them are present already.
set -euo pipefail

build_pkgs=(
  cmake ninja-build g++ pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libsecret-1-dev libcurl4-openssl-dev
  nlohmann-json3-dev libicu-dev libbrotli-dev brotli
  libgtest-dev libgmock-dev libsimdjson-dev libbenchmark-dev clang-format
)
# Packaging: the .deb (dpkg-shlibdeps, file) and the checks of its desktop
# entry and metainfo, which the tests run too.
pack_pkgs=(
  dpkg-dev file desktop-file-utils appstream groff-base
)
# The release package's own check (tools/package-check.sh, in CI).
release_check_pkgs=(lintian devscripts)
test_pkgs=(
  xvfb xauth dbus dbus-x11 gnome-keyring libsecret-tools
  openbox xdotool wmctrl x11-utils openssl python3 nodejs iproute2 util-linux
  speech-dispatcher pkexec xdg-utils
)

missing=()
for p in "${build_pkgs[@]}" "${pack_pkgs[@]}" "${release_check_pkgs[@]}" "${test_pkgs[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  [[ $status == installed ]] || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "install-deps: need root or sudo to install: ${missing[*]}" >&2
  exit 1
fi

# apt's own progress lines stay visible: on a fresh machine this takes
# minutes, and silence looks like a hang.
export DEBIAN_FRONTEND=noninteractive
echo "install-deps: ${#missing[@]} Debian packages missing: ${missing[*]}" >&2
echo "install-deps: updating the package lists (apt-get update)" >&2
"${as_root[@]}" apt-get update
echo "install-deps: downloading and installing ${#missing[@]} packages and their dependencies" >&2
"${as_root[@]}" apt-get install -y "${missing[@]}"
echo "install-deps: done" >&2
