# Sourced by run.sh and test.sh: installs the Debian packages that are missing.
RUN_PACKAGES="g++ cmake ninja-build pkg-config qt6-base-dev libssl-dev libasound2-dev libasound2-plugins fonts-dejavu-core fonts-dejavu-extra fonts-liberation2 xdg-utils"
TEST_PACKAGES="poppler-utils iproute2 xvfb xauth openbox xdotool x11-utils clang libclang-rt-14-dev lld x11-apps clang-format"

ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
