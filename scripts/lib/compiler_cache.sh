# The compiler cache for the scripts that configure a build (sourced): when ccache is there, sets
# `compiler_cache` to the CMake arguments that compile through it, else to nothing. Paths inside the
# source folder are hashed relative to it, and the build folder is left out of the hash (debug
# information then names the folder that compiled first), so every build folder and every clone share
# the cache.
#   compiler_cache_for ROOT

compiler_cache_for() {
  compiler_cache=()
  if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=1
    compiler_cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
}
