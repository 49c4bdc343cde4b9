# Sourced by the scripts that run the Windows build under Wine: the prefix they share and how it
# is made. The build runs two of its helper programs under Wine too, so the prefix comes first.
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

export WINEPREFIX="$PWD/build/windows/wine-prefix"
export WINEDEBUG=-all
# Nothing here needs .NET or a browser engine; without this, creating the prefix offers to
# download their installers and waits for an answer.
export WINEDLLOVERRIDES="mscoree,mshtml="

fresh_wine_prefix() {
  # A prefix left by an earlier run may hold files of that run's programs; tests start clean.
  if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
  fi
  mkdir -p "$(dirname "$WINEPREFIX")"
  # This Wine is 64-bit only, as every program of ours is: wineboot's line "failed to open
  # L"C:\\windows\\syswow64\\rundll32.exe"" says only that the prefix's 32-bit half is not set up,
  # which nothing here needs, and would read as a failure of the build.
  "$wine" wineboot -i 2>&1 | { grep -vF 'syswow64\\rundll32.exe' || true; } >&2
  # Without a window manager, Wine's managed windows wait for one on every close of a dialog.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  "$wineserver" -w
}

# On Windows the AUX layer takes the control library only from the system directory.
install_simulated_panel() {
  cp build/windows/bin/ControlLib.dll build/windows/bin/atiadlxx.dll \
    "$WINEPREFIX/drive_c/windows/system32/"
}
