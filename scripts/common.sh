# Shared set-up for the project scripts: Debian packages and the build.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
JOBS="${JOBS:-$(nproc)}"

# What the demo's build and run need (scripts/demo.sh): the libraries, the
# window host, the demo and the feature tour, built without the tests.
ZEL_DEMO_PACKAGES=(
  cmake g++ ninja-build pkg-config ccache
  libjson-c-dev libsqlite3-0 libsqlite3-dev tzdata
  # libxcrypt: password hashes of the user store
  libcrypt-dev
  # pictures decoded by the graphics layer
  libpng-dev libjpeg62-turbo-dev
  # animated GIFs of the graphics layer
  libgif-dev
  # regular expressions with match and depth limits
  libpcre2-dev
  # database clients, loaded at run time (the core declares what it calls of
  # libmariadb and libpq itself); hiredis' and ODBC's headers (no server: the
  # demo's data is SQLite)
  libmariadb3 libpq5 libhiredis-dev unixodbc-dev
  # Modbus TCP for the field-device test plug-in and the demo (never libzel_core)
  libmodbus-dev
  # ini files of the board library
  libiniparser-dev
  # OTA package signatures: the fake system service the tour asks (never libzel_core)
  libsodium-dev
  # the board library's I2C touch screen
  libts-dev
  # FFmpeg 5.1: the board library's media player (headers) and its binder
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev libswscale-dev libavdevice-dev
  # glyphs of the graphics layer and the fonts its built-in fonts are made from
  libfreetype-dev fonts-dejavu-core fonts-font-awesome fonts-wqy-microhei
  # drawing of the graphics layer (cairo, with pixman)
  libcairo2-dev
  # the desktop window of the simulator and the demo (SDL2)
  libsdl2-dev
  # QR codes the graphics layer writes
  libqrcodegen-dev
  # the HTTP client loads libcurl at run time (headers only at build time; the
  # system CA bundle verifies servers)
  libcurl4 libcurl4-openssl-dev ca-certificates
)

# Every package the project uses: the demo's, then what the tests, the
# benchmarks, the sanitizer and fuzz builds, the test servers and the ARM
# checks add (scripts/test.sh installs them all).
ZEL_PACKAGES=(
  "${ZEL_DEMO_PACKAGES[@]}"
  libgtest-dev libgmock-dev libbenchmark-dev
  # a decimal-comma locale for the tests that numbers ignore the process locale
  locales-all
  # the sqlite3 command-line tool the operations tests look at files with
  sqlite3
  # the tests write their pictures with stb
  libstb-dev
  # the fuzz targets of the sanitizer build (libFuzzer ships in libclang-rt-dev);
  # lld links CI's sanitizer builds
  clang libclang-rt-dev lld
  # test servers and ODBC drivers (scripts/services.sh)
  postgresql mariadb-server redis-server unixodbc odbc-postgresql libsqliteodbc
  # an X server without a screen for the window test under X11 (xvfb-run
  # needs xauth, which apt would only recommend)
  xvfb xauth
  # the QR test reads the graphics layer's codes back
  libzbar-dev
  # the HTTP client's tests make a TLS server with openssl
  openssl
  # the network tools the device platform runs, tried in a network namespace
  iproute2 net-tools
)

# The device build (scripts/device-build.sh): the cross compilers, the
# emulator its tests run under, and the 32-bit ARM (armhf) development
# packages of the libraries the tree builds on, installed beside the host's
# (ensure_packages adds the armhf architecture to dpkg first). Installed
# together with the rest, before any test server starts: installing them
# can upgrade host packages to the same versions. libmariadb, libpq and zbar
# have no armhf development package that installs beside the host's; the
# device build does without them (see scripts/device-build.sh).
ZEL_DEVICE_PACKAGES=(
  gcc-arm-linux-gnueabihf g++-arm-linux-gnueabihf libc6-dev-armhf-cross qemu-user
  # the device sandbox (scripts/device-sandbox.sh) and its session keyring
  bubblewrap keyutils
  libjson-c-dev:armhf libsqlite3-dev:armhf libcrypt-dev:armhf libpcre2-dev:armhf
  libgtest-dev:armhf libgmock-dev:armhf
  libpng-dev:armhf libjpeg62-turbo-dev:armhf libgif-dev:armhf libfreetype-dev:armhf libcairo2-dev:armhf
  libsdl2-dev:armhf libqrcodegen-dev:armhf
  libhiredis-dev:armhf unixodbc-dev:armhf libcurl4-openssl-dev:armhf
  libmodbus-dev:armhf libiniparser-dev:armhf libsodium-dev:armhf libts-dev:armhf
  libavformat-dev:armhf libavcodec-dev:armhf libavutil-dev:armhf libswresample-dev:armhf libswscale-dev:armhf
  libavdevice-dev:armhf
)
ZEL_PACKAGES+=("${ZEL_DEVICE_PACKAGES[@]}")

# ensure_packages [PACKAGE...]: installs what is missing of the packages
# given (none given: ZEL_PACKAGES); every package the project uses is in
# ZEL_PACKAGES, a subset may be asked for.
ensure_packages() {
  local missing=() wanted=("$@")
  ((${#wanted[@]})) || wanted=("${ZEL_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    local arch
    for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\([a-z0-9]*\)$/\1/p' | sort -u); do
      if [ "$arch" != "$(dpkg --print-architecture)" ] && ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
        dpkg --add-architecture "$arch"
      fi
    done
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  fi
}

# configure_build DIR [cmake args...]
configure_build() {
  local dir="$1"; shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$JOBS"
}
