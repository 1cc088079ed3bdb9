#!/usr/bin/env bash
# Builds the web build's libraries for WebAssembly from Debian's own source packages (apt-get
# source; ./setup web adds the deb-src entry): giflib and libopenmpt, into PREFIX/lib and
# PREFIX/include, their sources unpacked in PREFIX/src. Nothing is downloaded but the source
# packages; nothing of them goes into the repository. A prefix already built from the same
# versions is kept as it is.
#   web/deps.sh PREFIX
set -euo pipefail
prefix=$(realpath -m "${1:?usage: web/deps.sh PREFIX}")
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
# Emscripten's cache: Debian's is prebuilt and frozen; any other is the build's own.
if [[ -n "${EM_CACHE:-}" ]]; then mkdir -p "$EM_CACHE"; fi

version() { apt-cache showsrc "$1" | sed -n 's/^Version: //p' | sort -V | tail -n 1; }
gif_version=$(version giflib)
openmpt_version=$(version libopenmpt)
if [[ -z "$gif_version" || -z "$openmpt_version" ]]; then
  echo "web/deps.sh: Debian's source packages of giflib and libopenmpt are not known to apt" \
       "(run ./setup web as root)" >&2
  exit 1
fi
stamp="$prefix/built-from"
want="giflib $gif_version libopenmpt $openmpt_version"
if [[ -f "$stamp" && "$(cat "$stamp")" == "$want" ]]; then exit 0; fi

rm -rf "$prefix"
mkdir -p "$prefix/src" "$prefix/lib" "$prefix/include"
cd "$prefix/src"
apt-get source -q "giflib=$gif_version" "libopenmpt=$openmpt_version"
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))

# giflib has a plain Makefile: the library alone.
cd "$prefix/src"/giflib-*/
emmake make -j "$jobs" libgif.a CC=emcc AR=emar OFLAGS=-O2
cp libgif.a "$prefix/lib/"
cp gif_lib.h "$prefix/include/"

# libopenmpt: the library alone, static, without its player, examples, tests or any outside
# decoder (the player reads no compressed or Vorbis/MP3-sampled formats on the page). C++
# exceptions stay on: libopenmpt reports a module it cannot read by throwing inside itself.
cd "$prefix/src"/libopenmpt-*/
emconfigure ./configure --host=wasm32 --prefix="$prefix" --disable-shared --enable-static \
  --disable-openmpt123 --disable-examples --disable-tests --disable-doxygen-doc \
  --without-zlib --without-mpg123 --without-ogg --without-vorbis --without-vorbisfile \
  --without-pulseaudio --without-portaudio --without-portaudiocpp --without-sdl2 \
  --without-sndfile --without-flac \
  CFLAGS=-O2 CXXFLAGS="-O2 -fexceptions" LDFLAGS=-fexceptions
emmake make -j "$jobs"
emmake make install

echo "$want" >"$stamp"
