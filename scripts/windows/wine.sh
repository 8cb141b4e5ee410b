# Sourced by the Windows scripts (after env.sh): running the Windows build's
# programs under wine.

# The Windows form of a Unix path: wine's drive Z: is the Unix root.
winpath() { printf 'Z:%s' "${1//\//\\}"; }

# use_wine PREFIX: a wine prefix of our own at PREFIX (made on first use), quiet,
# without the offers to install Mono and Gecko, and with the cross-built DLLs on
# the program search path, so that the build tree's programs run where they are.
use_wine() {
  export WINEPREFIX=$1 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  local runtime
  runtime=/usr/lib/gcc/$WIN_TRIPLE/$(cd "/usr/lib/gcc/$WIN_TRIPLE" && ls -d *-posix | sort -V | tail -n1)
  WINEPATH="$(winpath "$WIN_PREFIX/qt/bin");$(winpath "$WIN_PREFIX/libmodbus/bin");$(winpath "$runtime")"
  export WINEPATH="$WINEPATH;$(winpath "/usr/$WIN_TRIPLE/lib")"
  if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
  fi
}

# wine_setenv NAME VALUE: an environment variable for every program of the prefix.
# Wine hands its programs no QT_* variable of the Unix environment (those would
# mislead a Windows Qt), so Qt's settings go through the registry.
wine_setenv() {
  wine reg add 'HKCU\Environment' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1
}

# wine_cjk_fonts: the fonts that show Chinese texts, for test set-up only: wine has
# no CJK font of its own, and Windows has Microsoft YaHei, which the theme names.
wine_cjk_fonts() {
  local fonts=$WINEPREFIX/drive_c/windows/Fonts
  mkdir -p "$fonts"
  cp -n /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc /usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc "$fonts/"
  wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ /d 'Noto Sans CJK SC' /f \
    >/dev/null 2>&1
}

# wine_offscreen_fonts DIR: a font folder in DIR for Qt's offscreen platform, which
# the widget tests and benchmarks use: it reads its fonts from a folder, not from
# the system.
wine_offscreen_fonts() {
  mkdir -p "$1"
  ln -sf /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf /usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc "$1/"
  wine_setenv QT_QPA_FONTDIR "$(winpath "$1")"
}

# wine_keep_server: one wine server for all that follows, started by a lone
# program: the first programs of a new server start its services, and two that
# start together can leave one of them hanging at its exit.
wine_keep_server() {
  wineserver -w
  wineserver -p 60 >/dev/null 2>&1  # it lists all its objects when it is killed
  wine cmd /c exit >/dev/null 2>&1
}

# wine_keep_desktop KEEPER: starts wine's desktop from KEEPER (a program that joins it
# and waits) before anything else needs it. The desktop's process inherits the
# standard error of the program that starts it, and a test whose output pipe it held
# would not end for ctest until the desktop closed. Ended with the wine server.
wine_keep_desktop() {
  wine "$1" </dev/null >/dev/null 2>&1 &
  for _ in $(seq 100); do pgrep -f 'explorer.exe /desktop' >/dev/null && return 0; sleep 0.1; done
  echo "wine_keep_desktop: wine's desktop did not start" >&2
  return 1
}
