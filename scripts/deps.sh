#!/usr/bin/env bash
# Installs the Debian packages the project needs; does nothing when all are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  lld # the linker
  libasio-dev
  libssl-dev openssl
  libdbus-1-dev # the real-time broker's bus (the library Qt's D-Bus module loads)
  libsrtp2-dev # test and benchmark oracle of the media cipher; the relay stand-in
  libusrsctp-dev # benchmark peer of the segmentation layer
  libboost-dev # benchmark peer of the audio test's loop-back ring (boost::lockfree)
  qt6-base-dev qt6-base-dev-tools # the user-interface layer (Widgets, Test, moc)
  qt6-svg-dev breeze-icon-theme # the pictures, drawn from the icon theme at build time (resources/icons)
  qt6-image-formats-plugins # TIFF pictures of the image object
  qt6-tools-dev libqt6opengl6-dev # QUiLoader (needs OpenGLWidgets), benchmark peer of the dialog templates
  xvfb xauth # scripts/screenshots.sh; the desktop session tests
  libx11-dev libxss-dev # idle time, the compositor check and global hot keys
  dbus python3-dbusmock xdotool # tests: private buses with logind mocked; keys and pointer under Xvfb
  stress-ng util-linux # the call on a busy machine (CTest label load): busy processes, taskset in .ci/run
  trayer # scripts/screenshots.sh: the notification area of the tray scene
  openbox xdotool imagemagick # scripts/acceptance.sh: a window manager, the window search, screenshots
  x11-xserver-utils # scripts/acceptance.sh: keys of their own for letters beyond the keyboard's (xmodmap)
  x11-utils # scripts/acceptance.sh: a window's own place on the screen, frame or not (xwininfo)
  fonts-dejavu-core # the one font family the user-interface layer maps faces to
  libsqlite3-dev
  curl # tests drive the browser proxy with it
  libcpp-httplib-dev # the web host of the loopback service stand-in
  libpugixml-dev
  libxslt1-dev # the chat history viewer applies the history's style sheet
  unixodbc-dev libsqliteodbc
  libssh-dev openssh-server
  libunwind-dev
  xdg-utils desktop-file-utils # the autostart and callto: desktop entries
  shared-mime-info # the contacts file type in the user's MIME database
  libglib2.0-bin # tests: gio, the opener xdg-open uses on a GNOME desktop
  uuid-dev
  libspdlog-dev
  libproxy-dev
  zlib1g-dev libminizip-dev
  libkissfft-dev # benchmark peer of the voice FFT
  libsndfile1-dev # tests: a second reader of our WAVE files
  libfftw3-dev # the voice FFT
  libpixman-1-dev # benchmark peer of the key-colour region builder
  espeak-ng sox # testing/speech/make-speech.sh, run by hand
  python3-scipy # voice/engine/base/make-pass-filter-table.py, run by hand
  libsoxr-dev libspeexdsp-dev # benchmark peers of the voice resamplers
  libzmq3-dev # benchmark peer of the command service's socket
  gettext # benchmark peer of the translator (msgfmt, dgettext)
  libbcg729-dev # tests and benchmarks only: the reference beside the G.729A coder
  libsoundtouch-dev # benchmark peer of the packet time-scaler
  libspandsp-dev libspeex-dev # the G.726 and Speex codecs of the vocoder; spandsp also checks G.711 and IMA ADPCM
  libasound2-dev # the audio platform layer
  libtgowt-dev # the vocoder's iLBC: the WebRTC coder's C interface in its static library
  libavcodec-dev # tests only: a second iLBC decoder
  libwebrtc-audio-processing-dev # test and benchmark peer of the noise suppressor and echo canceller
  libzip-dev libxml2-dev libcairo2-dev # benchmark peers of the skin's ZIP reader, layout walker and pixel surface
  libicu-dev # benchmark peer of the contact list's collator
  libebook1.2-dev # the desktop address book the contacts import reads
  evolution-data-server # tests: the address-book services on a private session bus
  libebook-contacts1.2-dev # benchmark peer of the contacts file's vCard reader and writer
)
# Only for builds with -DZD_WEBENGINE=ON: ZD_WEBENGINE=1 scripts/deps.sh.
if [[ "${ZD_WEBENGINE:-0}" == 1 ]]; then
  packages+=(qt6-webengine-dev) # the web views' engine (large; needs its sandbox)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}"
"${sudo_cmd[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
