#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  qt6-base-dev libqt6printsupport6
  libsqlite3-dev libcurl4-openssl-dev libssh-dev libssl-dev zlib1g-dev libsodium-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcups2-dev cups-daemon cups-client
  fonts-liberation2 poppler-utils xvfb
  python3-paramiko python3-pyftpdlib python3-openssl python3-cryptography openssh-server
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
