#!/usr/bin/env bash
# Builds what the Windows build links, for x86_64-w64-mingw32, from Debian's
# source packages into a cache outside the clone (scripts/windows/env.sh says
# where): Qt 5 (Core, Gui, Widgets, Test, the windows and offscreen platform
# plugins, the SVG module with its image plugin), libmodbus, GoogleTest and
# Google Benchmark, plus the header-only libraries (nlohmann-json, cpp-httplib,
# Boost) the cross build must not take from /usr/include. Each part carries a stamp of its source version and
# recipe and is rebuilt only when one of them changes. Needs the packages that
# scripts/windows/install-deps.sh installs.
set -euo pipefail
# The whole script is one function, read before it runs: editing the file during a
# build of an hour cannot derail it.
main() {
  here=$(cd "$(dirname "$0")" && pwd)
  source "$here/env.sh"

  jobs=$(nproc)
  src_root=$WIN_CACHE/src
  work=$WIN_CACHE/work
  mkdir -p "$WIN_PREFIX" "$WIN_TOOLBIN" "$src_root" "$work"

  # Parts to build: all by default; naming some builds only those (and leaves the
  # completion stamp alone).
  parts=("$@")
  wanted() { ((${#parts[@]} == 0)) || [[ " ${parts[*]} " == *" $1 "* ]]; }

  # Qt's mkspec calls $CROSS_COMPILE-g++; the win32-thread variant lacks std::thread.
  for tool in gcc g++; do
    ln -sf "/usr/bin/$WIN_TRIPLE-$tool-posix" "$WIN_TOOLBIN/$WIN_TRIPLE-$tool"
  done
  export PATH=$WIN_TOOLBIN:$PATH
  compiler_version=$("$WIN_TRIPLE-g++" -dumpfullversion)

  # The candidate version of a source package, without downloading it.
  source_version() {
    apt-get source --print-uris "$1" 2>/dev/null | awk '/\.dsc /{print $2}' | sed -E 's/^[^_]+_(.*)\.dsc$/\1/'
  }

  # Unpacks (with Debian's patches) the source package into $src_root/NAME-VERSION
  # and prints that folder.
  unpack_source() {
    local pkg=$1 version=$2 dir=$src_root/$1-$2
    if [[ ! -d "$dir" ]]; then
      local tmp=$src_root/.unpack-$pkg
      rm -rf "$tmp" && mkdir -p "$tmp"
      (cd "$tmp" && apt-get source -qq "$pkg=$version" >/dev/null 2>&1)
      mv "$(find "$tmp" -mindepth 1 -maxdepth 1 -type d | head -n1)" "$dir"
      rm -rf "$tmp"
    fi
    echo "$dir"
  }

  # stamp NAME RECIPE: true when NAME was built from exactly RECIPE.
  stamp_ok() { [[ -f "$WIN_CACHE/$1.stamp" && "$(cat "$WIN_CACHE/$1.stamp")" == "$2" ]]; }
  stamp_set() { printf '%s' "$2" >"$WIN_CACHE/$1.stamp"; }

  # cmake_part NAME SOURCE [OPTION...]: cross-builds a CMake project and installs it
  # into $WIN_PREFIX/NAME.
  cmake_part() {
    local name=$1 source=$2
    shift 2
    rm -f "$WIN_CACHE_STAMP"
    rm -rf "$work/$name"
    (cmake -S "$source" -B "$work/$name" -DCMAKE_TOOLCHAIN_FILE="$here/../../cmake/mingw-w64.cmake" \
       -DPT_WIN_PREFIX="$WIN_PREFIX" -DCMAKE_INSTALL_PREFIX="$WIN_PREFIX/$name" -DCMAKE_BUILD_TYPE=Release "$@" \
     && cmake --build "$work/$name" -j"$jobs" && cmake --install "$work/$name") \
      >"$work/$name.log" 2>&1 || { tail -40 "$work/$name.log"; exit 1; }
    rm -rf "$work/$name"
  }

  # --- Qt ---------------------------------------------------------------------
  qt_options=(
    -xplatform win32-g++ -device-option CROSS_COMPILE=$WIN_TRIPLE-
    -opensource -confirm-license -release -shared -strip
    -nomake examples -nomake tests
    -no-opengl -no-dbus -no-icu -no-openssl -no-fontconfig -no-pch
    -no-feature-sql -no-feature-tabletevent -no-feature-network -no-feature-concurrent
    -no-feature-xml -no-feature-printer -no-feature-vulkan
    -qt-zlib -qt-libpng -no-libjpeg -no-gif -qt-pcre -qt-freetype -qt-harfbuzz
  )
  qt_version=$(source_version qtbase-opensource-src)
  qt_recipe="qtbase $qt_version | g++ $compiler_version | ${qt_options[*]}"
  if wanted qt && ! stamp_ok qtbase "$qt_recipe"; then
    echo "windows cache: building Qt $qt_version for $WIN_TRIPLE (about half an hour)"
    rm -f "$WIN_CACHE_STAMP" "$WIN_CACHE"/qtsvg.stamp
    qt_src=$(unpack_source qtbase-opensource-src "$qt_version")
    rm -rf "$work/qtbase" "$WIN_PREFIX/qt" && mkdir -p "$work/qtbase"
    (cd "$work/qtbase" && "$qt_src/configure" -prefix "$WIN_PREFIX/qt" "${qt_options[@]}" >configure.log 2>&1) \
      || { tail -40 "$work/qtbase/configure.log"; exit 1; }
    make -C "$work/qtbase" -j"$jobs" >"$work/qtbase.log" 2>&1 || { tail -40 "$work/qtbase.log"; exit 1; }
    make -C "$work/qtbase" install >>"$work/qtbase.log" 2>&1
    rm -rf "$work/qtbase"
    stamp_set qtbase "$qt_recipe"
  fi

  svg_version=$(source_version qtsvg-opensource-src)
  svg_recipe="qtsvg $svg_version | $qt_recipe"
  if wanted qt && ! stamp_ok qtsvg "$svg_recipe"; then
    echo "windows cache: building Qt SVG $svg_version"
    rm -f "$WIN_CACHE_STAMP"
    svg_src=$(unpack_source qtsvg-opensource-src "$svg_version")
    rm -rf "$work/qtsvg" && mkdir -p "$work/qtsvg"
    (cd "$work/qtsvg" && "$WIN_PREFIX/qt/bin/qmake" "$svg_src" && make -j"$jobs" && make install) \
      >"$work/qtsvg.log" 2>&1 || { tail -40 "$work/qtsvg.log"; exit 1; }
    rm -rf "$work/qtsvg"
    stamp_set qtsvg "$svg_recipe"
  fi

  # --- libmodbus --------------------------------------------------------------
  modbus_version=$(source_version libmodbus)
  modbus_recipe="libmodbus $modbus_version | g++ $compiler_version | private headers"
  if wanted libmodbus && ! stamp_ok libmodbus "$modbus_recipe"; then
    echo "windows cache: building libmodbus $modbus_version"
    rm -f "$WIN_CACHE_STAMP"
    modbus_src=$(unpack_source libmodbus "$modbus_version")
    rm -rf "$work/libmodbus" && cp -a "$modbus_src" "$work/libmodbus"
    (cd "$work/libmodbus" && autoreconf -fi && ./configure --host=$WIN_TRIPLE --prefix="$WIN_PREFIX/libmodbus" \
        --disable-static --without-documentation --disable-tests && make -j"$jobs" && make install) \
      >"$work/libmodbus.log" 2>&1 || { tail -40 "$work/libmodbus.log"; exit 1; }
    # libmodbus keeps the port's Win32 handle in its private context (modbus_get_socket
    # stays -1 there); the raw identification exchange reaches it through the private
    # headers of exactly this build, with the configuration lines that shape them
    # (the rest of config.h, WINVER among it, is libmodbus' own business).
    private=$WIN_PREFIX/libmodbus/include/modbus/private
    mkdir -p "$private"
    cp "$work/libmodbus/src/modbus-private.h" "$work/libmodbus/src/modbus-rtu-private.h" "$private/"
    grep -E 'HAVE_DECL_|HAVE_STRLCPY' "$work/libmodbus/config.h" >"$private/config.h"
    rm -rf "$work/libmodbus"
    stamp_set libmodbus "$modbus_recipe"
  fi

  # --- GoogleTest and Google Benchmark -----------------------------------------
  gtest_version=$(dpkg-query -W -f='${Version}' googletest)
  gtest_recipe="googletest $gtest_version | g++ $compiler_version"
  if wanted googletest && ! stamp_ok googletest "$gtest_recipe"; then
    echo "windows cache: building GoogleTest $gtest_version"
    cmake_part googletest /usr/src/googletest -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON
    stamp_set googletest "$gtest_recipe"
  fi

  bench_version=$(source_version benchmark)
  bench_recipe="benchmark $bench_version | g++ $compiler_version"
  if wanted benchmark && ! stamp_ok benchmark "$bench_recipe"; then
    echo "windows cache: building Google Benchmark $bench_version"
    cmake_part benchmark "$(unpack_source benchmark "$bench_version")" -DBENCHMARK_ENABLE_TESTING=OFF \
      -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF -DGIT_VERSION="${bench_version%%-*}"
    stamp_set benchmark "$bench_recipe"
  fi

  # simdjson: the yardstick of the history reader's benchmark.
  simdjson_version=$(source_version simdjson)
  simdjson_recipe="simdjson $simdjson_version | g++ $compiler_version"
  if wanted simdjson && ! stamp_ok simdjson "$simdjson_recipe"; then
    echo "windows cache: building simdjson $simdjson_version"
    cmake_part simdjson "$(unpack_source simdjson "$simdjson_version")" -DSIMDJSON_DEVELOPER_MODE=OFF \
      -DBUILD_SHARED_LIBS=OFF
    stamp_set simdjson "$simdjson_recipe"
  fi

  # --- Header-only libraries ---------------------------------------------------
  # nlohmann's CMake package puts -isystem /usr/include on its users, which would
  # let the build machine's Linux headers into the cross build: the cross build
  # gets its own copy of the header instead. cpp-httplib is compiled into a
  # shared library on Debian, so the tuning service takes the header from its
  # source package.
  json_version=$(dpkg-query -W -f='${Version}' nlohmann-json3-dev)
  httplib_version=$(source_version cpp-httplib)
  headers_recipe="nlohmann-json3 $json_version | cpp-httplib $httplib_version"
  if wanted headers && ! stamp_ok headers "$headers_recipe"; then
    rm -f "$WIN_CACHE_STAMP"
    httplib_src=$(unpack_source cpp-httplib "$httplib_version")
    rm -rf "$WIN_PREFIX/headers" && mkdir -p "$WIN_PREFIX/headers"
    cp -a /usr/include/nlohmann "$WIN_PREFIX/headers/"
    cp "$httplib_src/httplib.h" "$WIN_PREFIX/headers/"
    stamp_set headers "$headers_recipe"
  fi

  # Boost.Beast and Boost.Asio, header-only, for the tuning service: Debian's headers
  # (the same for every target) in a folder of their own, so that no other file of
  # /usr/include reaches the cross build.
  boost_package=$(dpkg-query -W -f='${Depends}' libboost-dev | grep -o 'libboost[0-9.]*-dev' | head -n1)
  boost_recipe="$boost_package $(dpkg-query -W -f='${Version}' "$boost_package")"
  if wanted boost && ! stamp_ok boost "$boost_recipe"; then
    echo "windows cache: copying the Boost headers of $boost_recipe"
    rm -f "$WIN_CACHE_STAMP"
    rm -rf "$WIN_PREFIX/boost" && mkdir -p "$WIN_PREFIX/boost/include"
    cp -a /usr/include/boost "$WIN_PREFIX/boost/include/"
    stamp_set boost "$boost_recipe"
  fi

  ((${#parts[@]} == 0)) || exit 0
  rm -rf "$work"
  date -u +%FT%TZ >"$WIN_CACHE_STAMP"
  echo "windows cache: complete in $WIN_CACHE"
}

main "$@"
