# Installing Debian packages for the install scripts, sourced by them (not a
# command).

apt_sudo=""
if [ "$(id -u)" -ne 0 ]; then apt_sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive

# all_installed PACKAGE... — whether every package is installed.
all_installed() {
  local package status
  for package in "$@"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) || return 1
    [[ "$status" == "install ok installed" ]] || return 1
  done
}

# The alternatives of a group (one path a line), none when it does not exist.
_alternatives_of() { update-alternatives --list "$1" 2>/dev/null || true; }

# A server installed here for the tests neither runs nor starts at boot;
# with systemd or without.
_disable_server() {
  local name=$1
  if command -v systemctl >/dev/null && [ -e "/lib/systemd/system/$name.service" ]; then
    # Disabling works without a running systemd too: it removes the links.
    $apt_sudo systemctl disable "$name" >/dev/null 2>&1 || true
    if [ -d /run/systemd/system ]; then $apt_sudo systemctl stop "$name" >/dev/null 2>&1 || true; fi
  fi
  if [ -e "/etc/init.d/$name" ]; then
    $apt_sudo update-rc.d "$name" disable >/dev/null 2>&1 || true
    if [ ! -d /run/systemd/system ]; then $apt_sudo "/etc/init.d/$name" stop >/dev/null 2>&1 || true; fi
  fi
  echo "$name: installed, disabled and stopped"
}

# install_packages [--servers "NAME..."] [--alternatives "GROUP..."] PACKAGE...
# Installs the packages without their recommendations. With --servers no
# service starts while they install, and a server among them that this run
# installs is then disabled; one that was there before is left as it was. Alternatives
# the packages add to a group among --alternatives are removed again, so the
# group chooses as before (the programs stay; the tests run them by name).
install_packages() {
  local servers="" groups=""
  while (($#)); do
    case "$1" in
      --servers) servers=$2; shift 2 ;;
      --alternatives) groups=$2; shift 2 ;;
      *) break ;;
    esac
  done
  local name group path
  local new_servers=()
  for name in $servers; do
    [ -e "/etc/init.d/$name" ] || [ -e "/lib/systemd/system/$name.service" ] || new_servers+=("$name")
  done
  declare -A before=()
  for group in $groups; do before[$group]=$(_alternatives_of "$group"); done

  # Installing a service starts it unless the policy says no: while these
  # packages install, it does (nothing starts), when the system has no policy
  # of its own.
  local policy=/usr/sbin/policy-rc.d own_policy=""
  if [ -n "$servers" ] && [ ! -e "$policy" ]; then
    own_policy=$policy
    printf '#!/bin/sh\n# Written by the Quillet install scripts for the length of an install.\nexit 101\n' |
      $apt_sudo tee "$policy" >/dev/null
    $apt_sudo chmod 755 "$policy"
    trap '$apt_sudo rm -f "'"$policy"'"' EXIT
  fi

  $apt_sudo apt-get update -q
  $apt_sudo apt-get install -y -q --no-install-recommends "$@"

  if [ -n "$own_policy" ]; then
    $apt_sudo rm -f "$own_policy"
    trap - EXIT
  fi
  for name in "${new_servers[@]}"; do
    if [ -e "/etc/init.d/$name" ] || [ -e "/lib/systemd/system/$name.service" ]; then _disable_server "$name"; fi
  done
  for group in $groups; do
    while read -r path; do
      [ -n "$path" ] || continue
      if ! grep -qxF "$path" <<<"${before[$group]}"; then
        $apt_sudo update-alternatives --remove "$group" "$path" >/dev/null 2>&1 || true
        echo "$group: $path left out, the choice stays as it was"
      fi
    done < <(_alternatives_of "$group")
  done
}
