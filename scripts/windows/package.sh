#!/usr/bin/env bash
# package.sh BUILD_DIR: packs the Windows build in BUILD_DIR (pid-tuner.exe and
# tuning-service.exe built) into BUILD_DIR/pid-tuner-win64.zip, a folder that runs
# on Windows 10/11 x64 with nothing installed. What goes in is what the import
# tables ask for, followed from DLL to DLL, not a list kept by hand; a DLL that is
# neither in the package nor part of Windows fails the packing. Also checks what
# Windows users expect of the program: a GUI program with an icon and version
# information.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/env.sh"

build=$(cd "$1" && pwd)
stage=$build/package/pid-tuner
zip_file=$build/pid-tuner-win64.zip
qt=$WIN_PREFIX/qt
search=("$qt/bin" "$WIN_PREFIX/libmodbus/bin" "/usr/lib/gcc/$WIN_TRIPLE/$(cd /usr/lib/gcc/$WIN_TRIPLE && ls -d *-posix | sort -V | tail -n1)"
        "/usr/$WIN_TRIPLE/lib")

# The DLLs every Windows 10/11 x64 has (System32), as the import tables name them.
system_dlls=$(echo " advapi32.dll comdlg32.dll crypt32.dll d2d1.dll d3d11.dll dwmapi.dll dwrite.dll dxgi.dll
  gdi32.dll imm32.dll kernel32.dll mpr.dll msvcrt.dll mswsock.dll netapi32.dll ntdll.dll ole32.dll oleaut32.dll
  secur32.dll setupapi.dll shell32.dll shlwapi.dll user32.dll userenv.dll uxtheme.dll version.dll winmm.dll
  ws2_32.dll wsock32.dll wtsapi32.dll " | tr -s ' \n' '  ')

imports() { "$WIN_TRIPLE-objdump" -p "$1" | awk '/DLL Name:/ {print $3}'; }

rm -rf "$build/package" "$zip_file"
mkdir -p "$stage/platforms" "$stage/imageformats" "$stage/iconengines" "$stage/styles"
cp "$build/src/app/pid-tuner.exe" "$build/tools/tuning-service/tuning-service.exe" "$stage/"
# Qt looks for its plugins in these folders beside the executable.
cp "$qt/plugins/platforms/qwindows.dll" "$stage/platforms/"
cp "$qt/plugins/imageformats/qsvg.dll" "$stage/imageformats/"
# The SVG icon engine draws the date pickers' arrow at the screen's scale; without it
# Qt reads the SVG once at its 12 x 12 pixels and scales that up, soft at 150 %.
cp "$qt/plugins/iconengines/qsvgicon.dll" "$stage/iconengines/"
cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$stage/styles/"

# Follow the import tables until every DLL is either in the package or Windows'.
pending=("$stage"/*.exe "$stage"/*/*.dll)
missing=()
while ((${#pending[@]})); do
  file=${pending[0]}
  pending=("${pending[@]:1}")
  for dll in $(imports "$file"); do
    lower=${dll,,}
    [[ "$system_dlls" == *" $lower "* || "$lower" == api-ms-win-* ]] && continue
    [[ -e "$stage/$dll" ]] && continue
    found=""
    for dir in "${search[@]}"; do
      [[ -e "$dir/$dll" ]] && { found=$dir/$dll; break; }
    done
    if [[ -z "$found" ]]; then
      missing+=("$dll (wanted by $(basename "$file"))")
      continue
    fi
    cp "$found" "$stage/$dll"
    pending+=("$stage/$dll")
  done
done
if ((${#missing[@]})); then
  printf 'package: not found and not part of Windows: %s\n' "${missing[@]}" >&2
  exit 1
fi

# A GUI program (no console window behind it) with an icon and version information.
headers=$("$WIN_TRIPLE-objdump" -p "$stage/pid-tuner.exe")
grep -q 'Subsystem.*(Windows GUI)' <<<"$headers" || { echo "package: pid-tuner.exe is not a GUI program" >&2; exit 1; }
resources=$(wrestool -l "$stage/pid-tuner.exe")
grep -q 'type=group_icon' <<<"$resources" && grep -q 'type=version' <<<"$resources" \
  || { echo "package: pid-tuner.exe lacks its icon or version information" >&2; exit 1; }

(cd "$build/package" && zip -qr9 "$zip_file" pid-tuner)
echo "$zip_file ($(du -h "$zip_file" | cut -f1), $(find "$stage" -type f | wc -l) files)"
