# The libraries an Android build takes from source, since the NDK has neither pkg-config nor
# Debian's packages. VK_THIRD_PARTY names a folder holding the unpacked source releases:
#   sqlite/        the SQLite amalgamation (sqlite3.c, sqlite3.h)
#   SDL2/          SDL 2 (2.30 or later), whose Java activity the host extends
#   SDL2_image/ SDL2_ttf/ SDL2_mixer/   the satellite libraries, with their vendored codecs
# SDL2 is built as libSDL2.so (SDL's activity loads it by that name); the rest link statically
# into libvornakorvel.so.
set(VK_THIRD_PARTY "" CACHE PATH "Folder of the unpacked SQLite and SDL2 source releases")
if(NOT IS_DIRECTORY "${VK_THIRD_PARTY}")
  message(FATAL_ERROR "An Android build needs VK_THIRD_PARTY (see android/README.md)")
endif()

add_library(vk_sqlite3 STATIC ${VK_THIRD_PARTY}/sqlite/sqlite3.c)
target_include_directories(vk_sqlite3 SYSTEM PUBLIC ${VK_THIRD_PARTY}/sqlite)
target_compile_definitions(vk_sqlite3 PRIVATE SQLITE_THREADSAFE=1 SQLITE_OMIT_LOAD_EXTENSION)
add_library(SQLite::SQLite3 ALIAS vk_sqlite3)

if(VK_WITH_SDL)
  set(SDL_SHARED ON CACHE BOOL "" FORCE)
  set(SDL_STATIC OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VK_THIRD_PARTY}/SDL2 ${CMAKE_BINARY_DIR}/third_party/SDL2 EXCLUDE_FROM_ALL)
  set(vk_shared_before ${BUILD_SHARED_LIBS})
  set(BUILD_SHARED_LIBS OFF)
  set(SDL2IMAGE_VENDORED ON CACHE BOOL "" FORCE)
  set(SDL2IMAGE_SAMPLES OFF CACHE BOOL "" FORCE)
  set(SDL2TTF_VENDORED ON CACHE BOOL "" FORCE)
  set(SDL2TTF_SAMPLES OFF CACHE BOOL "" FORCE)
  set(SDL2MIXER_VENDORED ON CACHE BOOL "" FORCE)
  set(SDL2MIXER_SAMPLES OFF CACHE BOOL "" FORCE)
  set(SDL2MIXER_MP3 ON CACHE BOOL "" FORCE)
  set(SDL2MIXER_OPUS OFF CACHE BOOL "" FORCE)
  set(SDL2MIXER_MOD OFF CACHE BOOL "" FORCE)
  set(SDL2MIXER_MIDI OFF CACHE BOOL "" FORCE)
  foreach(lib SDL2_image SDL2_ttf SDL2_mixer)
    add_subdirectory(${VK_THIRD_PARTY}/${lib} ${CMAKE_BINARY_DIR}/third_party/${lib} EXCLUDE_FROM_ALL)
  endforeach()
  set(BUILD_SHARED_LIBS ${vk_shared_before})
  add_library(vk_sdl2 INTERFACE)
  target_link_libraries(vk_sdl2 INTERFACE SDL2::SDL2 SDL2_image::SDL2_image SDL2_ttf::SDL2_ttf
                                          SDL2_mixer::SDL2_mixer)
endif()
