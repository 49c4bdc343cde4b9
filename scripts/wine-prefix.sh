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
  "$wine" wineboot -i
  # Without a window manager, Wine's managed windows wait for one on every close of a dialog.
  "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null
  "$wineserver" -w
}

# On Windows the AUX layer takes the control library only from the system directory.
install_simulated_panel() {
  cp build/windows/bin/ControlLib.dll build/windows/bin/atiadlxx.dll \
    "$WINEPREFIX/drive_c/windows/system32/"
}
