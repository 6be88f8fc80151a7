# Installs the Debian packages given that are not installed yet (as root, or with sudo).
install_missing() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# What building and running the tool needs: the fonts are those the window is laid out with
# (the Debian package depends on the same), help2man makes the manual pages.
BUILD_PACKAGES=(cmake make g++ pkg-config qt6-base-dev qt6-serialport-dev libgl-dev help2man
    fonts-dejavu-core fonts-dejavu-extra fonts-crosextra-carlito)
# What the Debian package and its checks need (cpack's dependency lookup, Debian's quality
# checker, the desktop entry, AppStream and manual page checks).
PACKAGING_PACKAGES=(dpkg-dev file desktop-file-utils lintian appstream man-db)
# What the checks of ./test.sh need besides: the Windows compile check (scripts/check-windows.sh).
CHECK_PACKAGES=(g++-mingw-w64-x86-64)
