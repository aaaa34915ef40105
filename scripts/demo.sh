#!/usr/bin/env bash
# Watch brelvant reconnect a remembered network drive, on this machine alone.
#
# Sets up a loopback share in a temporary folder: a private sshd on 127.0.0.1 (its own config,
# host key and client key; the machine's SSH set-up is not touched), an fstab entry that mounts
# the share with sshfs, and a drive table that remembers it as G: (\\127.0.0.1\share). Then it
# runs the tool and shows the mounted share. Everything is undone when the script ends.
#
# Needs root (it starts sshd and mounts with a private fstab). Builds the tool first, unless
# BRELVANT names an already built binary.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "demo.sh: run me as root" >&2; exit 1; }
  exec sudo "$0" "$@"
fi

if [ -n "${BRELVANT:-}" ]; then
  tool=$(realpath "$BRELVANT")
else
  scripts/setup.sh
  scripts/build.sh release
  tool=$PWD/build/brelvant
fi

work=$(mktemp -d /tmp/brelvant-demo-XXXXXX)
sshd_pid=

cleanup() {
  if grep -q " $work/mnt " /proc/self/mountinfo; then
    fusermount3 -u "$work/mnt" 2>/dev/null || fusermount -u "$work/mnt" 2>/dev/null ||
      umount -l "$work/mnt"
  fi
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

step() {
  if [ -t 1 ]; then printf '\n\033[1m%s\033[0m\n' "$*"; else printf '\n%s\n' "$*"; fi
}
run() {
  printf '$ %s\n' "$*"
  "$@"
}

mkdir -p "$work/export" "$work/mnt" "$work/config" /run/sshd
echo "Hallo vom Netzlaufwerk G:" >"$work/export/liesmich.txt"
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/client_key"
cp "$work/client_key.pub" "$work/authorized_keys"

# A free port: sshd itself tells whether it could bind.
start_sshd() {
  local port=$1
  cat >"$work/sshd_config" <<EOF
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile $work/sshd.pid
StrictModes no
PermitRootLogin prohibit-password
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
Subsystem sftp internal-sftp
EOF
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 100); do
    grep -q "Server listening" "$work/sshd.log" && return 0
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
  return 1
}
port=
for _ in $(seq 20); do
  candidate=$((20000 + RANDOM % 40000))
  if start_sshd "$candidate"; then port=$candidate; break; fi
done
[ -n "$port" ] || { echo "demo.sh: sshd did not start:" >&2; cat "$work/sshd.log" >&2; exit 1; }

cat >"$work/fstab" <<EOF
root@127.0.0.1:$work/export $work/mnt fuse.sshfs noauto,user,port=$port,IdentityFile=$work/client_key,BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null,LogLevel=ERROR,ConnectTimeout=10,ServerAliveInterval=15,ServerAliveCountMax=3,reconnect 0 0
EOF
cat >"$work/drives" <<EOF
Z: fixed   /
G: network $work/mnt \\\\127.0.0.1\\share
EOF
export BRELVANT_DRIVES=$work/drives BRELVANT_FSTAB=$work/fstab XDG_CONFIG_HOME=$work/config
export BRELVANT_MOUNT_TIMEOUT=20

step "The drive table remembers G: as a network drive (BRELVANT_DRIVES):"
cat "$work/drives"
step "The fstab entry that mounts it (BRELVANT_FSTAB), served by sshd on 127.0.0.1:$port:"
cat "$work/fstab"

step "G: is remembered but not connected. Reconnect it:"
run "$tool" G: /X
step "The share is mounted now:"
run findmnt --mountpoint "$work/mnt" || grep " $work/mnt " /proc/self/mountinfo
run ls -l "$work/mnt"

step "ALL walks D: to Z: and reports every network drive:"
run "$tool" ALL /X

step "After an unmount, ALL connects it again:"
run umount "$work/mnt"
run "$tool" ALL /X

step "Without /X the tool waits for a key (here one comes from the pipe):"
echo | run "$tool" G:

step "Done; the share is unmounted and sshd stopped."
