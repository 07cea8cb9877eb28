#!/usr/bin/env bash
# install-deps.sh [--run | --test | --bench]
# Installs with apt-get what this machine lacks of one set of packages:
#   --run   what building and running the monitor and its demo network needs
#           (scripts/run-monitor.sh);
#   --test  that and what the test suite, CI and the fuzz harness need
#           (scripts/run-tests.sh); the default;
#   --bench the --test set and what the benchmarks need besides
#           (bench/run-all.sh).
# Safe to run again: it installs nothing that is present. It never asks a
# question: apt-get runs non-interactively (also through sudo), and the one
# question tshark's package would ask, whether users other than root may
# capture, is answered "no" beforehand (the tests capture as root).
set -euo pipefail

set_name="test"
case "${1:-}" in
  --run) set_name="run" ;;
  --test|'') set_name="test" ;;
  --bench) set_name="bench" ;;
  *) echo "usage: $0 [--run | --test | --bench]" >&2; exit 2 ;;
esac

# setcap (libcap2-bin) grants the built program its capture rights; the demo
# network needs iproute2 for its namespaces and python3 for the simulated
# switches. The alive check runs iputils' ping; ieee-data brings the IEEE
# vendor list (oui.txt) that names the makers of devices. base-files holds
# the published licence texts (/usr/share/common-licenses) that the build
# embeds in the legal notice.
run_packages=(
  build-essential cmake ninja-build pkg-config base-files
  # A compiler cache: a rebuild or a second clone compiles only what changed.
  ccache
  # A faster linker for the many test programs.
  lld
  qtbase5-dev qttools5-dev qttools5-dev-tools
  # Qt's own Japanese texts (qtbase_ja.qm) for its standard buttons.
  qttranslations5-l10n
  libpcap-dev libcap2-bin
  iproute2 python3
  fonts-noto-cjk
  iputils-ping ieee-data
  # xdg-open: web pages of the devices in the desktop's browser.
  xdg-utils
  # Dante Controller's window found on the X server.
  libxcb1-dev
  # Dante support (Avahi's DNS-SD library), and the demo network's Dante
  # devices: each demo namespace that needs one gets its own bus and
  # avahi-daemon (never the machine's daemon); avahi-publish publishes the
  # devices. The device browser's tests start such pairs as well.
  libavahi-compat-libdnssd1 avahi-daemon avahi-utils dbus
)
test_packages=(
  git zlib1g-dev
  tshark openssl
  clang libclang-rt-dev
  libavahi-compat-libdnssd-dev
  # pdfinfo, pdftoppm and pdftotext read the whole-network map's printout back.
  poppler-utils
  # The Dante Controller test runs a real X server and reads the focus back.
  xvfb xauth xdotool
  # scripts/make-screenshot.sh takes the README's picture (import, convert).
  imagemagick
)
bench_packages=(
  # The CPU load that some benchmarks run beside.
  stress-ng
  # /usr/bin/time -v: the whole-network map's peak memory while printing.
  time
)

packages=("${run_packages[@]}")
if [ "$set_name" != "run" ]; then
  packages+=("${test_packages[@]}")
fi
if [ "$set_name" = "bench" ]; then
  packages+=("${bench_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  as_root=(sudo)
fi
# sudo drops the caller's environment, so the setting goes on the command.
apt=("${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -qq
     -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold)

echo "Installing: ${missing[*]}"
if [[ " ${missing[*]} " == *" tshark "* ]]; then
  echo "wireshark-common wireshark-common/install-setuid boolean false" \
    | "${as_root[@]}" debconf-set-selections
fi
"${apt[@]}" update
"${apt[@]}" install --no-install-recommends "${missing[@]}"
