# The engine library: every subsystem folder above the foundation builds into
# one library, since their classes call each other.
set(VANTILE_ENGINE_FOLDERS
  files kernel client script scene object graphics/device graphics/resources
  renderer hud devices scriptapi/ops scriptapi/lua scriptapi/native)

set(engine_sources "")
foreach(folder IN LISTS VANTILE_ENGINE_FOLDERS)
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS
       "${PROJECT_SOURCE_DIR}/${folder}/*.cpp" "${PROJECT_SOURCE_DIR}/${folder}/*.c")
  list(APPEND engine_sources ${folder_sources})
endforeach()

if(engine_sources)
  add_library(engine STATIC ${engine_sources})
  target_include_directories(engine PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(engine PUBLIC foundation ${VANTILE_ENGINE_DEPS})
  if(TARGET platform)
    target_link_libraries(engine PUBLIC platform)
  endif()
endif()
