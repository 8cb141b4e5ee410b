# Sourced by the Windows scripts: where the cross-built dependencies live and
# how to reach the posix-thread variant of the mingw-w64 compiler.
WIN_CACHE=${PT_WIN_CACHE:-/var/cache/pid-tuner/win64}
WIN_PREFIX=$WIN_CACHE/prefix        # Qt, libmodbus, GoogleTest, Benchmark, headers
WIN_TOOLBIN=$WIN_CACHE/toolbin      # x86_64-w64-mingw32-{gcc,g++} -> the -posix variants
WIN_TRIPLE=x86_64-w64-mingw32
# The stamp that says the cache is whole: written last by build-cache.sh.
WIN_CACHE_STAMP=$WIN_CACHE/complete.stamp
