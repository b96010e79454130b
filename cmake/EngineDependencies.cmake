# The third-party libraries the engine calls, all from Debian's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL 3 REQUIRED)

pkg_check_modules(LUA51 REQUIRED IMPORTED_TARGET lua5.1)
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(MEDIA REQUIRED IMPORTED_TARGET
  sdl2 gl egl osmesa openal freealut ode libenet ogg vorbis vorbisfile vorbisenc
  theoradec theoraenc freetype2 fontconfig libjpeg)

find_library(UCL_LIBRARY NAMES ucl REQUIRED)
find_path(UCL_INCLUDE_DIR ucl/ucl.h REQUIRED)
add_library(vantile_ucl INTERFACE)
target_link_libraries(vantile_ucl INTERFACE ${UCL_LIBRARY})
target_include_directories(vantile_ucl INTERFACE ${UCL_INCLUDE_DIR})

set(VANTILE_ENGINE_DEPS
  ZLIB::ZLIB OpenSSL::SSL OpenSSL::Crypto PkgConfig::LUA51 PkgConfig::LZMA
  PkgConfig::MEDIA vantile_ucl Threads::Threads ${CMAKE_DL_LIBS})
