# Cross build for 64-bit Windows with Debian's mingw-w64 (posix thread model, which provides
# std::mutex for GoogleTest). Programs are linked statically so the .exe runs on its own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QZ_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QZ_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QZ_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${QZ_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QZ_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static zlib: the import library would make the .exe depend on zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)
set(ZLIB_INCLUDE_DIR /usr/${QZ_MINGW_TRIPLET}/include CACHE PATH "")
set(ZLIB_LIBRARY /usr/${QZ_MINGW_TRIPLET}/lib/libz.a CACHE FILEPATH "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Programs built here run under wine: CMakeLists.txt generates the runner (wine-run.sh) in the
# build folder and makes it the cross-compiling emulator.
