# The player: the engine as the shared library libvantile.so, exporting only
# the KVRClient_ C interface (and the program's entry), and the Vantile
# program, a thin entry over it. The front end (window, loop, command line)
# is also a static library so that its tests link it with the static engine.
file(GLOB frontend_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/app/*.cpp")
list(REMOVE_ITEM frontend_sources "${PROJECT_SOURCE_DIR}/app/main.cpp")
add_library(vantile_frontend STATIC ${frontend_sources})
target_include_directories(vantile_frontend PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vantile_frontend PUBLIC engine)

# The library's code all comes from the two archives; CMake wants one source.
set(vantile_anchor "${CMAKE_CURRENT_BINARY_DIR}/vantile_library.cpp")
file(WRITE "${vantile_anchor}" "// The player library is made of the front end and engine archives.\n")
add_library(vantile SHARED "${vantile_anchor}")
# Every object of both archives goes in; the engine's own dependencies
# follow as usual.
target_link_libraries(vantile PRIVATE
  -Wl,--whole-archive $<TARGET_FILE:vantile_frontend> $<TARGET_FILE:engine> -Wl,--no-whole-archive
  vantile_frontend)
target_link_options(vantile PRIVATE
  "-Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/vantile.map")
set_target_properties(vantile PROPERTIES LINK_DEPENDS "${PROJECT_SOURCE_DIR}/cmake/vantile.map")

add_executable(Vantile "${PROJECT_SOURCE_DIR}/app/main.cpp")
target_link_libraries(Vantile PRIVATE vantile)
set_target_properties(Vantile PROPERTIES BUILD_RPATH "$<TARGET_FILE_DIR:vantile>")
